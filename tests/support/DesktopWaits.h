#pragma once
// Waits on what the X server says about the desktop a test started (its
// window manager, its notification area, the windows it manages), for tests
// that must not guess how long a program takes to get there. Each wait polls
// the server through a connection of its own and keeps the event loop
// running meanwhile; the default timeouts are generous, for a loaded machine.
// A wait keeps its one connection open throughout: the X server resets when
// its last client leaves, and refuses whoever connects meanwhile (a window
// manager that is slow to start, under load).
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

class DesktopLook
{
public:
    DesktopLook() : m_connection(xcb_connect(nullptr, &m_screenNumber))
    {
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screenNumber && it.rem; ++i) {
            xcb_screen_next(&it);
        }
        m_root = it.rem ? it.data->root : XCB_NONE;
    }
    ~DesktopLook() { xcb_disconnect(m_connection); }
    DesktopLook(const DesktopLook&) = delete;
    DesktopLook& operator=(const DesktopLook&) = delete;

    bool isOpen() const { return m_root != XCB_NONE && !xcb_connection_has_error(m_connection); }
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t root() const { return m_root; }
    xcb_connection_t* connection() const { return m_connection; }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // The property's bytes as stored (any type); empty when there is none.
    QByteArray property(xcb_window_t window, const char* name) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
            nullptr);
        QByteArray bytes;
        if (reply) {
            bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        }
        std::free(reply);
        return bytes;
    }

    // A property of 32-bit items (windows, atoms, cardinals).
    QList<quint32> numbers(xcb_window_t window, const char* name) const
    {
        const QByteArray bytes = property(window, name);
        QList<quint32> items(bytes.size() / qsizetype(sizeof(quint32)));
        if (!items.isEmpty()) {
            std::memcpy(items.data(), bytes.constData(), size_t(items.size()) * sizeof(quint32));
        }
        return items;
    }

    xcb_window_t selectionOwner(const char* selection) const
    {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr);
        const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }

private:
    int m_screenNumber = 0;
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
};

// True when a window manager runs: the root's _NET_SUPPORTING_WM_CHECK names
// a window that names itself there too (a manager that ended leaves the
// root's property behind, not its window), and the manager has laid out the
// screen's work area, which it does once its settings are read, after it
// has taken over the screen: windows mapped from then on are managed.
inline bool hasWindowManager(const DesktopLook& x)
{
    if (!x.isOpen()) {
        return false;
    }
    const QList<quint32> check = x.numbers(x.root(), "_NET_SUPPORTING_WM_CHECK");
    return !check.isEmpty() && check.first() != XCB_NONE &&
           x.numbers(check.first(), "_NET_SUPPORTING_WM_CHECK") == QList<quint32>{check.first()} &&
           !x.numbers(x.root(), "_NET_WORKAREA").isEmpty();
}

inline bool waitForWindowManager(int timeoutMs = 30000)
{
    const DesktopLook x;
    return QTest::qWaitFor([&x] { return hasWindowManager(x); }, timeoutMs);
}

// What the X server says of its window manager, for the message of a test
// that found none.
inline QString windowManagerState()
{
    const DesktopLook x;
    if (!x.isOpen()) {
        return QStringLiteral("no connection to the X server");
    }
    const QList<quint32> check = x.numbers(x.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.isEmpty()) {
        return QStringLiteral("the root names no check window; the manager selection is %1")
            .arg(x.selectionOwner(QByteArray("WM_S" + QByteArray::number(x.screenNumber())).constData()) ? "owned"
                                                                                                         : "free");
    }
    const QList<quint32> own = x.numbers(check.first(), "_NET_SUPPORTING_WM_CHECK");
    return QStringLiteral("the root names check window %1, which names %2")
        .arg(check.first())
        .arg(own.isEmpty() ? QStringLiteral("nothing") : QString::number(own.first()));
}

// Starts openbox in `windowManager` and waits until it has taken over the
// screen; empty when it has, else what became of it and what the X server
// shows, for the test's failure.
inline QString startWindowManager(QProcess& windowManager)
{
    windowManager.setProcessChannelMode(QProcess::MergedChannels);
    windowManager.start(QStringLiteral("openbox"), {});
    if (!windowManager.waitForStarted()) {
        return QStringLiteral("openbox did not start: %1").arg(windowManager.errorString());
    }
    if (waitForWindowManager()) {
        return {};
    }
    return QStringLiteral("the window manager did not take over the screen: openbox %1 (%2); %3")
        .arg(windowManager.state() == QProcess::Running
                 ? QStringLiteral("running")
                 : QStringLiteral("ended, %1 %2")
                       .arg(windowManager.exitStatus() == QProcess::CrashExit ? "signal" : "status")
                       .arg(windowManager.exitCode()))
        .arg(QString::fromLocal8Bit(windowManager.readAll()).trimmed())
        .arg(windowManagerState());
}

// True when a notification area owns the system tray selection of the screen.
inline bool hasTrayOwner(const DesktopLook& x)
{
    return x.isOpen() &&
           x.selectionOwner(QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(x.screenNumber())).constData()) !=
               XCB_NONE;
}

inline bool waitForTrayOwner(int timeoutMs = 30000)
{
    const DesktopLook x;
    return QTest::qWaitFor([&x] { return hasTrayOwner(x); }, timeoutMs);
}

// True when no client holds the pointer. A window manager moving a window
// for the user holds it until it has handled the button's release, and the
// window is where the move left it once it lets go.
inline bool pointerFree(const DesktopLook& x)
{
    if (!x.isOpen()) {
        return false;
    }
    xcb_grab_pointer_reply_t* reply =
        xcb_grab_pointer_reply(x.connection(),
                               xcb_grab_pointer(x.connection(), 0, x.root(), 0, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr);
    const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (free) {
        xcb_ungrab_pointer(x.connection(), XCB_CURRENT_TIME);
        xcb_flush(x.connection());
    }
    return free;
}

inline bool waitForPointerFree(int timeoutMs = 30000)
{
    const DesktopLook x;
    return QTest::qWaitFor([&x] { return pointerFree(x); }, timeoutMs);
}

// One window the window manager manages (listed in the root's _NET_CLIENT_LIST).
struct ManagedWindow
{
    quint32 id = 0;
    QString title;       // _NET_WM_NAME
    bool splash = false; // of the type _NET_WM_WINDOW_TYPE_SPLASH
    bool normal = false; // WM_STATE NormalState: mapped, not iconified
};

// The managed windows of process `pid` (by their _NET_WM_PID), in the order
// the window manager lists them.
inline QList<ManagedWindow> managedWindows(const DesktopLook& x, qint64 pid)
{
    QList<ManagedWindow> windows;
    if (!x.isOpen()) {
        return windows;
    }
    const xcb_atom_t splash = x.atom("_NET_WM_WINDOW_TYPE_SPLASH");
    for (const quint32 id : x.numbers(x.root(), "_NET_CLIENT_LIST")) {
        const QList<quint32> owner = x.numbers(id, "_NET_WM_PID");
        if (owner.isEmpty() || owner.first() != quint32(pid)) {
            continue;
        }
        const QList<quint32> state = x.numbers(id, "WM_STATE");
        windows.append({id, QString::fromUtf8(x.property(id, "_NET_WM_NAME")),
                        x.numbers(id, "_NET_WM_WINDOW_TYPE").contains(splash),
                        !state.isEmpty() && state.first() == 1 /* NormalState */});
    }
    return windows;
}

// Waits until the start of process `pid` is over as the user sees it: its
// splash, if it had one, is gone and the window manager shows exactly one
// window of it titled `title`. Returns that window's id as xdotool prints
// it, or an empty text when none came in time.
inline QString waitForMainWindow(qint64 pid, const QString& title, int timeoutMs = 30000)
{
    const DesktopLook x;
    QString found;
    const bool came = QTest::qWaitFor(
        [&] {
            int titled = 0;
            bool splash = false;
            for (const ManagedWindow& w : managedWindows(x, pid)) {
                splash |= w.splash;
                if (w.title == title && w.normal) {
                    ++titled;
                    found = QString::number(w.id);
                }
            }
            if (splash || titled != 1) {
                found.clear();
            }
            return !found.isEmpty();
        },
        timeoutMs);
    return came ? found : QString();
}

// True when the window manager has taken `window` over: it lists it in the
// root's _NET_CLIENT_LIST.
inline bool isManaged(const DesktopLook& x, quint32 window)
{
    return x.isOpen() && x.numbers(x.root(), "_NET_CLIENT_LIST").contains(window);
}

inline bool waitForManaged(quint32 window, int timeoutMs = 30000)
{
    const DesktopLook x;
    return QTest::qWaitFor([&x, window] { return isManaged(x, window); }, timeoutMs);
}
