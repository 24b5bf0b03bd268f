#include "BusyCursor.h"

#include "Database.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QTimer>
#include <xcb/xcb.h>

namespace {

class InputBlocker : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return IsUserInput(event->type()) || QObject::eventFilter(watched, event);
    }
};

InputBlocker* g_blocker = nullptr;
bool g_waiting = false;

// The thread is about to block in the engine: the cursor change must reach
// the X server now, not at the next turn of the event loop.
void flushWindowSystem()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* c = x11->connection()) {
            xcb_flush(c);
        }
    }
}

void waitEnded()
{
    // Input that came in during the wait is still queued: deliver it to the
    // blocker before letting anything through again. Posted events are sent
    // explicitly: a nested turn of the loop from a timer may hold them back.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    qApp->removeEventFilter(g_blocker);
    QApplication::restoreOverrideCursor();
    g_waiting = false;
}

void waitStarted()
{
    if (g_waiting || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    g_waiting = true;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    qApp->installEventFilter(g_blocker);
    flushWindowSystem();
    // Runs when the action that waits has returned to the event loop (or
    // opened a box of its own, such as the report of a wait that failed).
    QTimer::singleShot(0, qApp, waitEnded);
}

} // namespace

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

void InstallBusyCursor()
{
    if (!g_blocker) {
        g_blocker = new InputBlocker;
    }
    SetBusyWaitHook(waitStarted);
}
