/*
 * Lays out one line edit with two buttons at fixed places and records the answer in OK. Both ways
 * out only hide the dialog, which ends exec() and leaves the text readable until the owner
 * destroys the dialog. A caller clears OK, runs exec(), then reads OK before the text.
 */
#include "frmFolder.h"

#include "DialogPlacement.h"
#include "Icons.h"
#include "Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

frmFolder::frmFolder(QWidget* parent) : QDialog(parent, FixedDialogFlags())
{
    setObjectName(QStringLiteral("frmFolder"));
    setWindowIcon(ThemedIcon(QStringLiteral("org.morvane.Vestrel")));
    setFixedSize(Twips(5715), Twips(1080));
    setFont(DesignFont());

    auto* label = new QLabel(QStringLiteral("Наименование:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(Twips(120), Twips(120), Twips(1215), Twips(255));
    FitLabel(label);

    txtFullname = new QLineEdit(this);
    txtFullname->setObjectName(QStringLiteral("txtFullname"));
    txtFullname->setAccessibleName(QStringLiteral("Наименование"));
    txtFullname->setMaxLength(std::numeric_limits<int>::max()); // not the line edit's 32767 characters
    txtFullname->setGeometry(Twips(1440), Twips(120), Twips(4215), Twips(285));

    cmdOK = new QPushButton(QStringLiteral("ОК"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips(2880), Twips(600), Twips(1215), Twips(375));
    // Enter in the line edit presses this one.
    cmdOK->setDefault(true);

    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Twips(4320), Twips(600), Twips(1215), Twips(375));
    // While it has the focus, Enter presses it rather than ОК.
    cmdCancel->setAutoDefault(true);

    setTabOrder(txtFullname, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    // The flag is set before hide(), which sets no result code; exec() cannot tell the caller
    // which button it was.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        OK = true;
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &frmFolder::reject);
    CentreOnScreen(this);
    txtFullname->setFocus();
}

// Replaces the base version with the same hide() that ОК uses, so only the flag differs.
void frmFolder::reject()
{
    // Esc, Отмена and the close box all end here.
    OK = false;
    hide();
}
