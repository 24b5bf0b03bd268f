// The three programs' command line, as processes: --help and --version
// print and end without a display, anything unknown ends with status 2,
// and a program that needs a display says so when there is none, all before
// any file is touched.
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The outcome of one process. The defaults double as the result of a run that never finished:
// status -1 equals none of the expected 0, 1 and 2, so such a run fails the first comparison.
struct Run
{
    int status = -1; // -1: crashed or hung
    QString out;
    QString errors;
};

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void helpAndVersionPrintAndEnd_data();
    void helpAndVersionPrintAndEnd();
    void anythingUnknownEndsWithStatusTwo_data();
    void anythingUnknownEndsWithStatusTwo();
    void withoutADisplayTheWindowedProgramsSaySoAndEnd_data();
    void withoutADisplayTheWindowedProgramsSaySoAndEnd();

private:
    // Runs a copy of `program` alone in a fresh folder (so the installed mode
    // would apply), with its data folder in the test's folder and no display.
    Run run(const QString& program, const QStringList& args, const QString& display = {});

    // Shared by all tests and rows: it holds the program copies, named.mdb and the place where
    // "data" would appear. A data folder made by one run therefore also fails the later checks
    // that there is none.
    QTemporaryDir m_dir;
};

void TestCommandLine::initTestCase()
{
    // The path of each built program comes from an environment variable with its name in capitals,
    // such as DOLMIRA for "Dolmira". The test stops here when one is not set or names no file.
    for (const char* name : {"Vestrel", "Dolmira", "Zoltrun"}) {
        const QString source = qEnvironmentVariable(QByteArray(name).toUpper().constData());
        QVERIFY2(QFile::exists(source), name);
        QVERIFY(QFile::copy(source, m_dir.filePath(name)));
    }
    // A real, complete database file, so that a run given this file has no reason to fail over the
    // database.
    std::string error;
    QVERIFY(CreateBaseFile(m_dir.filePath("named.mdb").toStdString(), error));
}

Run TestCommandLine::run(const QString& program, const QStringList& args, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The session the tests are started from must not reach the program: a display or a Qt
    // platform set there would let it open windows, and MORVANE_DATABASE would name a database.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "MORVANE_DATABASE"}) {
        env.remove(QLatin1String(name));
    }
    // An empty `display` leaves DISPLAY unset, which is not the same as setting it to an empty
    // text.
    if (!display.isEmpty()) {
        env.insert("DISPLAY", display);
    }
    env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(m_dir.filePath(program), args);
    // False after 10 seconds, and also when the program could not be started. The second wait lets
    // the killed process end before QProcess is destroyed.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // exitCode() has a meaning only after a normal exit, so a crash is turned into -1 here.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

void TestCommandLine::helpAndVersionPrintAndEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    for (const char* program : {"Vestrel", "Dolmira", "Zoltrun"}) {
        // Three programs by four spellings make twelve rows, the short options being held to the
        // same result as the long ones.
        for (const char* option : {"--help", "-h", "--version", "-v"}) {
            QTest::addRow("%s %s", program, option) << program << option;
        }
    }
}

void TestCommandLine::helpAndVersionPrintAndEnd()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    const Run r = run(program, {option});
    QCOMPARE(r.status, 0);
    // The letter h occurs in "--help" and "-h" but not in "--version" or "-v", so it tells the two
    // kinds apart.
    if (option.contains('h')) {
        QVERIFY2(r.out.startsWith("Использование: " + program + " [параметры]\n"), qPrintable(r.out));
        for (const char* text : {"--database <файл>", "--version", "Показать эту справку и выйти.", "MORVANE_DATABASE",
                                 "~/.local/share/morvane/base.mdb", ".portable"}) {
            QVERIFY2(r.out.contains(QString::fromUtf8(text)), text);
        }
    } else {
        // The whole output is compared, not a part of it. With VERSION set to 1.2, Dolmira has to
        // print "Dolmira 1.2" and a line end, and nothing more.
        QCOMPARE(r.out, program + ' ' + qEnvironmentVariable("VERSION") + '\n');
    }
    QVERIFY(!QFile::exists(m_dir.filePath("data"))); // no file made for it
}

void TestCommandLine::anythingUnknownEndsWithStatusTwo_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said"); // what stderr must name
    // Unknown options, a stray argument, an option without its value, one with an empty value and
    // one with a value it does not take: each has to be refused in the same way.
    for (const char* program : {"Vestrel", "Dolmira", "Zoltrun"}) {
        QTest::addRow("%s --bogus", program) << program << QStringList{"--bogus"} << "bogus";
        QTest::addRow("%s -x", program) << program << QStringList{"-x"} << "x";
        QTest::addRow("%s an argument", program) << program << QStringList{"file.mdb"} << "file.mdb";
        QTest::addRow("%s --database without a file", program) << program << QStringList{"--database"} << "database";
        QTest::addRow("%s --database=", program) << program << QStringList{"--database="} << "--database";
        QTest::addRow("%s --help=yes", program) << program << QStringList{"--help=yes"} << "help";
    }
}

void TestCommandLine::anythingUnknownEndsWithStatusTwo()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    const Run r = run(program, args);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    // The message opens with the program's name, as in "Dolmira: ", and contains the part of the
    // command line it objects to. The next check wants it to point to the help as well.
    QVERIFY2(r.errors.startsWith(program + ": ") && r.errors.contains(said), qPrintable(r.errors));
    QVERIFY2(r.errors.contains(program + " --help"), qPrintable(r.errors));
    QVERIFY(!QFile::exists(m_dir.filePath("data")));
}

void TestCommandLine::withoutADisplayTheWindowedProgramsSaySoAndEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("display"); // DISPLAY; empty: not set
    for (const char* program : {"Vestrel", "Dolmira"}) {
        // The second row sets DISPLAY to a server that is not expected to run, so a program that
        // only looked whether the variable is set would not pass.
        QTest::addRow("%s, no DISPLAY", program) << program << "";
        QTest::addRow("%s, DISPLAY of no server", program) << program << ":93";
    }
}

void TestCommandLine::withoutADisplayTheWindowedProgramsSaySoAndEnd()
{
    QFETCH(QString, program);
    QFETCH(QString, display);
    // With a valid database named, the missing display is the one thing left to complain of.
    const Run r = run(program, {"--database", m_dir.filePath("named.mdb")}, display);
    // Qt by itself aborts the process when it cannot reach a display; run() would report that as
    // -1.
    QCOMPARE(r.status, 1); // not Qt's abort
    QVERIFY2(r.errors.startsWith(program + ": нет графического сеанса"), qPrintable(r.errors));
    QVERIFY(r.out.isEmpty());
}

} // namespace

// The main made here uses QCoreApplication, so the test itself needs no display either. The moc
// file is included last because the class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
