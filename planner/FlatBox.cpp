#include "FlatBox.h"

#include "Twips.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

FlatBox::FlatBox(const QString& name, const QString& labelName, const QString& caption, const QString& toolTip,
                 int labelTop, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(caption, this))
{
    setObjectName(name);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    resize(Twips(1095), Twips(375));
    setPressedLook(false);

    m_label->setObjectName(labelName);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setToolTip(toolTip);
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_label->setGeometry(0, Twips(labelTop), width(), Twips(255));
    m_label->installEventFilter(this);
}

QColor FlatBox::buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

QColor FlatBox::activeBorder()
{
    return QApplication::palette().color(QPalette::Mid);
}

void FlatBox::setPressedLook(bool pressed)
{
    m_pressed = pressed;
    QPalette p = palette();
    p.setColor(QPalette::Window, pressed ? activeBorder() : buttonFace());
    setPalette(p);
}

void FlatBox::mousePressEvent(QMouseEvent* event)
{
    m_down = event->button() == Qt::LeftButton;
    emit mouseDown(event->button());
}

void FlatBox::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseUp(event->button());
    // A click is a left press and release on the box.
    if (event->button() == Qt::LeftButton) {
        const bool click = m_down && rect().contains(event->position().toPoint());
        m_down = false;
        if (click) {
            emit clicked();
        }
    }
}

bool FlatBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QMouseEvent onBox(event->type(), m_label->mapToParent(mouse->position()), mouse->globalPosition(),
                          mouse->button(), mouse->buttons(), mouse->modifiers());
        if (event->type() == QEvent::MouseButtonPress) {
            mousePressEvent(&onBox);
        } else {
            mouseReleaseEvent(&onBox);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
