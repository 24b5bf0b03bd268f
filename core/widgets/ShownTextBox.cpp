#include "ShownTextBox.h"

#include "TextBox.h"

#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>
#include <limits>

namespace {

// Where a line of the shown text that goes on past `limit` is cut: after the
// last space of its final stretch, or else at the last boundary of a whole
// character (not inside a surrogate pair, nor between a letter and its
// marks) at or before `limit`. `limit` is within `line`.
qsizetype cutOf(QStringView line, qsizetype limit)
{
    constexpr qsizetype kLookBack = 200;
    for (qsizetype i = limit; i > limit - kLookBack && i > 0; --i) {
        if (line.at(i - 1) == QLatin1Char(' ') && !line.at(i).isMark()) {
            return i;
        }
    }
    // A character is far shorter than this; the finder then sees it whole.
    constexpr qsizetype kAround = 64;
    const qsizetype from = std::max<qsizetype>(0, limit - kAround);
    const QStringView near = line.mid(from, std::min<qsizetype>(line.size() - from, 2 * kAround));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, near.data(), int(near.size()));
    finder.setPosition(int(limit - from));
    if (finder.isAtBoundary()) {
        return limit;
    }
    const qsizetype boundary = finder.toPreviousBoundary();
    return boundary > 0 ? from + boundary : limit; // no boundary at all: cut where it is
}

} // namespace

ShownTextBox::ShownTextBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // A change made any other way leaves no cut where it was.
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_setting) {
            m_cuts.clear();
        }
    });
}

void ShownTextBox::setShownText(const QString& text)
{
    // Short enough that the box breaks each at words again (KeepLongLinesFast).
    constexpr qsizetype kShownLine = kLongLine / 2;
    const QString lines = BoxLineBreaks(text);
    std::vector<int> cuts;
    QString shown;
    const QStringView all(lines);
    qsizetype lineStart = 0;
    while (lineStart <= all.size()) {
        qsizetype lineEnd = all.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) {
            lineEnd = all.size();
        }
        QStringView line = all.mid(lineStart, lineEnd - lineStart);
        if (shown.isNull() && line.size() > kShownLine) {
            shown.reserve(lines.size() + lines.size() / (kShownLine / 2) + 1);
            shown.append(all.left(lineStart));
        }
        while (line.size() > kShownLine) {
            const qsizetype cut = cutOf(line, kShownLine);
            shown.append(line.left(cut));
            cuts.push_back(int(shown.size()));
            shown.append(QLatin1Char('\n'));
            line = line.mid(cut);
        }
        if (!shown.isNull()) {
            shown.append(line);
            if (lineEnd < all.size()) {
                shown.append(QLatin1Char('\n'));
            }
        }
        lineStart = lineEnd + 1;
    }
    m_setting = true;
    SetBoxText(this, shown.isNull() ? lines : shown);
    m_setting = false;
    m_cuts = std::move(cuts);
}

QString ShownTextBox::textBetween(int start, int end) const
{
    const QString raw = document()->toRawText();
    end = std::min(end, int(raw.size()));
    QString text;
    text.reserve(end - start);
    int from = start;
    for (auto cut = std::lower_bound(m_cuts.begin(), m_cuts.end(), start); cut != m_cuts.end() && *cut < end; ++cut) {
        text.append(QStringView(raw).mid(from, *cut - from));
        from = *cut + 1;
    }
    text.append(QStringView(raw).mid(from, end - from));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')); // between the blocks
    return text;
}

QString ShownTextBox::shownText() const
{
    return textBetween(0, std::numeric_limits<int>::max());
}

QMimeData* ShownTextBox::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    mime->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}
