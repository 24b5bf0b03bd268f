#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The small window "Не забудь!" with the reminder text. It deletes itself
// when closed (Esc, its hidden cancel button or the title bar's close box).
class frmAlert : public QDialog
{
    Q_OBJECT
public:
    explicit frmAlert(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QPlainTextEdit* m_txtAlert;
    QPushButton* m_cmdCancel;
};
