// A Zoltrun run with nothing due on a large directory (100,000 contacts and
// 10,000 dates), side by side with the sqlite3 shell reading the same two
// tables. Prints the median of several runs of each and their ratio.
//
// BenchZoltrun ZOLTRUN GENDEMO
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

double medianMs(const QString& program, const QStringList& args, const QString& dir, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
            return -1;
        }
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: BenchZoltrun ZOLTRUN GENDEMO\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString program = dir.filePath("Zoltrun");
    QFile::copy(QString::fromLocal8Bit(argv[1]), program);
    const QString base = dir.filePath("base.mdb");
    QProcess gen;
    gen.start(QString::fromLocal8Bit(argv[2]),
              {base, "--contacts", "100000", "--groups", "200", "--dates", "10000", "--tasks", "0",
               "--none-due-from", QDate::currentDate().toString("yyyy-MM-dd")});
    if (!gen.waitForFinished(300000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "gendemo failed\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = 7;
    const double zoltrun = medianMs(program, {}, dir.path(), runs);
    const double shell = medianMs("sqlite3", {base, "SELECT * FROM TBL_PRIVATE; SELECT * FROM TBL_DATES;"},
                                  dir.path(), runs);
    std::printf("Zoltrun, nothing due, 100000 contacts + 10000 dates: %8.1f ms (median of %d)\n", zoltrun, runs);
    std::printf("sqlite3 shell reading both tables:                   %8.1f ms (median of %d)\n", shell, runs);
    std::printf("ratio Zoltrun / shell: %.2f\n", zoltrun / shell);
    return zoltrun > 0 && shell > 0 ? 0 : 1;
}
