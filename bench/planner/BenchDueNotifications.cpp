// What the notifications of the tasks' moments cost Dolmira at 100,000 tasks:
// - idle: the CPU time of a running Dolmira over some seconds (from
//   /proc/PID/stat), with the notifications on, against the same Dolmira with
//   them off and a `sleep` process;
// - another program's commit: the CPU time the running Dolmira spends on it
//   (its look at the file), per commit, over the idle cost of the same span;
// - in process, the one look (TaskStore::scanDue) against the refresh of the
//   task list, and the same look on a file of version 1 without the index.
//
// BenchDueNotifications GENDEMO DOLMIRA     (under dbus-run-session and an X server or offscreen)
#include "Application.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "Database.h"
#include "PlannerModule.h"
#include "TaskListModel.h"
#include "TaskStore.h"
#include "moduleFrmProblems.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr int kIdleSeconds = 20;
constexpr int kCommits = 100;

// utime + stime of process `pid`, in ms.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the line; the list starts at field 3.
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void sql(const QString& base, const char* statement)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(base).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    if (sqlite3_exec(db, statement, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
    }
    sqlite3_free(message);
    sqlite3_close(db);
}

struct Running
{
    QProcess process;
    QTemporaryDir config;
};

// Dolmira on `base` with its own settings folder; started and settled (its
// CPU time no longer grows from the start) before it returns.
void startDolmira(Running& run, const QString& dolmira, const QString& base, bool notifications)
{
    QSettings(run.config.filePath(QStringLiteral("morvane/Dolmira.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Notifications/DueTasks"), notifications);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), run.config.path());
    run.process.setProcessEnvironment(env);
    run.process.start(dolmira, {QStringLiteral("--database"), base});
    run.process.waitForStarted();
    double last = -1;
    for (int i = 0; i < 100; ++i) {
        QThread::msleep(500);
        const double now = cpuMs(run.process.processId());
        if (i >= 4 && now == last) {
            break;
        }
        last = now;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: BenchDueNotifications GENDEMO DOLMIRA\n");
        return 2;
    }
    const QString gendemo = QString::fromLocal8Bit(argv[1]);
    const QString dolmira = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.mdb"));
    const QString offBase = dir.filePath(QStringLiteral("off/base.mdb"));
    const QString oldBase = dir.filePath(QStringLiteral("old/base.mdb"));
    QDir().mkpath(dir.filePath(QStringLiteral("off")));
    QDir().mkpath(dir.filePath(QStringLiteral("old")));
    if (!GenerateBase(gendemo, base, {QStringLiteral("--tasks"), QStringLiteral("100000")})) {
        return 1;
    }
    QFile::copy(base, offBase);
    QFile::copy(base, oldBase);
    sql(oldBase, "DROP INDEX IX_PROBLEMS_VYPOLNEN_DATA_ACT; PRAGMA user_version = 1");
    // A task far ahead whose text the other program changes.
    sql(base, "INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES ('2099-01-01 00:00:00', 'запись')");

    std::printf("Dolmira idle over %d s at 100,000 tasks, CPU time (utime + stime):\n", kIdleSeconds);
    Running on, off;
    startDolmira(on, dolmira, base, true);
    startDolmira(off, dolmira, offBase, false);
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QString::number(kIdleSeconds + 5)});
    sleeper.waitForStarted();
    const double sleepCpu = cpuMs(sleeper.processId());
    // Side by side over the same seconds.
    const double onBefore = cpuMs(on.process.processId()), offBefore = cpuMs(off.process.processId());
    QThread::sleep(kIdleSeconds);
    const double onIdle = cpuMs(on.process.processId()) - onBefore;
    const double offIdle = cpuMs(off.process.processId()) - offBefore;
    const double sleepIdle = cpuMs(sleeper.processId()) - sleepCpu;
    std::printf("  notifications on:  %.0f ms\n  notifications off: %.0f ms\n  sleep (reference): %.0f ms\n", onIdle,
                offIdle, sleepIdle);

    // Another program's commits, one every 100 ms.
    const double commitsBefore = cpuMs(on.process.processId());
    QElapsedTimer span;
    span.start();
    for (int i = 0; i < kCommits; ++i) {
        sql(base, "UPDATE TBL_PROBLEMS SET PROBLEM = PROBLEM || '.' WHERE DATA_ACT = '2099-01-01 00:00:00'");
        QThread::msleep(100);
    }
    QThread::msleep(500);
    const double commitsCpu = cpuMs(on.process.processId()) - commitsBefore;
    const double idleShare = onIdle * double(span.elapsed()) / (kIdleSeconds * 1000.0);
    std::printf("Another program's commit, CPU time of the running Dolmira: %.2f ms a commit (%d commits, %.0f ms in "
                "all, idle share %.0f ms)\n",
                (commitsCpu - idleShare) / kCommits, kCommits, commitsCpu, idleShare);
    for (Running* r : {&on, &off}) {
        r->process.terminate();
        r->process.waitForFinished(5000);
    }
    sleeper.kill();
    sleeper.waitForFinished();

    // In process: the look against the refresh.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication(app);
    const QString now = StoredDateTimeText(Clock::today(), QTime(12, 0));
    const auto look = [&now] { TaskStore::scanDue(now, now); };
    OpenDatabase(base);
    TaskListView list({{QStringLiteral("DATETIME"), QStringLiteral("Дата"), 2000},
                       {QStringLiteral("MESSAGE"), QStringLiteral("Текст"), 6000}});
    iShowTime = 1;
    iShowNew = 1;
    RefreshTaskList(list);
    const double lookMs = MedianMs(201, look);
    const double refreshMs = MedianMs(11, [&list] { RefreshTaskList(list); });
    std::printf("One look for the next moment (scanDue), version 2: %.3f ms; the refresh of the task list (current, "
                "pending, %d rows): %.1f ms\n",
                lookMs, list.count(), refreshMs);
    // The opening brings a writable file up to version 2: the index goes again.
    const auto openOld = [&oldBase] {
        OpenDatabase(oldBase);
        QSqlQuery(dbConnection()).exec(QStringLiteral("DROP INDEX IX_PROBLEMS_VYPOLNEN_DATA_ACT"));
    };
    openOld();
    const double oldLookMs = MedianMs(21, look);
    std::printf("The same look on a version 1 file without the index: %.3f ms\n", oldLookMs);
    CloseDatabase();
    // Where every task ahead is done but one at the end: a walk of the
    // moments from now on meets every done one first.
    const QByteArray ahead = "UPDATE TBL_PROBLEMS SET VYPOLNEN = 1 WHERE DATA_ACT > '" + now.toUtf8() +
                             "'; UPDATE TBL_PROBLEMS SET VYPOLNEN = 0 WHERE ID = (SELECT max(ID) FROM TBL_PROBLEMS)";
    sql(base, ahead.constData());
    sql(oldBase, ahead.constData());
    sql(oldBase,
        "UPDATE TBL_PROBLEMS SET DATA_ACT = '2099-01-01 00:00:00' WHERE ID = (SELECT max(ID) FROM TBL_PROBLEMS)");
    OpenDatabase(base);
    const double aheadMs = MedianMs(201, look);
    openOld();
    const double oldAheadMs = MedianMs(21, look);
    CloseDatabase();
    std::printf("Every task ahead done but the last: the look %.3f ms with the index, %.2f ms on version 1 "
                "without it\n",
                aheadMs, oldAheadMs);
    return 0;
}
