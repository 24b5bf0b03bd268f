#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// The name of a group. OK is true only after ОК; Отмена, Esc and the close
// box leave it false. The caller sets the caption.
class frmFolder : public QDialog
{
    Q_OBJECT
public:
    explicit frmFolder(QWidget* parent = nullptr);

    bool OK = false;
    QLineEdit* txtFullname;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void reject() override;
};
