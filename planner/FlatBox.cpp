/*
 * Turns a plain widget with a child label into a push button. Mouse events, whether they reach the
 * box or its label, go through the same two handlers, while the keyboard and assistive tools go
 * through click(); all of them end in the clicked signal. The mouse handlers only announce presses
 * and releases and leave the look alone: whoever owns the box sets it through setPressedLook,
 * which assistive tools then read back as the pressed state.
 */
#include "FlatBox.h"

#include "Twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// A push button to assistive tools: named by the caption, described by the
// tooltip, pressed through its press action; "pressed" while the box shows
// its pressed look (the chosen filter, or an action box held down).
class FlatBoxAccessible : public QAccessibleWidget
{
public:
    explicit FlatBoxAccessible(FlatBox* box) : QAccessibleWidget(box, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        auto* box = static_cast<FlatBox*>(widget());
        if (t == QAccessible::Name) {
            // A name set explicitly on the box wins over the caption.
            return box->accessibleName().isEmpty() ? box->label()->text() : box->accessibleName();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = static_cast<FlatBox*>(widget())->hasPressedLook();
        return s;
    }

    // The caption is the box's own name: the label is not a child of its own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    // The press action comes first, ahead of those the base class offers.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            static_cast<FlatBox*>(widget())->click();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }
};

// Qt asks with a class name and an object; a null answer leaves the object to the other factories.
// Qt's accessibility cache takes over the interface returned here.
QAccessibleInterface* flatBoxAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("FlatBox")) {
        if (auto* box = qobject_cast<FlatBox*>(object)) {
            return new FlatBoxAccessible(box);
        }
    }
    return nullptr;
}

} // namespace

FlatBox::FlatBox(const QString& name, const QString& labelName, const QString& caption, const QString& toolTip,
                 int labelTop, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(caption, this))
{
    // A static local, so the first box made installs the factory and later ones do not add it
    // again.
    static const bool factoryInstalled = (QAccessible::installFactory(flatBoxAccessible), true);
    Q_UNUSED(factoryInstalled);
    setObjectName(name);
    // Tab only: a click on a box leaves the focus where it was, as before.
    setFocusPolicy(Qt::TabFocus);
    // Without this the Window colour that setPressedLook chooses would not be painted.
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTip);
    // The size has to be set before the label's geometry, which takes its width from the box.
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

// Colours are taken from the application's palette at the moment of the call, so a later palette
// change shows only after the next call.
void FlatBox::setPressedLook(bool pressed)
{
    m_pressed = pressed;
    QPalette p = palette();
    p.setColor(QPalette::Window, pressed ? activeBorder() : buttonFace());
    setPalette(p);
}

void FlatBox::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button while the left one is held clears the flag, so the left release that
    // follows is no click.
    m_down = event->button() == Qt::LeftButton;
    emit mouseDown(event->button());
}

void FlatBox::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseUp(event->button());
    // A click is a left press and release on the box.
    if (event->button() == Qt::LeftButton) {
        // The box holds the mouse during a press, so a release can arrive from outside it;
        // dragging off the box before letting go thus cancels the click.
        const bool click = m_down && rect().contains(event->position().toPoint());
        // Cleared before the signal goes out, so a slot that opens a dialog finds the press
        // already over.
        m_down = false;
        if (click) {
            emit clicked();
        }
    }
}

void FlatBox::click()
{
    emit clicked();
}

void FlatBox::keyPressEvent(QKeyEvent* event)
{
    // As a push button: Enter presses at once, Space on its release.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        // Return is the main key and Enter the keypad's, which is why the keypad modifier is let
        // through above. Repeats of a held key are swallowed without another click.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (!event->isAutoRepeat()) {
                click();
            }
            return;
        }
        // Taken here so that it does not travel on to the parent; the click comes from
        // keyReleaseEvent.
        if (event->key() == Qt::Key_Space) {
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void FlatBox::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void FlatBox::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // The focus frame lies two pixels inside the edges, over the background already filled.
        option.rect = rect().adjusted(2, 2, -2, -2);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

bool FlatBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is moved from the label's coordinates to the box's, since the release is
        // tested against the box's rectangle. With the label's top at 5, a point at height 3 on
        // the label becomes 8 on the box.
        QMouseEvent onBox(event->type(), m_label->mapToParent(mouse->position()), mouse->globalPosition(),
                          mouse->button(), mouse->buttons(), mouse->modifiers());
        if (event->type() == QEvent::MouseButtonPress) {
            mousePressEvent(&onBox);
        } else {
            mouseReleaseEvent(&onBox);
        }
        // Stops the event at the filter, so the label does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
