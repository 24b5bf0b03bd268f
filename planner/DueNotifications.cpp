/*
 * Tells the user about due tasks through the desktop's notification service on the session bus, or
 * through the tray or an alert window when that service is absent or refuses the call. DueTasks
 * signals when something is due; notify sends it and, once the service has answered, records the
 * notification's id with the task's in m_shown. Button presses come back as bus signals carrying
 * that id, which leads to the task to open or finish. Task id 0 stands throughout for the summary
 * of overdue tasks, which belongs to no single task.
 */
#include "DueNotifications.h"

#include "Database.h"
#include "TrayIcon.h"
#include "frmAlert.h"
#include "frmProblems.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSettings>
#include <QTextBoundaryFinder>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kSettingKey = QStringLiteral("Notifications/DueTasks");

// This limit and the body's are counted by cutAt in whole visible characters, not in QChars.
constexpr int kSummaryCharacters = 120;
constexpr int kBodyCharacters = 400;
constexpr int kOverdueShown = 3;

// QSettings cannot be copied; returning it works only because the object is built directly in the
// caller, so keep this a single return expression.
QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("morvane"), QStringLiteral("Dolmira"));
}

// Splits at "\n" and drops a "\r" left before it: "Звонок\r\nв 10" gives "Звонок".
QString firstLineOf(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? text : text.left(end);
    if (line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    return line;
}

} // namespace

// Wanted until the user says otherwise: a missing key reads as true.
bool DueNotificationsWanted()
{
    return userSettings().value(kSettingKey, true).toBool();
}

// Only stores the choice and writes it out at once; a running schedule changes through setEnabled.
void SetDueNotificationsWanted(bool wanted)
{
    QSettings settings = userSettings();
    settings.setValue(kSettingKey, wanted);
    settings.sync();
}

// The handlers are connected before setEnabled, at the end, can start the schedule, so no signal
// from it goes unheard.
DueNotifications::DueNotifications(frmProblems* window) : QObject(window), m_window(window)
{
    m_schedule = new DueTasks(this);
    connect(m_schedule, &DueTasks::due, this,
            [this](const DueTask& task) { notify(task.id, summaryOf(task.text), bodyOf(task)); });
    connect(m_schedule, &DueTasks::overdueAtStart, this, [this](const OverdueTasks& overdue) {
        // The title gives the full count, the body one line for each task in `overdue.first`. Four
        // summaries of 120 characters with their three breaks make 483, so the joined text is cut
        // again at 400.
        QStringList lines;
        for (const DueTask& task : overdue.first) {
            lines << summaryOf(task.text);
        }
        notify(0, QStringLiteral("Просроченных задач: %1").arg(overdue.count),
               cutAt(lines.join(QLatin1Char('\n')), kBodyCharacters));
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The empty service name accepts these signals from any sender, so both slots look the id
        // up in m_shown, which holds only this program's notifications.
        bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
    askCapabilities();
    setEnabled(DueNotificationsWanted());
}

void DueNotifications::setEnabled(bool enabled)
{
    if (!enabled) {
        m_schedule->stop();
        return;
    }
    // Enabling twice does not restart the schedule. m_started survives a stop, so switching off
    // and on again does not repeat the overdue summary.
    if (!m_schedule->isRunning()) {
        // The overdue tasks are told once, at the program's start only.
        m_schedule->start(DatabasePath(), !m_started);
        m_started = true;
    }
}

// Steps over grapheme boundaries so that a letter with its combining marks, or a surrogate pair,
// is never split. "abc" cut at 2 stops at boundary 2 and gives "ab"; a text that runs out first,
// an empty one included, is returned whole. Nothing is added to mark the cut.
QString DueNotifications::cutAt(const QString& text, int characters)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int counted = 0;
    qsizetype end = 0;
    while (counted < characters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = next;
        ++counted;
    }
    return text.left(end);
}

QString DueNotifications::summaryOf(const QString& text)
{
    return cutAt(firstLineOf(text), kSummaryCharacters);
}

// Gives the date and time, then whatever follows the task's first line: "05.03.2024 14:30\nв
// офисе". The limit applies to the rest alone, so the body can reach 417 characters with the 16 of
// the moment and the line break.
QString DueNotifications::bodyOf(const DueTask& task)
{
    // The moment as stored, a wall-clock time: no zone's change shifts it.
    QString body = task.date.toString(QStringLiteral("dd.MM.yyyy ")) + task.time.toString(QStringLiteral("HH:mm"));
    const qsizetype end = task.text.indexOf(QLatin1Char('\n'));
    if (end >= 0) {
        const QString rest = task.text.mid(end + 1).trimmed();
        if (!rest.isEmpty()) {
            body += QLatin1Char('\n') + cutAt(rest, kBodyCharacters);
        }
    }
    return body;
}

void DueNotifications::askCapabilities()
{
    // Asked once, without waiting: until the answer comes the body goes as
    // plain text, which a service that reads markup shows the same unless
    // it holds one of the markup's own characters.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_capabilitiesAsked || !bus.isConnected() || !bus.interface()->isServiceRegistered(kService)) {
        return;
    }
    // Set before the reply arrives, so a second notification meanwhile does not ask again. It
    // stays unset when no service was found, which lets notify try later.
    m_capabilitiesAsked = true;
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // An error counts as no markup, and the question is not repeated after it.
        m_markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DueNotifications::notify(qint64 taskId, const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A name no one holds: asked of the bus alone, so that no service is
    // started for it and nothing waits for one.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService)) {
        showWithoutService(taskId, summary, body);
        return;
    }
    // The service may read the body as markup: the text is the user's own.
    askCapabilities();
    // With markup "a < b" must go out as "a &lt; b". The unescaped body is kept for the fallback,
    // which gets the text as it is.
    const QString shownBody = m_markup ? body.toHtmlEscaped() : body;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Pairs of key and label; actionInvoked compares the same keys. The first four entries are the
    // "default" and "open" pairs.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Открыть"), QStringLiteral("open"),
                              QStringLiteral("Открыть"), QStringLiteral("done"),    QStringLiteral("Выполнено")};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.morvane.Dolmira")},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    QStringList taskActions = actions;
    if (taskId == 0) {
        taskActions = actions.mid(0, 4); // the summary has no one task to finish
    }
    // The order and the exact C++ types form the call's D-Bus signature, hence the casts. The 0
    // asks for a new notification rather than replacing one, and -1 leaves the display time to the
    // service.
    call << QStringLiteral("Долмира") << uint(0) << QStringLiteral("org.morvane.Dolmira") << summary << shownBody
         << taskActions << hints << int(-1);
    // The call does not block the window. The watcher is a child of this object, so no reply is
    // handled after its destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, taskId, summary, body](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    showWithoutService(taskId, summary, body);
                    return;
                }
                m_shown.insert(reply.value(), taskId);
            });
}

// Prefers the tray's message, whose click opens the task; the alert window receives only the text,
// not the task's id.
void DueNotifications::showWithoutService(qint64 taskId, const QString& summary, const QString& body)
{
    if (!m_window) {
        return;
    }
    TrayIcon* tray = m_window->cTray();
    if (tray && tray->isShown() && TrayIcon::IsAvailable()) {
        tray->ShowMessage(summary, body, [this, taskId] { open(taskId); });
        return;
    }
    // A window of its own that asks nothing and waits for nothing, as the
    // reminder's does.
    auto* alert = new frmAlert(summary + QLatin1Char('\n') + body);
    alert->setObjectName(QStringLiteral("frmDueAlert"));
    alert->setWindowTitle(QStringLiteral("Долмира"));
    alert->show();
}

void DueNotifications::open(qint64 taskId)
{
    if (!m_window) {
        return;
    }
    if (taskId == 0) {
        m_window->restoreFromTray();
        m_window->keyboardOnceShown();
    } else {
        m_window->showTask(taskId);
    }
}

void DueNotifications::actionInvoked(uint id, const QString& key)
{
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.cend() || !m_window) {
        return; // another program's notification
    }
    // Copied out before the window is called, so changes to m_shown during that call cannot affect
    // it. The entry itself stays until the notification closes.
    const qint64 taskId = *shown;
    if (key == QLatin1String("default") || key == QLatin1String("open")) {
        open(taskId);
    } else if (key == QLatin1String("done") && taskId != 0) {
        m_window->finishTask(taskId);
    }
}

// Forgets the id whatever the reason; for an id that is not in the map this does nothing.
void DueNotifications::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    m_shown.remove(id);
}
