#include "TrayIcon.h"

#include "Twips.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>
#include <QWidget>
#include <cmath>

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

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() = default;

void TrayIcon::Add()
{
    if (!m_tray) {
        usesStatusNotifierHost(); // asked before Qt decides
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::report);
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

void TrayIcon::report(QSystemTrayIcon::ActivationReason reason)
{
    if (const int code = codeOf(reason); code >= 0) {
        emit OnIcon(qint16(code));
    }
    if (reason == QSystemTrayIcon::Trigger && isStatusNotifierItem()) {
        emit OnActivate();
    }
}
