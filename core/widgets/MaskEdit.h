#pragma once
#include <QLineEdit>

// A field with a fixed layout such as "##.##" or "##.##.#### ##:##:##":
// each "#" takes one digit, every other character is fixed and shown, and
// an empty place shows "_". Its text is the whole layout as shown, fixed
// characters and "_" included: "__.__" when empty, "1_.0_" half filled.
class MaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskEdit(const QString& mask, QWidget* parent = nullptr);

    const QString& mask() const { return m_mask; }
    // The full text, as the field shows it.
    QString maskedText() const;
    // Sets the field from a full text ("05.03", "__.__", "1_.0_"); places
    // that are not digits stay empty.
    void setMaskedText(const QString& text);
    // The text of the empty field: the mask with "_" in every "#" place.
    QString emptyText() const;

private:
    QString m_mask;
};
