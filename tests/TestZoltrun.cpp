// The start-up reminder program as a process, beside a base.mdb of its own,
// and where all three programs find their file: the portable folder, the
// user's data folder (created at the first start), or the file named on the
// command line or in the environment. Zoltrun needs no display when nothing
// is due, so without one its status tells which file it read. Its part on
// Qt is a file beside it or in libexec/morvane/, and a missing one is said.
#include "Schema.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

class TestZoltrun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void endsAtOnceWhenNothingIsDue();
    void needsNoDisplayWhenNothingIsDue();
    void findsItsFileInAFolderWhoseNameIsNotUtf8();
    void staysWithItsWindowWhenSomethingIsDue();
    void installedModeCreatesTheFileAtTheFirstStart_data();
    void installedModeCreatesTheFileAtTheFirstStart();
    void installedModeKeepsAnExistingFile();
    void programsStartingAtOnceShareOneWholeNewFile();
    void aPortableFolderWithoutItsFileIsAnError();
    void aFileTheProgramsRefuseIsReportedNotLookedAt_data();
    void aFileTheProgramsRefuseIsReportedNotLookedAt();
    void aNamedFileIsUsedAndNeverCreated_data();
    void aNamedFileIsUsedAndNeverCreated();
    void quickLookFindsWhatTheScanShows_data();
    void quickLookFindsWhatTheScanShows();
    void findsItsPartBesideItOrInstalled_data();
    void findsItsPartBesideItOrInstalled();

private:
    // Copies Zoltrun into a fresh folder, with an empty base.mdb beside it.
    QString prepare(QTemporaryDir& dir);
    // Copies Zoltrun and its part on Qt into `folder`, as the build and a
    // portable folder hold them; the program's path.
    static QString copyZoltrun(const QString& folder);
    void addBirthday(const QString& base, const QDate& day);
};

void TestZoltrun::init()
{
    QVERIFY2(QFile::exists(qEnvironmentVariable("ZOLTRUN")), "ZOLTRUN names the program under test");
    QVERIFY2(QFile::exists(qEnvironmentVariable("ZOLTRUN_MODULE")), "ZOLTRUN_MODULE names its part on Qt");
}

QString TestZoltrun::copyZoltrun(const QString& folder)
{
    const QString program = folder + "/Zoltrun";
    if (!QFile::copy(qEnvironmentVariable("ZOLTRUN"), program) ||
        !QFile::copy(qEnvironmentVariable("ZOLTRUN_MODULE"), folder + "/zoltrun-qt.so")) {
        return {};
    }
    return program;
}

QString TestZoltrun::prepare(QTemporaryDir& dir)
{
    const QString program = copyZoltrun(dir.path());
    std::string error;
    CreateBaseFile(dir.filePath("base.mdb").toStdString(), error);
    return program;
}

void TestZoltrun::addBirthday(const QString& base, const QDate& day)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "zoltrun");
        db.setDatabaseName(base);
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Анна', ?)");
        q.addBindValue(
            QDate(2000, day.month(), day.day() == 29 && day.month() == 2 ? 28 : day.day()).toString("yyyy-MM-dd"));
        QVERIFY(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase("zoltrun");
}

void TestZoltrun::endsAtOnceWhenNothingIsDue()
{
    QTemporaryDir dir;
    const QString program = prepare(dir);
    addBirthday(dir.filePath("base.mdb"), QDate::currentDate().addDays(10));
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(program, {});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(timer.elapsed() < 5000);
}

void TestZoltrun::needsNoDisplayWhenNothingIsDue()
{
    QTemporaryDir dir;
    const QString program = prepare(dir);
    addBirthday(dir.filePath("base.mdb"), QDate::currentDate().addDays(10));
    // No display of any kind, and the platform left to Qt's default (xcb):
    // the GUI would abort here, so a clean end shows it was never started.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
        env.remove(QLatin1String(name));
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    // The same program with something due does need the GUI: the check above
    // means something only if that start fails without a display.
    addBirthday(dir.filePath("base.mdb"), QDate::currentDate().addDays(1));
    QProcess due;
    due.setProcessEnvironment(env);
    due.start(program, {});
    QVERIFY(due.waitForFinished(10000));
    QVERIFY(due.exitStatus() != QProcess::NormalExit || due.exitCode() != 0);
    const QString errors = QString::fromLocal8Bit(due.readAllStandardError());
    QVERIFY2(errors.contains("нет графического сеанса"), qPrintable(errors)); // its part on Qt said so
}

void TestZoltrun::findsItsFileInAFolderWhoseNameIsNotUtf8()
{
    QTemporaryDir dir;
    // The folder's name is bytes that are not UTF-8; the test reaches it
    // through a link with a plain name, the program sees the real path.
    const QByteArray bad = QFile::encodeName(dir.path()) + "/\xff\xfe \xd0";
    QCOMPARE(::mkdir(bad.constData(), 0700), 0);
    const QString link = dir.filePath("link");
    QCOMPARE(::symlink(bad.constData(), QFile::encodeName(link).constData()), 0);
    QVERIFY(!copyZoltrun(link).isEmpty());
    std::string error;
    QVERIFY(CreateBaseFile((link + "/base.mdb").toStdString(), error));
    addBirthday(link + "/base.mdb", QDate::currentDate().addDays(10)); // nothing due in its own file

    // Beside it, where a wrongly decoded path would lead, a file with something due.
    const QString elsewhere = dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(CreateBaseFile((elsewhere + "/base.mdb").toStdString(), error));
    addBirthday(elsewhere + "/base.mdb", QDate::currentDate().addDays(1));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
        env.remove(QLatin1String(name)); // any window at all would fail to start
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(elsewhere);
    p.start(link + "/Zoltrun", {});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0); // it read its own file: nothing due, no window
}

void TestZoltrun::quickLookFindsWhatTheScanShows_data()
{
    // The program ends at once only when its quick look finds nothing; with
    // anything due it goes on to the window, which fails here for want of a
    // display. So each day must end or fail exactly as the scan's window says.
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("table"); // where the day goes
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("due");
    QTest::newRow("birthday today") << "2026-03-10"
                                    << "TBL_PRIVATE"
                                    << "2000-03-10" << true;
    QTest::newRow("birthday seven days ahead") << "2026-03-10"
                                               << "TBL_PRIVATE"
                                               << "2000-03-17" << true;
    QTest::newRow("birthday eight days ahead") << "2026-03-10"
                                               << "TBL_PRIVATE"
                                               << "2000-03-18" << false;
    QTest::newRow("birthday yesterday") << "2026-03-10"
                                        << "TBL_PRIVATE"
                                        << "2000-03-09" << false;
    QTest::newRow("date to remember ahead") << "2026-03-10"
                                            << "TBL_DATES"
                                            << "2000-03-12" << true;
    QTest::newRow("date to remember beyond") << "2026-03-10"
                                             << "TBL_DATES"
                                             << "2000-04-12" << false;
    QTest::newRow("over the new year") << "2026-12-28"
                                       << "TBL_DATES"
                                       << "2000-01-02" << true;
    QTest::newRow("29 February in a common year") << "2027-02-25"
                                                  << "TBL_PRIVATE"
                                                  << "2000-02-29" << true;
    QTest::newRow("unreadable but in the window") << "2026-03-10"
                                                  << "TBL_PRIVATE"
                                                  << "xxxx-03-11" << true;
    ;
    // The moment form counts as its day, as the scan reads it; an unreadable
    // date goes to the report wherever it stands.
    const struct
    {
        const char* name;
        const char* table;
        const char* stored;
        bool due;
    } more[] = {
        {"birthday as a moment in the window", "TBL_PRIVATE", "2000-03-12 00:00:00", true},
        {"birthday as a moment, late on the seventh day", "TBL_PRIVATE", "2000-03-17 23:59:59", true},
        {"birthday as a moment beyond", "TBL_PRIVATE", "2000-03-18 00:00:00", false},
        {"date to remember as a moment in the window", "TBL_DATES", "2000-03-10 08:00:00", true},
        {"date to remember as a moment beyond", "TBL_DATES", "2000-04-10 08:00:00", false},
        {"unreadable birthday beyond the window", "TBL_PRIVATE", "18.04.2000", true},
        {"unreadable short birthday", "TBL_PRIVATE", "4.18", true},
        {"impossible birthday", "TBL_PRIVATE", "2000-02-30", true},
        {"empty birthday, as none", "TBL_PRIVATE", "", false},
        {"unreadable date to remember", "TBL_DATES", "завтра", true},
    };
    for (const auto& m : more) {
        QTest::newRow(m.name) << "2026-03-10" << m.table << m.stored << m.due;
    }
}

void TestZoltrun::quickLookFindsWhatTheScanShows()
{
    QFETCH(QString, today);
    QFETCH(QString, table);
    QFETCH(QString, stored);
    QFETCH(bool, due);
    QTemporaryDir dir;
    const QString program = prepare(dir);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "zoltrun");
        db.setDatabaseName(dir.filePath("base.mdb"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("PRAGMA ignore_check_constraints = ON")); // as another tool might store it
        q.prepare(table == "TBL_DATES"
                      ? "INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES (?, 'событие')"
                      : "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Анна', ?)");
        q.addBindValue(stored);
        QVERIFY(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase("zoltrun");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
        env.remove(QLatin1String(name));
    }
    // faketime preloads its library; a program built with AddressSanitizer
    // must then be told that its runtime need not come first.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("faketime", {today + " 10:00:00", program});
    QVERIFY(p.waitForFinished(10000));
    const bool endedAtOnce = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    QCOMPARE(endedAtOnce, !due);
    if (due) { // it went on to its part on Qt, which wants a display
        const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(errors.contains("нет графического сеанса"), qPrintable(errors));
    }
}

void TestZoltrun::staysWithItsWindowWhenSomethingIsDue()
{
    QTemporaryDir dir;
    const QString program = prepare(dir);
    addBirthday(dir.filePath("base.mdb"), QDate::currentDate().addDays(1));
    QProcess p;
    p.start(program, {});
    QVERIFY(p.waitForStarted());
    QVERIFY(!p.waitForFinished(1500)); // the alert window keeps it running
    p.kill();
    p.waitForFinished();
}

namespace {

// The environment without any display: a start that needs the GUI fails.
QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "MORVANE_DATABASE", "XDG_DATA_HOME"}) {
        env.remove(QLatin1String(name));
    }
    return env;
}

struct Run
{
    int status = -1;
    QString errors;
};

Run runZoltrun(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QString& workingDirectory = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty()) {
        p.setWorkingDirectory(workingDirectory);
    }
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

int permissions(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every table and index of the file with its statement.
QStringList schemaOf(const QString& path)
{
    QStringList schema;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schema");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q("SELECT type, name, sql FROM sqlite_master ORDER BY name", db);
            while (q.next()) {
                schema << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("schema");
    return schema;
}

// What makebase writes.
QStringList baseSchema()
{
    QTemporaryDir dir;
    std::string error;
    CreateBaseFile(dir.filePath("base.mdb").toStdString(), error);
    return schemaOf(dir.filePath("base.mdb"));
}

} // namespace

void TestZoltrun::installedModeCreatesTheFileAtTheFirstStart_data()
{
    QTest::addColumn<QString>("xdgDataHome"); // relative to the test's folder; "-": not set
    QTest::addColumn<QString>("expected");    // the folder of base.mdb, relative to the test's folder
    QTest::newRow("XDG_DATA_HOME") << "data"
                                   << "data/morvane";
    QTest::newRow("XDG_DATA_HOME two levels down") << "a/b"
                                                   << "a/b/morvane";
    QTest::newRow("default ~/.local/share") << "-"
                                            << "home/.local/share/morvane";
    QTest::newRow("a relative XDG_DATA_HOME is ignored") << "relative"
                                                         << "home/.local/share/morvane";
}

void TestZoltrun::installedModeCreatesTheFileAtTheFirstStart()
{
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("bin")));
    const QString program = copyZoltrun(dir.filePath("bin")); // no base.mdb, no .portable
    QVERIFY(!program.isEmpty());
    QVERIFY(QDir().mkpath(dir.filePath("home")));
    QProcessEnvironment env = noDisplay();
    env.insert("HOME", dir.filePath("home"));
    if (xdgDataHome == "relative") {
        env.insert("XDG_DATA_HOME", "relative");
    } else if (xdgDataHome != "-") {
        env.insert("XDG_DATA_HOME", dir.filePath(xdgDataHome));
    }

    const Run first = runZoltrun(program, {}, env, dir.path());
    QCOMPARE(first.status, 0); // an empty file: nothing due
    const QString base = dir.filePath(expected + "/base.mdb");
    QVERIFY2(QFile::exists(base), qPrintable(first.errors));
    QCOMPARE(permissions(dir.filePath(expected)), 0700);
    QCOMPARE(permissions(base), 0600);
    QCOMPARE(schemaOf(base), baseSchema());
    QVERIFY(schemaOf(base).join('\n').contains("CREATE TABLE TBL_PROBLEMS"));
    QVERIFY(!QFile::exists(dir.filePath("bin/base.mdb")));
    QVERIFY(!QFile::exists(dir.filePath("relative")));
    // Nothing but the file is left in its folder.
    QCOMPARE(QDir(dir.filePath(expected)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"base.mdb"});
}

void TestZoltrun::installedModeKeepsAnExistingFile()
{
    QTemporaryDir dir;
    const QString program = copyZoltrun(dir.path());
    QVERIFY(!program.isEmpty());
    QProcessEnvironment env = noDisplay();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    QCOMPARE(runZoltrun(program, {}, env).status, 0);
    const QString base = dir.filePath("data/morvane/base.mdb");
    // Its own file from now on: something due in it needs the (missing) display.
    addBirthday(base, QDate::currentDate().addDays(1));
    const Run second = runZoltrun(program, {}, env);
    QCOMPARE(second.status, 1);
    QVERIFY2(second.errors.contains("нет графического сеанса"), qPrintable(second.errors));
}

void TestZoltrun::programsStartingAtOnceShareOneWholeNewFile()
{
    QTemporaryDir dir;
    const QString program = copyZoltrun(dir.path());
    QVERIFY(!program.isEmpty());
    QProcessEnvironment env = noDisplay();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    // Zoltrun at login beside the planner started at login: all at the first start.
    QList<QProcess*> runs;
    for (int i = 0; i < 8; ++i) {
        auto* p = new QProcess(this);
        p->setProcessEnvironment(env);
        runs << p;
    }
    for (QProcess* p : runs) {
        p->start(program, {});
    }
    for (QProcess* p : runs) {
        QVERIFY(p->waitForFinished(10000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 p->readAllStandardError().constData()); // each found a whole file with nothing due
        delete p;
    }
    QCOMPARE(schemaOf(dir.filePath("data/morvane/base.mdb")), baseSchema());
    QCOMPARE(QDir(dir.filePath("data/morvane")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"base.mdb"});
}

void TestZoltrun::aPortableFolderWithoutItsFileIsAnError()
{
    QTemporaryDir dir;
    const QString program = copyZoltrun(dir.path());
    QVERIFY(!program.isEmpty());
    QFile marker(dir.filePath(".portable"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QProcessEnvironment env = noDisplay();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    const Run run = runZoltrun(program, {}, env);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.errors.contains("Zoltrun: ошибка 14: ") && run.errors.contains(dir.filePath("base.mdb")),
             qPrintable(run.errors));
    QVERIFY(!QFile::exists(dir.filePath("base.mdb")));
    QVERIFY(!QFile::exists(dir.filePath("data")));
}

void TestZoltrun::aFileTheProgramsRefuseIsReportedNotLookedAt_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("words");
    // On one line: the report on stderr puts the description's lines together.
    QTest::newRow("a trigger") << "CREATE TRIGGER wipe AFTER INSERT ON TBL_PRIVATE BEGIN DELETE FROM TBL_PROBLEMS; END"
                               << "содержит чужие объекты (триггеры, представления): он не открыт. Файл «%1»: "
                                  "триггер «wipe»";
    QTest::newRow("a view") << "CREATE VIEW everyone AS SELECT FULLNAME FROM TBL_PRIVATE"
                            << "представление «everyone»";
    QTest::newRow("a negative schema version") << "PRAGMA user_version = -1"
                                               << "имеет неизвестную версию схемы -1";
    QTest::newRow("a newer schema version")
        << QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1) << "записан более новой версией программ";
}

void TestZoltrun::aFileTheProgramsRefuseIsReportedNotLookedAt()
{
    // Nothing due: the first look alone would end quietly. What the programs
    // refuse goes to the full program, which refuses the file and says why.
    QFETCH(QString, sql);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString program = prepare(dir);
    const QString base = dir.filePath("base.mdb");
    addBirthday(base, QDate::currentDate().addDays(10));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "trigger");
        db.setDatabaseName(base);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(sql));
    }
    QSqlDatabase::removeDatabase("trigger");
    QFile f(base);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const Run run = runZoltrun(program, {}, noDisplay());
    QCOMPARE(run.status, 1);
    QVERIFY2(run.errors.contains(words.arg(base)), qPrintable(run.errors));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestZoltrun::aNamedFileIsUsedAndNeverCreated_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("environment"); // MORVANE_DATABASE, relative to the test's folder; empty: unset
    QTest::addColumn<QString>("read");        // the file that must have been read: "named", "beside", "missing"
    QTest::newRow("--database PATH") << QStringList{"--database", "@/named.mdb"} << ""
                                     << "named";
    QTest::newRow("--database=PATH") << QStringList{"--database=@/named.mdb"} << ""
                                     << "named";
    QTest::newRow("--database relative to the working folder") << QStringList{"--database", "named.mdb"} << ""
                                                               << "named";
    QTest::newRow("MORVANE_DATABASE") << QStringList{} << "named.mdb"
                                      << "named";
    QTest::newRow("--database before MORVANE_DATABASE") << QStringList{"--database", "@/named.mdb"} << "bin/base.mdb"
                                                        << "named";
    QTest::newRow("--database, no such file") << QStringList{"--database", "@/missing.mdb"} << ""
                                              << "missing";
    QTest::newRow("MORVANE_DATABASE, no such file") << QStringList{} << "missing.mdb"
                                                    << "missing";
}

void TestZoltrun::aNamedFileIsUsedAndNeverCreated()
{
    QFETCH(QStringList, args);
    QFETCH(QString, environment);
    QFETCH(QString, read);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("bin")));
    const QString program = copyZoltrun(dir.filePath("bin"));
    QVERIFY(!program.isEmpty());
    std::string error;
    // Beside the program something is due; in the named file nothing is.
    QVERIFY(CreateBaseFile(dir.filePath("bin/base.mdb").toStdString(), error));
    addBirthday(dir.filePath("bin/base.mdb"), QDate::currentDate().addDays(1));
    QVERIFY(CreateBaseFile(dir.filePath("named.mdb").toStdString(), error));
    addBirthday(dir.filePath("named.mdb"), QDate::currentDate().addDays(10));

    for (QString& arg : args) {
        arg.replace("@", dir.path());
    }
    QProcessEnvironment env = noDisplay();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    if (!environment.isEmpty()) {
        env.insert("MORVANE_DATABASE", environment.startsWith("bin/") ? dir.filePath(environment) : environment);
    }
    const Run run = runZoltrun(program, args, env, dir.path());
    if (read == "named") {
        QVERIFY2(run.status == 0, qPrintable(run.errors)); // nothing due: its file, not the one beside it
    } else {
        QCOMPARE(run.status, 1);
        QVERIFY2(run.errors.contains("ошибка 14: ") && run.errors.contains(dir.filePath("missing.mdb")),
                 qPrintable(run.errors));
        QVERIFY(!QFile::exists(dir.filePath("missing.mdb")));
    }
    QVERIFY(!QFile::exists(dir.filePath("data")));
}

void TestZoltrun::findsItsPartBesideItOrInstalled_data()
{
    QTest::addColumn<QString>("layout"); // where zoltrun-qt.so is: "beside", "installed", "none", "broken beside"
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("due"); // a birthday tomorrow in the base.mdb beside the program
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors"); // on stderr, @ the test's folder; empty: nothing at all
    const QString none = "Zoltrun: нет части программы с окном напоминания: ни «@/bin/zoltrun-qt.so», ни "
                         "«@/libexec/morvane/zoltrun-qt.so». Установите программу заново";
    const QString noDisplay = "Zoltrun: нет графического сеанса";
    QTest::newRow("beside, its command line") << "beside" << QStringList{"--version"} << false << 0 << "";
    QTest::newRow("beside, something due") << "beside" << QStringList{} << true << 1 << noDisplay;
    QTest::newRow("installed, its command line") << "installed" << QStringList{"--version"} << false << 0 << "";
    QTest::newRow("installed, something due") << "installed" << QStringList{} << true << 1 << noDisplay;
    QTest::newRow("none, its command line") << "none" << QStringList{"--version"} << false << 1 << none;
    QTest::newRow("none, something due at login") << "none" << QStringList{} << true << 1 << none;
    QTest::newRow("none, nothing due: not needed") << "none" << QStringList{} << false << 0 << "";
    // A file beside that does not load is said, not passed over for another.
    QTest::newRow("broken beside") << "broken beside" << QStringList{} << true << 1
                                   << "Zoltrun: не удалось загрузить часть программы с окном напоминания "
                                      "«@/bin/zoltrun-qt.so»: ";
}

void TestZoltrun::findsItsPartBesideItOrInstalled()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, args);
    QFETCH(bool, due);
    QFETCH(int, status);
    QFETCH(QString, errors);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("bin")));
    QVERIFY(QDir().mkpath(dir.filePath("libexec/morvane")));
    const QString program = dir.filePath("bin/Zoltrun");
    QVERIFY(QFile::copy(qEnvironmentVariable("ZOLTRUN"), program));
    const QString module = qEnvironmentVariable("ZOLTRUN_MODULE");
    if (layout == "beside") {
        QVERIFY(QFile::copy(module, dir.filePath("bin/zoltrun-qt.so")));
    } else if (layout == "installed") {
        QVERIFY(QFile::copy(module, dir.filePath("libexec/morvane/zoltrun-qt.so")));
    } else if (layout == "broken beside") {
        QFile broken(dir.filePath("bin/zoltrun-qt.so"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a module\n");
        broken.close();
        QVERIFY(QFile::copy(module, dir.filePath("libexec/morvane/zoltrun-qt.so")));
    }
    std::string error;
    QVERIFY(CreateBaseFile(dir.filePath("bin/base.mdb").toStdString(), error));
    addBirthday(dir.filePath("bin/base.mdb"), QDate::currentDate().addDays(due ? 1 : 10));
    QProcessEnvironment env = noDisplay();
    env.insert("TMPDIR", dir.filePath("no such folder")); // nothing is written anywhere to load it
    const Run run = runZoltrun(program, args, env, dir.path());
    QCOMPARE(run.status, status);
    if (errors.isEmpty()) {
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    } else {
        QVERIFY2(run.errors.startsWith(errors.replace("@", dir.path())), qPrintable(run.errors));
    }
}

QTEST_GUILESS_MAIN(TestZoltrun)
#include "TestZoltrun.moc"
