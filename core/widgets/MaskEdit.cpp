#include "MaskEdit.h"

namespace {

// Our "#" is Qt's "0" (a digit or the blank): with Qt's "9" (a digit
// required) setText drops a blank in front of a digit and the digit slides
// into the blank's place, "_2.__" showing "2_.__". Fixed characters are
// escaped so that none of them is read as one of Qt's own mask characters.
QString qtInputMask(const QString& mask)
{
    QString result;
    for (const QChar c : mask) {
        if (c == QLatin1Char('#')) {
            result += QLatin1Char('0');
        } else {
            result += QLatin1Char('\\');
            result += c;
        }
    }
    return result + QStringLiteral(";_");
}

} // namespace

MaskEdit::MaskEdit(const QString& mask, QWidget* parent) : QLineEdit(parent), m_mask(mask)
{
    setInputMask(qtInputMask(mask));
    setMaxLength(int(mask.size()));
}

QString MaskEdit::maskedText() const
{
    // text() drops the blanks ("1.0"); displayText() is the layout as shown.
    return displayText();
}

void MaskEdit::setMaskedText(const QString& text)
{
    QString clean;
    for (int i = 0; i < m_mask.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar();
        if (m_mask.at(i) == QLatin1Char('#')) {
            clean += (c.unicode() >= '0' && c.unicode() <= '9') ? c : QLatin1Char('_');
        } else {
            clean += m_mask.at(i);
        }
    }
    setText(clean);
}

QString MaskEdit::emptyText() const
{
    QString text = m_mask;
    text.replace(QLatin1Char('#'), QLatin1Char('_'));
    return text;
}
