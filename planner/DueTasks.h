#pragma once
#include "TaskStore.h"

#include <QObject>
#include <QString>
#include <optional>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;

// Tells when a pending task's moment comes, while it runs: one timer armed
// to the next pending moment (one indexed look at the file), looked at again
// when the file changes (any program's commit, this one's too), when the
// clock is set and when the time zone changes. The timer runs on the wall
// clock, so a moment that passes while the machine sleeps is told at the
// wake. Nothing is polled.
//
// A task is told once for each moment it is given: every pending task whose
// moment lies after the last look and at or before the clock's now is told
// at the next look. So a task moved to a later moment is told again at it, a
// task done or deleted before its moment is never told, and in the hour a
// clock change repeats a moment is told at its first instance only. A moment
// at or before the start is not told: start() counts those as overdue.
class DueTasks : public QObject
{
    Q_OBJECT
public:
    explicit DueTasks(QObject* parent = nullptr);
    ~DueTasks() override;

    // From the clock's now on: emits overdueAtStart once when pending tasks
    // are due already (`withOverdue`), then arms the timer and watches the
    // file `databaseFile`.
    void start(const QString& databaseFile, bool withOverdue);
    // No timer and no watch until the next start.
    void stop();
    bool isRunning() const { return m_running; }

    // Looks at the file now: tells what has come due and arms the timer to
    // the next moment.
    void rescan();

    // The wall-clock moment the timer is armed to, in ms since the epoch;
    // nothing when no pending task lies ahead.
    std::optional<qint64> armedFor() const { return m_armedFor; }

    // The first instant at which the local wall clock shows `date` `time` or
    // a later one: in a repeated hour the first of the two, in a skipped one
    // the end of the skip. In ms since the epoch.
    static qint64 wallMomentMs(const QDate& date, const QTime& time);

signals:
    void due(const DueTask& task);
    void overdueAtStart(const OverdueTasks& overdue);

private:
    void arm(std::optional<qint64> ms);
    void timerFired();
    void fileChanged(const QString& path);

    bool m_running = false;
    QString m_file;
    QString m_lastLook; // the stored form of the clock's now at the last look
    int m_timer = -1;   // the timerfd
    QSocketNotifier* m_timerNotifier = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr; // one look for the writes of one commit
    std::optional<qint64> m_armedFor;
};
