#pragma once
#include <QPlainTextEdit>
#include <QString>
#include <vector>

// What the programs' multi-line text boxes share.

// Keeps a box fast with texts of megabytes. Breaking a line of hundreds of
// thousands of characters at word boundaries takes Qt minutes; while any line
// of the box may be longer than kLongLine characters, the box breaks its
// lines anywhere instead, as they fill the width. Watches every change
// (typing, pasting, undo, setPlainText) and goes back to breaking at words
// once the whole text is shorter than that again.
inline constexpr int kLongLine = 5000;
void KeepLongLinesFast(QPlainTextEdit* box);

// Sets up a multi-line box of the programs' windows and dialogs: lines of
// megabytes kept fast (KeepLongLinesFast), and Shift+Enter starting a new
// line as Enter does. (The box would insert a line separator, U+2028, which
// reads as a line break on screen but is stored as a character of its own
// instead of the CR LF every other line break of a stored text is.)
void SetUpMultiLineBox(QPlainTextEdit* box);

// setPlainText with the line breaking already chosen for `text`, so that a
// long text is laid out once, not first at words and then again anywhere.
void SetBoxText(QPlainTextEdit* box, const QString& text);

// The text the box holds, every character as it is, each line break "\n".
// (QPlainTextEdit::toPlainText turns no-break spaces into spaces and line
// separators into line breaks.) A paragraph separator, U+2029, is a line
// break to the box, and comes back as "\n".
QString BoxText(const QPlainTextEdit* box);

// `text` with every kind of line break a box knows ("\r\n", "\r", U+2029)
// written "\n", as BoxText gives it back after SetBoxText.
QString BoxLineBreaks(QString text);

// A read-only box that shows a stored text whole, fast however long it is:
// Qt lays out each line of a box at once, all of it (a line of 5,000,000
// characters costs over half a second at every change), so a line longer
// than half of kLongLine is shown as lines of that length, each laid out only when
// it is scrolled into view. Where a line so goes on into the next it is
// cut after a space when one is near, so that it reads as a line broken at
// its width; otherwise between two whole characters. BoxText and a copy
// (Ctrl+C, a drag) give the text without these cuts.
class ShownTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ShownTextBox(QWidget* parent = nullptr);
    void setShownText(const QString& text);
    // What BoxText gives: the text, each line break "\n", without the cuts.
    QString shownText() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString textBetween(int start, int end) const;
    std::vector<int> m_cuts; // the line breaks of the box that are no line breaks of the text, in order
    bool m_setting = false;
};
