// The start-up reminder program as a process, beside a base.mdb of its own.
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
    void quickLookFindsWhatTheScanShows_data();
    void quickLookFindsWhatTheScanShows();

private:
    // Copies Zoltrun into a fresh folder, with an empty base.mdb beside it.
    QString prepare(QTemporaryDir& dir);
    void addBirthday(const QString& base, const QDate& day);
};

void TestZoltrun::init()
{
    QVERIFY2(QFile::exists(qEnvironmentVariable("ZOLTRUN")), "ZOLTRUN names the program under test");
}

QString TestZoltrun::prepare(QTemporaryDir& dir)
{
    const QString program = dir.filePath("Zoltrun");
    QFile::copy(qEnvironmentVariable("ZOLTRUN"), program);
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
    QVERIFY(QFile::copy(qEnvironmentVariable("ZOLTRUN"), link + "/Zoltrun"));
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

QTEST_GUILESS_MAIN(TestZoltrun)
#include "TestZoltrun.moc"
