#pragma once
#include <QWidget>

class QLabel;

// A flat button: a box in the button-face colour with a hand pointer, a
// tooltip and a centred caption on a label that passes its mouse actions on
// to the box. Its look is set from outside: plain or pressed. Tab reaches it
// and Space or Enter presses it, as a push button; assistive tools see a
// push button named by its caption.
class FlatBox : public QWidget
{
    Q_OBJECT
public:
    // `name` is the box's object name; `labelName` that of its label, which
    // lies `labelTop` twips below the box's top.
    FlatBox(const QString& name, const QString& labelName, const QString& caption, const QString& toolTip, int labelTop,
            QWidget* parent);

    QLabel* label() const { return m_label; }
    void setPressedLook(bool pressed);
    bool hasPressedLook() const { return m_pressed; }

    // What a click does, for the keyboard and assistive tools: `clicked`,
    // without the mouse's pressed look.
    void click();

    static QColor buttonFace();
    static QColor activeBorder();

signals:
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label;
    bool m_pressed = false;
    bool m_down = false;
};
