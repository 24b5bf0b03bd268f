#include "TrayIcon.h"

#include "Twips.h"
#include "WindowHints.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <xcb/xcb.h>

namespace {

constexpr int kTipLength = 63;
std::optional<bool> g_availableForTesting;

// Whether Qt puts this program's tray icons into a StatusNotifierItem host.
// Qt asks the session bus once, at its first tray icon, whether a watcher
// with a host is there, and keeps to that answer for the whole run: the
// same question, asked once just before Qt's.
bool usesStatusNotifierHost()
{
    static const bool answer = [] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() ||
            !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
            return false;
        }
        QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                               QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
        return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
    }();
    return answer;
}

// The head of a device event of the X input extension (version 2), as it
// comes over the wire; its layout is fixed by the protocol.
struct XiDeviceEvent
{
    uint8_t response_type;
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t evtype;
    uint16_t deviceid;
    uint32_t time;
    uint32_t detail; // the button
    uint32_t root;
    uint32_t event; // the window it happened in
    uint32_t child;
};
constexpr uint16_t kXiButtonPress = 4;

// The major opcode of the X input extension on the program's connection; 0
// when there is none.
uint8_t inputExtensionOpcode()
{
    static const uint8_t opcode = [] {
        xcb_connection_t* const c = ProgramX11Connection();
        if (!c) {
            return uint8_t(0);
        }
        static const char name[] = "XInputExtension";
        xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(c, xcb_query_extension(c, uint16_t(sizeof name - 1), name), nullptr);
        const uint8_t found = reply && reply->present ? reply->major_opcode : 0;
        free(reply);
        return found;
    }();
    return opcode;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

TrayIcon::~TrayIcon()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void TrayIcon::Add()
{
    if (!m_tray) {
        usesStatusNotifierHost(); // asked before Qt decides
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::report);
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
            if (m_messageClicked) {
                m_messageClicked();
            }
        });
    }
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(m_toolTipText.left(kTipLength));
    m_tray->show();
}

void TrayIcon::Modify()
{
    if (m_tray) {
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(m_toolTipText.left(kTipLength));
    }
}

void TrayIcon::Delete()
{
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
}

void TrayIcon::CallEvent(float x, float y)
{
    if (y != 0) {
        return;
    }
    const long whole = std::lround(x) % 256;
    const int code = int(std::lround(double(whole) / PixelsToTwips(1)));
    emit OnIcon(qint16(code));
}

void TrayIcon::CallPopupMenu(QWidget* Window, QMenu* PopMenu, int Flags, float x, float y, QAction* DefMenu)
{
    Q_UNUSED(Flags);
    Q_UNUSED(Window);
    if (!PopMenu) {
        return;
    }
    if (m_hwnd) {
        m_hwnd->activateWindow();
    }
    const QPoint at = (x == 0 && y == 0) ? QCursor::pos() : QPoint(int(x), int(y));
    PopMenu->exec(at, DefMenu);
}

void TrayIcon::ShowMessage(const QString& title, const QString& text, std::function<void()> clicked)
{
    if (m_tray) {
        m_messageClicked = std::move(clicked);
        m_tray->showMessage(title, text, m_icon);
    }
}

QString TrayIcon::shownToolTip() const
{
    return m_tray ? m_tray->toolTip() : QString();
}

bool TrayIcon::isShown() const
{
    return m_tray && m_tray->isVisible();
}

int TrayIcon::codeOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return 1;
    case QSystemTrayIcon::DoubleClick:
        return 3;
    case QSystemTrayIcon::Context:
        return 4;
    case QSystemTrayIcon::MiddleClick:
        return 7;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return -1;
}

bool TrayIcon::IsAvailable()
{
    usesStatusNotifierHost(); // asked before Qt decides
    return g_availableForTesting ? *g_availableForTesting : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetAvailableForTesting(std::optional<bool> available)
{
    g_availableForTesting = available;
}

bool TrayIcon::isStatusNotifierItem() const
{
    return m_tray && usesStatusNotifierHost();
}

bool TrayIcon::iconBlocked()
{
    // Every modal widget of the program is application modal, and so blocks
    // the icon's window too.
    const QWindow* modal = QGuiApplication::modalWindow();
    return modal && modal->modality() == Qt::ApplicationModal;
}

bool TrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (!m_tray || !m_tray->isVisible() || eventType != QByteArrayLiteral("xcb_generic_event_t")) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t window = XCB_WINDOW_NONE;
    uint32_t button = 0;
    if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        window = press->event;
        button = press->detail;
    } else if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
        // The toolkit takes the mouse through the X input extension.
        const auto* generic = reinterpret_cast<const XiDeviceEvent*>(event);
        if (generic->extension != inputExtensionOpcode() || generic->evtype != kXiButtonPress) {
            return false;
        }
        window = generic->event;
        button = generic->detail;
    } else {
        return false;
    }
    if (button != 1 || !iconBlocked()) {
        return false; // not the left button, or the toolkit reports it itself
    }
    // The toolkit's own window for the icon (the one it embeds in the
    // notification area) is the only top-level widget of its class.
    bool onIcon = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QSystemTrayIconSys") && w->internalWinId() == window) {
            onIcon = true;
            break;
        }
    }
    if (!onIcon) {
        return false;
    }
    // A left press, then a double click when a second comes in time, as the
    // toolkit reports them; raised from the event loop, not from inside the
    // reading of the window system's events.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const bool second = m_lastBlockedPress.isValid() && m_lastBlockedPress.elapsed() <= interval;
    if (second) {
        m_lastBlockedPress.invalidate();
    } else {
        m_lastBlockedPress.start();
    }
    const QSystemTrayIcon::ActivationReason reason = second ? QSystemTrayIcon::DoubleClick : QSystemTrayIcon::Trigger;
    QMetaObject::invokeMethod(
        this, [this, reason] { report(reason); }, Qt::QueuedConnection);
    return false; // the toolkit drops it as before
}

void TrayIcon::report(QSystemTrayIcon::ActivationReason reason)
{
    if (const int code = codeOf(reason); code >= 0) {
        emit OnIcon(qint16(code));
    }
    if (reason == QSystemTrayIcon::Trigger && isStatusNotifierItem()) {
        emit OnActivate();
    }
}
