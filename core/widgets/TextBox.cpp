#include "TextBox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>
#include <limits>

namespace {

const char* const kWordModeProperty = "longTextWordWrapMode";

// True when a line of `text`, as a text document splits it into blocks, is
// longer than kLongLine characters.
bool hasLongLine(const QString& text)
{
    if (text.size() <= kLongLine) {
        return false;
    }
    qsizetype lineStart = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            if (i - lineStart > kLongLine) {
                return true;
            }
            lineStart = i + 1;
        }
    }
    return size - lineStart > kLongLine;
}

QTextOption::WrapMode wordModeOf(const QPlainTextEdit* box)
{
    const QVariant mode = box->property(kWordModeProperty);
    return mode.isValid() ? QTextOption::WrapMode(mode.toInt()) : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void onChange(QPlainTextEdit* box, int position, int added)
{
    QTextDocument* document = box->document();
    if (box->wordWrapMode() == QTextOption::WrapAnywhere) {
        // Not on a change that only removes: setPlainText empties the box
        // (and says so while the old text is still laid out) before it puts
        // the new text in.
        if (added > 0 && wordModeOf(box) != QTextOption::WrapAnywhere && document->characterCount() <= kLongLine) {
            box->setWordWrapMode(wordModeOf(box)); // the text is short: laying it out again costs nothing
        }
        return;
    }
    // Only the lines this change touched can have become long. Called before
    // the box lays the change out, so that it is laid out once the new way.
    const QTextBlock last = document->findBlock(position + added);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        if (block.length() > kLongLine) {
            box->setWordWrapMode(QTextOption::WrapAnywhere);
            return;
        }
        if (block == last) {
            break;
        }
    }
}

// Turns Shift+Enter on the box it watches into Enter: a new line, as a
// paragraph break, with the undo step, the selection it replaces and the
// read-only state handled as for Enter.
class EnterBreaksLines : public QObject
{
public:
    explicit EnterBreaksLines(QPlainTextEdit* box) : QObject(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->matches(QKeySequence::InsertLineSeparator)) {
            return false;
        }
        QKeyEvent enter(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier, key->nativeScanCode(),
                        key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                        key->count());
        QCoreApplication::sendEvent(watched, &enter);
        event->setAccepted(enter.isAccepted());
        return true;
    }
};

} // namespace

void SetUpMultiLineBox(QPlainTextEdit* box)
{
    KeepLongLinesFast(box);
    new EnterBreaksLines(box);
}

void KeepLongLinesFast(QPlainTextEdit* box)
{
    box->setProperty(kWordModeProperty, int(box->wordWrapMode()));
    QObject::connect(box->document(), &QTextDocument::contentsChange, box,
                     [box](int position, int, int added) { onChange(box, position, added); });
    if (box->wordWrapMode() != QTextOption::WrapAnywhere && hasLongLine(box->toPlainText())) {
        box->setWordWrapMode(QTextOption::WrapAnywhere);
    }
}

void SetBoxText(QPlainTextEdit* box, const QString& text)
{
    // Going back to breaking at words waits until the new text is in: the
    // old text may be the long one.
    if (box->wordWrapMode() != QTextOption::WrapAnywhere && hasLongLine(text)) {
        box->setWordWrapMode(QTextOption::WrapAnywhere);
    }
    box->setPlainText(text);
}

QString BoxText(const QPlainTextEdit* box)
{
    if (const auto* shown = qobject_cast<const ShownTextBox*>(box)) {
        return shown->shownText();
    }
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')); // between the blocks
    return text;
}

QString BoxLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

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
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}
