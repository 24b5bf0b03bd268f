// A large iCalendar import beside another program: `morvane import` of a
// file of 300,000 tasks (--tasks N for another count) into a file that
// another connection, this bench, reads and writes to all the while, as
// Zoltrun, `morvane check` or an edit in Dolmira would. Measured: the
// import's time and its peak memory (the child's high-water mark) against
// the file's size, and the longest wait of the other program's short read
// and of its short write (target: each under 2000 ms, none failing). The
// reference, in the same run: the engine copying the same rows from one
// file into another in one transaction, with no file to read.
//
// BenchIcsImportLock GENDEMO MORVANE [--tasks N]
#include "Database.h"
#include "ImportBeside.h"
#include "SqlError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>

namespace {

// `count` tasks of a calendar, each with its own moment and a text of a
// line or two, as a planner writes them.
bool writeTasks(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Bench//RU\r\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QDateTime due = QDateTime(QDate(2026, 1, 1), QTime(9, 0)).addSecs(qint64(i) * 600);
        out += "BEGIN:VTODO\r\nUID:task-" + n + "@bench\r\nDTSTAMP:20261222T100000Z\r\nDUE:" +
               due.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "\r\nSUMMARY:Задача номер " + n +
               "\r\nDESCRIPTION:Задача номер " + n + "\\nПозвонить и договориться о встрече\\, взять с собой " +
               "документы\r\n" + (i % 4 == 0 ? "STATUS:COMPLETED\r\n" : "") + "END:VTODO\r\n";
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size()) {
                return false;
            }
            out.clear();
        }
    }
    out += "END:VCALENDAR\r\n";
    return file.write(out) == out.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: BenchIcsImportLock GENDEMO MORVANE [--tasks N]\n");
        return 2;
    }
    const QString gendemo = args.at(1);
    const QString morvane = args.at(2);
    const qsizetype countAt = args.indexOf(QLatin1String("--tasks"));
    const int count = countAt > 0 ? args.value(countAt + 1).toInt() : 300000;
    QTemporaryDir dir;
    const QString source = dir.filePath("source.mdb");
    const QString target = dir.filePath("target.mdb");
    const QString copy = dir.filePath("copy.mdb");
    const QString ics = dir.filePath("tasks.ics");
    if (!writeTasks(ics, count) || !run(gendemo, {source, "--contacts", "0", "--tasks", "0", "--dates", "0"}) ||
        !run(morvane, {"--database", source, "import", ics}) ||
        !run(gendemo, {target, "--contacts", "1000", "--tasks", "1000", "--groups", "5", "--seed", "3"}) ||
        !QFile::copy(target, copy)) {
        return 1;
    }

    // The reference: the rows copied by the engine alone.
    if (OpenDatabase(copy)) {
        return 1;
    }
    QElapsedTimer t;
    t.start();
    ExecSql(QStringLiteral("ATTACH DATABASE '%1' AS source").arg(source));
    {
        WriteTransaction transaction;
        ExecSql(QStringLiteral("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM, VYPOLNEN) SELECT DATA_ACT, PROBLEM, "
                               "VYPOLNEN FROM source.TBL_PROBLEMS ORDER BY ID"));
        transaction.commit();
    }
    const double reference = t.nsecsElapsed() / 1e6;
    CloseDatabase();

    if (OpenDatabase(target)) {
        return 1;
    }
    Probes probes;
    const ImportRun imported =
        ImportBesideProbes(morvane, target, ics, "SELECT PROBLEM FROM TBL_PROBLEMS WHERE ID = 1", probes);
    if (!imported.ok) {
        return 1;
    }
    const double importMs = imported.ms;
    qint64 peak = imported.peakKib;
    // The high-water mark of the children waited for, this import and the
    // one into the source file alike: the import may end between two looks
    // at its own.
    struct rusage children = {};
    getrusage(RUSAGE_CHILDREN, &children);
    peak = std::max<qint64>(peak, children.ru_maxrss);
    QSqlQuery stored(dbConnection());
    const int tasks = stored.exec(QStringLiteral("SELECT count(*) FROM TBL_PROBLEMS")) && stored.next()
                          ? stored.value(0).toInt() - 1000
                          : -1;

    const double fileMb = QFileInfo(ics).size() / 1048576.0;
    std::printf("Import of %d tasks (%.0f MB of iCalendar) by morvane while another connection reads and writes:\n",
                count, fileMb);
    std::printf("  %-52s %9.1f ms   x%.2f of the reference\n", "the import, as a process", importMs,
                importMs / reference);
    std::printf("  %-52s %9.1f ms\n", "reference: the engine copying the same rows", reference);
    std::printf("  %-52s %9.1f MB   x%.2f of the file\n", "peak memory of the import", peak / 1024.0,
                peak / 1024.0 / fileMb);
    std::printf("  %-52s %9.1f ms   (%d reads)\n", "longest wait of a short read (target < 2000 ms)",
                probes.readMax.load(), probes.reads.load());
    std::printf("  %-52s %9.1f ms   (%d writes)\n", "longest wait of a short write (target < 2000 ms)", probes.writeMax,
                probes.writes);
    std::printf("  %-52s %9d\n", "failed reads and writes", probes.failures.load());
    std::printf("  %-52s %9d\n", "tasks stored", tasks);
    const bool met = tasks == count && probes.failures == 0 && probes.readMax < 2000 && probes.writeMax < 2000;
    std::printf("%s\n", met ? "Targets met." : "TARGETS NOT MET.");
    return met ? 0 : 1;
}
