#pragma once
#include "DirectoryStore.h"

#include <QDialog>

class MaskEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The fields of a contact. ОК checks the birthday first: "__.__" (none) or
// a real day and month; otherwise it says so and keeps the dialog open. OK is
// true only after ОК passed; Отмена, Esc and the close box leave it false.
class frmPrivate : public QDialog
{
    Q_OBJECT
public:
    explicit frmPrivate(QWidget* parent = nullptr);

    bool OK = false;
    QLineEdit* txtFullname;
    MaskEdit* mskBIRTHDAY;
    QPlainTextEdit* txtPHONE;
    QPlainTextEdit* txtADRESS;
    QPlainTextEdit* txtWORK;
    QPlainTextEdit* txtINTERNET;
    QPlainTextEdit* txtKOMMENTARY;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // Sets a multi-line box. What the box gives back for it while the user
    // leaves it unchanged is this text exactly, line breaks of any kind kept.
    static void setText(QPlainTextEdit* box, const QString& text);
    static QString text(const QPlainTextEdit* box);

    // Fills every field: the texts as given, the birthday as "05.03", or
    // "__.__" when there is none.
    void setFields(const ContactFields& fields);
    // What the fields hold: the texts (a box the user left unchanged gives
    // back exactly what setFields put there) and the birthday typed, if any.
    ContactFields fields() const;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cmdOK_Click();
};
