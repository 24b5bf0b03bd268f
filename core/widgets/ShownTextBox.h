#pragma once
#include <QPlainTextEdit>
#include <QString>
#include <vector>

// A read-only box that shows a stored text whole, fast however long it is:
// Qt lays out each line of a box at once, all of it (a line of 5,000,000
// characters costs over half a second at every change), so a line longer
// than half of kLongLine (TextBox.h) is shown as lines of that length, each
// laid out only when it is scrolled into view. Where a line so goes on into
// the next it is cut after a space when one is near, so that it reads as a
// line broken at its width; otherwise between two whole characters.
// BoxText and a copy (Ctrl+C, a drag) give the text without these cuts.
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
