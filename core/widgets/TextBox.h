#pragma once
#include <QString>

class QPlainTextEdit;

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
