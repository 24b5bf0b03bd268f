#pragma once
#include <QDialog>
#include <functional>

class MaskEdit;
class QLineEdit;
class QPushButton;

// The dialog for one date to remember: day and month in a "##.##" field and
// what the event is. Its caption is set by the action that opens it. `OK` is
// true only when it was left with OK after its checks passed.
class frmRedaktDates : public QDialog
{
    Q_OBJECT
public:
    explicit frmRedaktDates(QWidget* parent = nullptr);

    bool OK = false;
    // Runs when OK's checks have passed, before the dialog hides. Its false
    // keeps the dialog open with what was typed: the save failed and has been
    // reported, and the user may try again or cancel.
    std::function<bool()> saveOnOK;
    MaskEdit* mskDATES = nullptr;
    QLineEdit* txtFullname = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void onOK();
};
