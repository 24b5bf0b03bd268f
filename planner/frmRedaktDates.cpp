#include "frmRedaktDates.h"

#include "DayMonth.h"
#include "DialogPlacement.h"
#include "MaskEdit.h"
#include "Twips.h"
#include "WindowHints.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

frmRedaktDates::frmRedaktDates(QWidget* parent) : QDialog(parent, FixedDialogFlags())
{
    // The controls and a margin of 120 twips round them.
    SetUpFixedDialog(this, QStringLiteral("frmRedaktDates"), QStringLiteral("appointment-soon"), 960 + 5895 + 120,
                     720 + 390 + 120);

    auto* label1 = new QLabel(QStringLiteral("Дата:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(Twips(120), 0, Twips(735), Twips(375));
    mskDATES = new MaskEdit(QStringLiteral("##.##"), this);
    mskDATES->setObjectName(QStringLiteral("mskDATES"));
    mskDATES->setAccessibleName(QStringLiteral("Дата"));
    mskDATES->setGeometry(Twips(120), Twips(360), Twips(735), Twips(285));

    auto* label2 = new QLabel(QStringLiteral("Событие:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(Twips(960), 0, Twips(1215), Twips(375));
    txtFullname = NewTextField(this, QStringLiteral("txtFullname")); // a name longer than 32,767 characters stays whole
    txtFullname->setGeometry(Twips(960), Twips(360), Twips(5895), Twips(285));
    txtFullname->setAccessibleName(QStringLiteral("Событие"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips(3960), Twips(720), Twips(1140), Twips(390));
    cmdOK->setDefault(true); // Enter presses it
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Twips(5640), Twips(720), Twips(1140), Twips(390));

    setTabOrder(mskDATES, txtFullname);
    setTabOrder(txtFullname, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, &frmRedaktDates::onOK);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc and the close box end here too
    connect(this, &QDialog::rejected, this, [this] { OK = false; });

    CentreOnScreen(this);
    mskDATES->setFocus();
    new TaskbarHints(this, [] { return true; }); // a dialog of the window, no button of its own
}

void frmRedaktDates::onOK()
{
    // Checked in the year 2000, in which it is stored: 29.02 is a real date
    // to remember whatever year it is now.
    if (!ParseTypedDayMonth(mskDATES->maskedText())) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Ошибка"),
                        QStringLiteral("Укажите дату в формате ДД:ММ"), QMessageBox::Ok, this);
        box.exec();
        mskDATES->setFocus();
        return;
    }
    if (txtFullname->text().isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Ошибка"), QStringLiteral("Укажите событие"),
                        QMessageBox::Ok, this);
        box.exec();
        txtFullname->setFocus();
        return;
    }
    if (saveOnOK && !saveOnOK()) {
        return;
    }
    OK = true;
    hide();
    done(QDialog::Accepted);
}
