#pragma once
#include <QDialog>

class QFrame;
class QLabel;

// The start-up picture: no title bar, centred, out of the task bar. A key
// that produces a character, or a click on the frame, closes it.
class frmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QString versionText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* m_frame;
    QLabel* m_lblVersion;
};
