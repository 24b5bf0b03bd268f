/*
 * Builds the contact dialog and carries a ContactFields value into its controls and back out.
 * setFields fills the controls; after the user has finished, the caller reads OK and then
 * fields(). OK and Отмена both merely hide the dialog, so its entries survive for another opening.
 * The multi-line boxes go through setText and text, which keep the original string beside the
 * shown one so that untouched text returns unaltered.
 */
#include "frmPrivate.h"

#include "DayMonth.h"
#include "DialogPlacement.h"
#include "Icons.h"
#include "MaskEdit.h"
#include "TextBox.h"
#include "Twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <limits>

namespace {

// Name of the dynamic property that links setText, which writes it on a box, with text, which
// reads it back.
const char* const kOriginalProperty = "originalText";

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width = 1095,
              int height = 255)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    FitLabel(l);
    return l;
}

// A multi-line field owned by `parent`, placed in twips.
QPlainTextEdit* box(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* b = new QPlainTextEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A plain text edit would otherwise insert a tab character, and the tab order set in the
    // constructor would stop at the first such box.
    b->setTabChangesFocus(true);
    SetUpMultiLineBox(b);
    return b;
}

} // namespace

frmPrivate::frmPrivate(QWidget* parent) : QDialog(parent, FixedDialogFlags())
{
    setObjectName(QStringLiteral("frmPrivate"));
    setWindowIcon(ThemedIcon(QStringLiteral("org.morvane.Vestrel")));
    setFixedSize(Twips(7620), Twips(6780));
    setFont(DesignFont());

    label(this, "Label1", QStringLiteral("Ф.И.О.:"), 120, 120, 1215);
    txtFullname = new QLineEdit(this);
    txtFullname->setObjectName(QStringLiteral("txtFullname"));
    txtFullname->setAccessibleName(QStringLiteral("Ф.И.О."));
    txtFullname->setMaxLength(std::numeric_limits<int>::max()); // not the line edit's 32767 characters
    txtFullname->setGeometry(Twips(1440), Twips(120), Twips(4695), Twips(285));

    label(this, "Label7", QStringLiteral("Д.Р.:"), 6240, 120, 495);
    mskBIRTHDAY = new MaskEdit(QStringLiteral("##.##"), this);
    mskBIRTHDAY->setObjectName(QStringLiteral("mskBIRTHDAY"));
    mskBIRTHDAY->setAccessibleName(QStringLiteral("День рождения"));
    mskBIRTHDAY->setGeometry(Twips(6720), Twips(120), Twips(615), Twips(285));

    label(this, "Label2", QStringLiteral("Телефоны:"), 120, 600);
    txtPHONE = box(this, "txtPHONE", 1440, 600, 5895, 765);
    txtPHONE->setAccessibleName(QStringLiteral("Телефоны"));
    label(this, "Label6", QStringLiteral("Адрес:"), 120, 1560);
    txtADRESS = box(this, "txtADRESS", 1440, 1560, 5895, 765);
    txtADRESS->setAccessibleName(QStringLiteral("Адрес"));
    label(this, "Label3", QStringLiteral("Работа/учеба:"), 120, 2520);
    txtWORK = box(this, "txtWORK", 1440, 2520, 6015, 765);
    txtWORK->setAccessibleName(QStringLiteral("Работа/учеба"));
    label(this, "Label4", QStringLiteral("Интернет:"), 120, 3480);
    txtINTERNET = box(this, "txtINTERNET", 1440, 3480, 6015, 765);
    txtINTERNET->setAccessibleName(QStringLiteral("Интернет"));
    label(this, "Label5", QStringLiteral("Комментарий:"), 120, 4080);
    txtKOMMENTARY = box(this, "txtKOMMENTARY", 120, 4440, 7335, 1605);
    txtKOMMENTARY->setAccessibleName(QStringLiteral("Комментарий"));

    // No default button: Enter starts a new line in the multi-line boxes.
    cmdOK = new QPushButton(QStringLiteral("ОК"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips(4560), Twips(6240), Twips(1215), Twips(375));
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this, here and
    // on cmdCancel, Enter in a one-line field could press one of them.
    cmdOK->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Twips(6240), Twips(6240), Twips(1215), Twips(375));
    cmdCancel->setAutoDefault(false);

    QWidget* order[] = {txtFullname, mskBIRTHDAY,   txtPHONE, txtADRESS, txtWORK,
                        txtINTERNET, txtKOMMENTARY, cmdOK,    cmdCancel};
    // Links each control to the one before it, so the array's order is the Tab order; a new
    // control must be added at its place there.
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    connect(cmdOK, &QPushButton::clicked, this, &frmPrivate::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPrivate::reject);
    CentreOnScreen(this);
    txtFullname->setFocus();
}

// The box may turn line breaks into its own kind, so the text as given is kept in a property for
// text() to compare with.
void frmPrivate::setText(QPlainTextEdit* box, const QString& text)
{
    SetBoxText(box, text);
    box->setProperty(kOriginalProperty, text);
}

// Compares what is shown with the original after the same line break conversion. For an original
// "12\r\n34" shown as "12\n34" the two agree and "12\r\n34" is returned; once a digit is changed,
// the shown text is returned with the box's own breaks. An edit that is undone by hand counts as
// unchanged.
QString frmPrivate::text(const QPlainTextEdit* box)
{
    const QString shown = BoxText(box);
    const QString original = box->property(kOriginalProperty).toString();
    return shown == BoxLineBreaks(original) ? original : shown;
}

// Overwrites every field but leaves OK as it was.
void frmPrivate::setFields(const ContactFields& fields)
{
    txtFullname->setText(fields.fullName);
    setText(txtPHONE, fields.phone);
    setText(txtADRESS, fields.adress);
    setText(txtWORK, fields.workPhone);
    setText(txtINTERNET, fields.internet);
    setText(txtKOMMENTARY, fields.kommentary);
    // No birthday must become exactly emptyText(), since cmdOK_Click compares with it to accept a
    // blank date.
    mskBIRTHDAY->setMaskedText(fields.birthday ? TypedDayMonthText(*fields.birthday) : mskBIRTHDAY->emptyText());
}

// The values are matched to ContactFields by position, so their order here must follow its
// declaration. A half-typed date yields no birthday just as a blank one does; only cmdOK_Click
// tells them apart, so read this after it has passed.
ContactFields frmPrivate::fields() const
{
    return ContactFields{txtFullname->text(),
                         text(txtPHONE),
                         text(txtADRESS),
                         text(txtWORK),
                         text(txtINTERNET),
                         text(txtKOMMENTARY),
                         ParseTypedDayMonth(mskBIRTHDAY->maskedText())};
}

void frmPrivate::cmdOK_Click()
{
    const QString typed = mskBIRTHDAY->maskedText();
    // "__.__" and "05.03" pass; a partly filled "05.__" is neither blank nor a date, so OK keeps
    // its value and the dialog stays open.
    if (typed == mskBIRTHDAY->emptyText() || ParseTypedDayMonth(typed)) {
        OK = true;
        // Hiding, unlike accept(), sets no dialog result, so the outcome is to be read from OK.
        hide();
        return;
    }
    QMessageBox::information(this, QStringLiteral("Ошибка"), QStringLiteral("Укажите дату в формате ДД:ММ"),
                             QMessageBox::Ok);
    mskBIRTHDAY->setFocus();
}

void frmPrivate::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the button that has the focus, as Space does. With no
    // default button it reaches the dialog only from the buttons and the
    // one-line fields (the multi-line boxes take it for a new line), and
    // from the fields it does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focused = focusWidget();
        if (focused == cmdOK || focused == cmdCancel) {
            // The cast holds because `focused` was just found to be one of the two buttons.
            // Returning afterwards keeps QDialog from handling the same key again.
            static_cast<QPushButton*>(focused)->click();
            return;
        }
    }
    // Other keys keep QDialog's handling, including Esc, which leads to reject().
    QDialog::keyPressEvent(event);
}

void frmPrivate::reject()
{
    // Esc, Отмена and the close box all end here.
    OK = false;
    // The base reject() is not called, so no rejected() signal is sent. OK had to be cleared
    // first, as it may still be true from an earlier accepted opening.
    hide();
}
