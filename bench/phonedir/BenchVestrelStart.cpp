// Vestrel at 100,000 contacts, each figure beside its floor measured in the
// same run, medians of interleaved runs:
// - start to the painted list (the splash's wait left out) and peak memory,
//   against the own-model floor: a plain C++ program that walks the same two
//   sorted queries into row structs of QStrings and ends;
// - a column click (PHONE) and a group click (the root to a group of 80,000)
//   to the repainted list, against the sqlite3 shell running the same
//   statements (with its own case-insensitive order: it lacks ours).
//
// BenchVestrelStart GENDEMO              (under an X server or offscreen)
// BenchVestrelStart --start BASE         one start, then ends: the measured child
// BenchVestrelStart --floor BASE         one floor walk, then ends
// BenchVestrelStart --column|--group BASE   one click on a started window, prints its time
#include "Application.h"
#include "ContactListView.h"
#include "Database.h"
#include "GroupTreeView.h"
#include "Reminders.h"
#include "RussianCollation.h"
#include "frmMain.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Run
{
    double ms = -1;
    double peakMb = -1;
};

// Runs a program to its end; its wall time and peak resident memory.
Run spawnAndWait(const std::vector<std::string>& args, bool quiet = true)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    const double start = nowMs();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            run.ms = nowMs() - start;
            run.peakMb = double(usage.ru_maxrss) / 1024.0;
        } else {
            std::fprintf(stderr, "%s failed\n", args.front().c_str());
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The child measured for the start: what Vestrel's Main does once the
// splash has waited, up to the first paint of the list, then ends at once.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            QObject::eventFilter(watched, event);
            static_cast<QWidget*>(watched)->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [] { std::_Exit(0); }, Qt::QueuedConnection); // after this paint has been drawn
        }
        return false;
    }
};

int startChild(int argc, char** argv)
{
    SetDatabasePathForTesting(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vestrel"));
    SetUpApplication(app);
    PaintWatch watch;
    auto* window = new frmMain;
    window->Form_Load();
    window->listView()->viewport()->installEventFilter(&watch);
    window->show();
    ShowReminders();
    return app.exec();
}

// The floor: the same statements, sorted the same way, walked into plain
// row structs; nothing else.
struct FloorRow
{
    qint64 id = 0, idParent = 0;
    QString fullName, phone, adress, workPhone, internet, kommentary, birthday;
};

QString textAt(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, column)) : QString();
}

int compareRussian(void*, int la, const void* a, int lb, const void* b)
{
    return CompareRussianUtf8(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

int floorChild(const char* base)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(base, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return 1;
    }
    sqlite3_create_collation_v2(db, "RU", SQLITE_UTF8, nullptr, compareRussian, nullptr);
    std::vector<FloorRow> rows;
    for (const char* sql : {"SELECT * FROM TBL_FOLDERS WHERE IDPARENT = 0 ORDER BY FULLNAME COLLATE RU",
                            "SELECT * FROM TBL_PRIVATE WHERE IDPARENT = 0 ORDER BY FULLNAME COLLATE RU"}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            return 1;
        }
        const bool contacts = sqlite3_column_count(st) > 3;
        while (sqlite3_step(st) == SQLITE_ROW) {
            FloorRow& row = rows.emplace_back();
            row.id = sqlite3_column_int64(st, 0);
            row.idParent = sqlite3_column_int64(st, 1);
            row.fullName = textAt(st, 2);
            if (contacts) {
                row.phone = textAt(st, 3);
                row.adress = textAt(st, 4);
                row.workPhone = textAt(st, 5);
                row.internet = textAt(st, 6);
                row.kommentary = textAt(st, 7);
                row.birthday = textAt(st, 8);
            }
        }
        sqlite3_finalize(st);
    }
    std::printf("%zu\n", rows.size());
    std::fflush(stdout);
    std::_Exit(rows.empty() ? 1 : 0);
}

// Times one change of the list to its repaint.
double untilPainted(frmMain& window, const std::function<void()>& change)
{
    const double start = nowMs();
    change();
    window.listView()->viewport()->repaint();
    QCoreApplication::processEvents();
    return nowMs() - start;
}

// One click on a started window, timed to the repainted list: "column" on
// a root of 100,000 sorted by name sorts by PHONE; "group" opens group FLD1
// from the root.
int clickChild(int argc, char** argv)
{
    const bool column = std::strcmp(argv[1], "--column") == 0;
    SetDatabasePathForTesting(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    SetUpApplication(app);
    frmMain window;
    window.Form_Load();
    window.show();
    QCoreApplication::processEvents();
    const double ms = untilPainted(window, [&] {
        if (column) {
            window.ListView_ColumnClick(QStringLiteral("PHONE"));
        } else {
            window.treeView()->selectKey(QStringLiteral("FLD1"));
            window.TreeView_NodeClick(QStringLiteral("FLD1"));
        }
    });
    const int expected = column ? 100000 : 80000;
    if (window.listView()->count() != expected) {
        std::fprintf(stderr, "the list shows %d rows, not %d\n", window.listView()->count(), expected);
        return 1;
    }
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    std::_Exit(0);
}

bool generate(const QString& gendemo, const QString& base, const QStringList& options)
{
    QProcess gen;
    gen.start(gendemo, QStringList{base} + options);
    return gen.waitForFinished(300000) && gen.exitCode() == 0;
}

int parent(const char* self, const QString& gendemo)
{
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("start.mdb"));
    const QString clicks = dir.filePath(QStringLiteral("clicks.mdb"));
    const QString none = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (!generate(gendemo, start,
                  {"--contacts", "100000", "--groups", "0", "--dates", "0", "--tasks", "0", "--none-due-from", none}) ||
        !generate(gendemo, clicks,
                  {"--contacts", "100000", "--groups", "1", "--dates", "0", "--tasks", "0", "--none-due-from", none})) {
        std::fprintf(stderr, "gendemo failed\n");
        return 1;
    }
    const std::string s = start.toStdString(), c = clicks.toStdString();
    const int runs = 7;
    std::vector<double> startMs, startMb, floorMs, floorMb, shellStartMs;
    for (int i = 0; i < runs; ++i) {
        const Run v = spawnAndWait({self, "--start", s});
        const Run f = spawnAndWait({self, "--floor", s});
        const Run sh = spawnAndWait({"sqlite3", s,
                                     "SELECT * FROM TBL_FOLDERS WHERE IDPARENT = 0 ORDER BY FULLNAME COLLATE NOCASE; "
                                     "SELECT * FROM TBL_PRIVATE WHERE IDPARENT = 0 ORDER BY FULLNAME COLLATE NOCASE;"});
        if (v.ms < 0 || f.ms < 0 || sh.ms < 0) {
            return 1;
        }
        startMs.push_back(v.ms);
        startMb.push_back(v.peakMb);
        floorMs.push_back(f.ms);
        floorMb.push_back(f.peakMb);
        shellStartMs.push_back(sh.ms);
    }
    std::printf("Vestrel, 100,000 contacts in the root (medians of %d interleaved runs)\n", runs);
    std::printf("  %-38s %9s %9s %7s\n", "", "Vestrel", "floor", "ratio");
    std::printf("  %-38s %9.1f %9.1f %7.2f   (target <= 1.30)\n", "start to painted list, ms", median(startMs),
                median(floorMs), median(startMs) / median(floorMs));
    std::printf("  %-38s %9.1f %9.1f %7.2f   (target <= 1.15)\n", "peak memory, MB", median(startMb), median(floorMb),
                median(startMb) / median(floorMb));
    std::printf("  %-38s %9s %9.1f\n", "sqlite3 shell, same statements, ms", "", median(shellStartMs));
    std::fflush(stdout);

    // The clicks, each in a started window of its own; the shell's runs between them.
    const auto click = [&](const char* mode, const std::string& base) {
        QProcess child;
        child.start(QString::fromLocal8Bit(self), {QString::fromLatin1(mode), QString::fromStdString(base)});
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", mode, child.readAllStandardError().constData());
            return -1.0;
        }
        return child.readAllStandardOutput().trimmed().toDouble();
    };
    std::vector<double> columnMs, groupMs, shellColumnMs, shellGroupMs;
    for (int i = 0; i < runs; ++i) {
        columnMs.push_back(click("--column", s));
        groupMs.push_back(click("--group", c));
        shellColumnMs.push_back(
            spawnAndWait({"sqlite3", s,
                          "SELECT * FROM TBL_FOLDERS WHERE IDPARENT = 0 ORDER BY FULLNAME COLLATE NOCASE; "
                          "SELECT * FROM TBL_PRIVATE WHERE IDPARENT = 0 ORDER BY PHONE COLLATE NOCASE;"})
                .ms);
        shellGroupMs.push_back(
            spawnAndWait({"sqlite3", c,
                          "SELECT * FROM TBL_FOLDERS WHERE IDPARENT = 1 ORDER BY FULLNAME COLLATE NOCASE; "
                          "SELECT * FROM TBL_PRIVATE WHERE IDPARENT = 1 ORDER BY FULLNAME COLLATE NOCASE;"})
                .ms);
        if (columnMs.back() < 0 || groupMs.back() < 0) {
            return 1;
        }
    }
    std::printf("  %-38s %9s %9s %7s\n", "", "Vestrel", "shell", "ratio");
    std::printf("  %-38s %9.1f %9.1f %7.2f   (target <= 1.50)\n", "column click PHONE, 100,000 rows, ms",
                median(columnMs), median(shellColumnMs), median(columnMs) / median(shellColumnMs));
    std::printf("  %-38s %9.1f %9.1f %7.2f   (target <= 1.50)\n", "group click, root to 80,000 rows, ms",
                median(groupMs), median(shellGroupMs), median(groupMs) / median(shellGroupMs));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0) {
        return startChild(argc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        return floorChild(argv[2]);
    }
    if (argc == 3 && (std::strcmp(argv[1], "--column") == 0 || std::strcmp(argv[1], "--group") == 0)) {
        return clickChild(argc, argv);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: BenchVestrelStart GENDEMO\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    return parent(argv[0], QString::fromLocal8Bit(argv[1]));
}
