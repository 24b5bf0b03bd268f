// Zoltrun with nothing due, side by side with two programs of the same kind
// reading the same birthdays and dates in their own formats: `birthday`
// (its ~/.birthdays format, warning 7 days ahead) and BSD `calendar` (its
// calendar-file format, 7 days ahead), and with the sqlite3 shell reading
// both tables; and Zoltrun with --version, which loads its part on Qt (the
// file zoltrun-qt.so beside it, copied from beside ZOLTRUN). Run at 1,000
// and 100,000 contacts; prints the median of interleaved runs of each and
// the ratios.
//
// BenchZoltrun ZOLTRUN GENDEMO
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// One program to time: its label for the report, how to start it, and the times of its successful
// runs in ms. benchAt puts these in a list, runOnce appends to `times`, and median reads them at
// the end.
struct Command
{
    Command(const char* l, QString p, QStringList a) : label(l), program(std::move(p)), args(std::move(a)) {}
    const char* label;
    QString program;
    QStringList args;
    // Each command holds its own copy of the environment, so benchAt can take variables from
    // Zoltrun's without changing what its peers see.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QList<double> times;
};

// Starts the program in `dir` and waits up to 60 s. The time covers process creation through to
// the exit. A failed start, a timeout, a crash or a non-zero exit code returns false and adds no
// time.
bool runOnce(Command& c, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(c.env);
    // Only stdout goes to the null device; stderr stays piped so that the failure message below
    // can quote it.
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(c.program, c.args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", c.label, p.readAllStandardError().constData());
        return false;
    }
    c.times << t.nsecsElapsed() / 1e6;
    return true;
}

// Takes the list by value, so sorting leaves the caller's order alone. Nine times give index 4,
// the fifth smallest; an empty list gives -1.
double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? -1 : times.at(times.size() / 2);
}

// The birthdays and dates of the file in the two peers' input formats.
bool writePeerFiles(const QString& base, const QString& birthdays, const QString& calendar)
{
    bool ok = true;
    {
        // The connection and its query live in this inner block because Qt wants both gone before
        // removeDatabase is called on their name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "export");
        db.setDatabaseName(base);
        ok = db.open();
        QFile b(birthdays), c(calendar);
        ok = ok && b.open(QIODevice::WriteOnly) && c.open(QIODevice::WriteOnly);
        // Declared after the files, so the streams are destroyed first and flush their text while
        // the files are still open.
        QTextStream bs(&b), cs(&c);
        QSqlQuery q(db);
        // Both calls share `ok`: after a failed open or query, the later ones read nothing.
        const auto dump = [&](const char* sql, const char* kind) {
            ok = ok && q.exec(QLatin1String(sql));
            while (ok && q.next()) {
                const QDate d = QDate::fromString(q.value(0).toString(), "yyyy-MM-dd");
                // A line break in a name would split its record, and '=' separates name from date
                // in the first format. A birthday of 1980-03-05 becomes 05/03 there and 03/05 in
                // the calendar file.
                const QString name = q.value(1).toString().simplified().remove('=');
                bs << name << '=' << d.toString("dd/MM") << ' ' << kind << '\n';
                cs << d.toString("MM/dd") << '\t' << name << '\n';
            }
        };
        dump("SELECT BIRTHDAY, FULLNAME FROM TBL_PRIVATE WHERE BIRTHDAY IS NOT NULL", "bd");
        dump("SELECT DATES, FULLNAME FROM TBL_DATES", "ev");
        db.close();
    }
    QSqlDatabase::removeDatabase("export");
    return ok;
}

bool benchAt(int contacts, int dates, const QString& zoltrunSource, const QString& gendemo)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("Zoltrun");
    QFile::copy(zoltrunSource, program);
    // Its part on Qt beside it, as in the build and a portable folder (with
    // nothing due it is never loaded).
    QFile::copy(QFileInfo(zoltrunSource).dir().filePath("zoltrun-qt.so"), dir.filePath("zoltrun-qt.so"));
    const QString base = dir.filePath("base.mdb");
    const QDate today = QDate::currentDate();
    QProcess gen;
    gen.start(gendemo, {base, "--contacts", QString::number(contacts), "--groups", "200", "--dates",
                        QString::number(dates), "--tasks", "0", "--none-due-from", today.toString("yyyy-MM-dd")});
    if (!gen.waitForFinished(300000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "gendemo failed\n");
        return false;
    }
    const QString birthdays = dir.filePath("birthdays"), calendarFile = dir.filePath("calendar");
    if (!writePeerFiles(base, birthdays, calendarFile)) {
        std::fprintf(stderr, "cannot write the peers' files\n");
        return false;
    }

    // Zoltrun runs exactly as at a login without a display: none at all.
    Command zoltrun{"Zoltrun", program, {}};
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        zoltrun.env.remove(QLatin1String(name));
    }
    // With arguments it loads its part on Qt from the file beside it at once:
    // what a login with something due pays before the alert's GUI.
    Command loaded{"Zoltrun --version", program, {"--version"}};
    loaded.env = zoltrun.env;
    QList<Command> commands{
        zoltrun,
        loaded,
        {"birthday", "birthday", {"-f", birthdays, "-W", "7", "-M", "7"}},
        {"calendar", "calendar", {"-f", calendarFile, "-A", "7", "-t", today.toString("yyyyMMdd")}},
        {"sqlite3 shell", "sqlite3", {base, "SELECT * FROM TBL_PRIVATE; SELECT * FROM TBL_DATES;"}},
    };
    const int runs = 9;
    for (int i = 0; i < runs; ++i) {
        for (Command& c : commands) {
            if (!runOnce(c, dir.path())) {
                return false;
            }
        }
    }
    std::printf("\n%d contacts, %d dates, nothing due (medians of %d interleaved runs):\n", contacts, dates, runs);
    const double own = median(commands.first().times);
    for (const Command& c : commands) {
        const double m = median(c.times);
        std::printf("  %-18s %8.1f ms   Zoltrun / it: %.2f\n", c.label, m, own / m);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: BenchZoltrun ZOLTRUN GENDEMO\n");
        return 2;
    }
    const QString zoltrun = QString::fromLocal8Bit(argv[1]), gendemo = QString::fromLocal8Bit(argv[2]);
    // The large size runs only if the small one succeeded; a failure in either gives exit code 1.
    const bool ok = benchAt(1000, 100, zoltrun, gendemo) && benchAt(100000, 10000, zoltrun, gendemo);
    return ok ? 0 : 1;
}
