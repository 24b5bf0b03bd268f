#pragma once
#include "DueTasks.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class frmProblems;
class QDBusPendingCallWatcher;

// Whether the user wants to be told of the tasks' moments: a wish of the
// user's own, kept in the desktop's settings folder
// ($XDG_CONFIG_HOME/morvane/Dolmira.ini), not in the shared base.mdb. On
// unless switched off.
bool DueNotificationsWanted();
void SetDueNotificationsWanted(bool wanted);

// The desktop notifications of the task window: the overdue tasks once at
// the start and each pending task at its moment, through the session bus's
// notification service (org.freedesktop.Notifications), with the actions
// "Открыть" (the window back, the task chosen) and "Выполнено" (the task
// done, as the window's switch does it). Without a service, or when it
// answers with an error, the tray icon's message, or where there is no tray
// a small window of its own; never a box that waits for an answer.
class DueNotifications : public QObject
{
    Q_OBJECT
public:
    // Runs while `window` lives and the user wants it (DueNotificationsWanted).
    explicit DueNotifications(frmProblems* window);

    // Switches the notifications on (from now on: no overdue summary) or off.
    void setEnabled(bool enabled);
    DueTasks* schedule() const { return m_schedule; }

    // What a notification shows of a task: the first line cut at 120
    // characters, and the moment "ДД.ММ.ГГГГ ЧЧ:ММ" over the next lines, cut
    // at 400. A character is what the user sees as one (a letter with its
    // marks, a pair of surrogates): never cut through.
    static QString summaryOf(const QString& text);
    static QString bodyOf(const DueTask& task);
    static QString cutAt(const QString& text, int characters);

public slots:
    // The service's signals.
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    // 0 for the overdue summary.
    void notify(qint64 taskId, const QString& summary, const QString& body);
    void showWithoutService(qint64 taskId, const QString& summary, const QString& body);
    void open(qint64 taskId);
    void askCapabilities();

    QPointer<frmProblems> m_window;
    DueTasks* m_schedule = nullptr;
    QHash<uint, qint64> m_shown; // notification ID → task ID (0: the summary)
    bool m_markup = false;       // the service reads the body as markup
    bool m_capabilitiesAsked = false;
    bool m_started = false;
};
