// Dolmira at 100,000 tasks, each figure beside its reference measured in the
// same run, medians of interleaved runs:
// - start to the painted list (current, pending: about half the tasks),
//   against the sqlite3 shell running the same query;
// - the refresh after a filter click ("Все" of the states) to the repainted
//   list, against a bare walk of its query on the same connection (the
//   engine's own calls, each of the four columns read, nothing kept).
//
// BenchDolmiraStart GENDEMO            (under an X server or offscreen)
// BenchDolmiraStart --start BASE       one start, then ends: the measured child
// BenchDolmiraStart --click BASE       filter clicks in a started window: prints the time of each and of the walk after
// it
#include "Application.h"
#include "Clock.h"
#include "Database.h"
#include "PlannerModule.h"
#include "SqliteStatement.h"
#include "TaskListModel.h"
#include "TaskStore.h"
#include "frmProblems.h"

#include <QApplication>
#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kClicksPerChild = 5;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double spawnAndWait(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double start = nowMs();
    pid_t pid = 0;
    double ms = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ms = nowMs() - start;
        } else {
            std::fprintf(stderr, "%s failed\n", args.front().c_str());
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Ends the program once the list has painted.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            static_cast<QWidget*>(watched)->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [] { std::_Exit(0); }, Qt::QueuedConnection); // after this paint has been drawn
        }
        return false;
    }
};

// Counts the paints of the widget it watches.
class PaintCount : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

int startChild(int argc, char** argv)
{
    SetDatabasePathForTesting(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Dolmira"));
    SetUpApplication(app);
    app.setQuitOnLastWindowClosed(false);
    PaintWatch watch;
    frmProblems* window = Main(); // nothing paints before the event loop runs
    window->ListView()->viewport()->installEventFilter(&watch);
    return app.exec();
}

// The query of the list under the modes, walked bare.
qint64 bareWalk(int showTime, int showNew)
{
    SqliteStatement query(TaskQueryText(showTime, showNew).toUtf8().constData());
    const QVariantList values = TaskQueryValues(showTime, Clock::today());
    for (int i = 0; i < values.size(); ++i) {
        query.bind(i + 1, values.at(i).toString());
    }
    const int id = query.column("ID"), dataAct = query.column("DATA_ACT"), vypolnen = query.column("VYPOLNEN"),
              problem = query.column("PROBLEM");
    qint64 sum = 0;
    while (query.next()) {
        sum += query.number(id) + query.number(vypolnen) + query.utf8(dataAct).size() + query.utf8(problem).size();
    }
    return sum;
}

int clickChild(int argc, char** argv)
{
    SetDatabasePathForTesting(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    SetUpApplication(app);
    app.setQuitOnLastWindowClosed(false);
    frmProblems* window = Main();
    QCoreApplication::processEvents();
    // Once to and fro first, so that the click and the walk both find the
    // file's pages mapped already: the first reader of a page pays for it.
    iShowNew = 3;
    window->RefreshForm();
    iShowNew = 1;
    window->RefreshForm();
    QCoreApplication::processEvents();
    // The click ends with the list painted with its new rows, however the
    // window gets there (the status panel's repaint may paint it at once),
    // and the events the refresh left handled. Each click is timed beside a
    // walk right after it, so that a pair sees the machine in the same state.
    PaintCount paints;
    window->ListView()->viewport()->installEventFilter(&paints);
    for (int k = 0; k < kClicksPerChild; ++k) {
        if (k > 0) {
            iShowNew = 1; // back, and the window at rest again
            window->RefreshForm();
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::processEvents();
            }
        }
        paints.count = 0;
        const double start = nowMs();
        iShowNew = 3; // what the click on "Все" of the states does
        window->RefreshForm();
        while (paints.count == 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QCoreApplication::processEvents();
        const double click = nowMs() - start;
        const double walkStart = nowMs();
        const qint64 sum = bareWalk(iShowTime, iShowNew);
        const double walk = nowMs() - walkStart;
        std::printf("%.3f %.3f %d %lld\n", click, walk, window->ListView()->count(), static_cast<long long>(sum % 10));
    }
    std::fflush(stdout);
    std::_Exit(0);
}

int parent(const char* self, const QString& gendemo)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.mdb"));
    QProcess gen;
    gen.start(gendemo, {base, "--contacts", "0", "--groups", "0", "--dates", "0", "--tasks", "100000",
                        "--none-due-from", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    if (!gen.waitForFinished(300000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "gendemo failed\n");
        return 1;
    }
    const std::string b = base.toStdString();
    const QString bound = TaskQueryValues(1, QDate::currentDate()).first().toString();
    const std::string shellQuery = "SELECT * FROM TBL_PROBLEMS WHERE 1=1 AND TBL_PROBLEMS.DATA_ACT < '" +
                                   bound.toStdString() +
                                   "' AND TBL_PROBLEMS.VYPOLNEN = 0 AND  1=1 ORDER BY TBL_PROBLEMS.DATA_ACT DESC";
    const int runs = 7;
    std::vector<double> startMs, shellMs, clickMs, walkMs, clickRatios;
    int shown = 0;
    for (int i = 0; i < runs; ++i) {
        startMs.push_back(spawnAndWait({self, "--start", b}));
        shellMs.push_back(spawnAndWait({"sqlite3", b, shellQuery}));
        QProcess child;
        child.start(QString::fromLocal8Bit(self), {"--click", base});
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            std::fprintf(stderr, "click failed: %s\n", child.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        for (const QByteArray& line : lines) {
            double click = -1, walk = -1;
            if (std::sscanf(line.constData(), "%lf %lf %d", &click, &walk, &shown) != 3 || walk <= 0) {
                std::fprintf(stderr, "click failed: %s\n", line.constData());
                return 1;
            }
            clickMs.push_back(click);
            walkMs.push_back(walk);
            clickRatios.push_back(click / walk);
        }
        if (startMs.back() < 0 || shellMs.back() < 0) {
            return 1;
        }
    }
    std::printf("Dolmira, 100,000 tasks (medians of %d interleaved runs)\n", runs);
    std::printf("  %-44s %9s %9s %7s\n", "", "Dolmira", "ref", "ratio");
    std::printf("  %-44s %9.1f %9.1f %7.2f   (target <= 1.50; ref: sqlite3 shell, same query)\n",
                "start to painted list, ms", median(startMs), median(shellMs), median(startMs) / median(shellMs));
    std::printf("  %-44s %9.1f %9.1f %7.2f   (target <= 1.30; ref: bare walk of its query; median of the %zu "
                "clicks' ratios to the walk after each)\n",
                qPrintable(QStringLiteral("refresh after a filter click (%1 rows), ms").arg(shown)), median(clickMs),
                median(walkMs), median(clickRatios), clickRatios.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0) {
        return startChild(argc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--click") == 0) {
        return clickChild(argc, argv);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: BenchDolmiraStart GENDEMO\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    return parent(argv[0], QString::fromLocal8Bit(argv[1]));
}
