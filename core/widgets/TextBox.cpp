#include "TextBox.h"

#include "ShownTextBox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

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
