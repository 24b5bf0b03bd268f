// The three programs' command line, as processes: --help and --version
// print and end without a display, anything unknown ends with status 2,
// and a program that needs a display says so when there is none, all before
// any file is touched; --create makes a missing --database file, and nothing
// else does. The help of the three and of morvane shares one layout.
#include "HelpText.h"
#include "Schema.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the programs as child processes and judges them by exit status, the two output streams
// and the files they leave. initTestCase() first copies the programs into one temporary folder,
// which the tests share; run() then starts a copy in a controlled environment and returns its
// result as a Run. The _data functions supply the rows, and the test of the same name runs once
// for each. A folder "data" appearing beside the programs is the sign that one of them touched its
// default data folder.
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
    void helpFitsEightyColumnsInOneStyle_data();
    void helpFitsEightyColumnsInOneStyle();
    void createMakesAMissingFileAndKeepsAnExistingOne_data();
    void createMakesAMissingFileAndKeepsAnExistingOne();

private:
    // Runs a copy of `program` alone in a fresh folder (so the installed mode
    // would apply), with its data folder in the test's folder and no display.
    Run run(const QString& program, const QStringList& args, const QString& display = {});

    QTemporaryDir m_dir;
};

// Runs once before the tests. Each program's path comes from a variable named like it in capitals,
// VESTREL for Vestrel; an unset one fails the existence check, which reports the program's name.
void TestCommandLine::initTestCase()
{
    for (const char* name : {"Vestrel", "Dolmira", "Zoltrun", "morvane"}) {
        const QString source = qEnvironmentVariable(QByteArray(name).toUpper().constData());
        QVERIFY2(QFile::exists(source), name);
        QVERIFY(QFile::copy(source, m_dir.filePath(name)));
    }
    // Zoltrun reads its command line in its part on Qt, a file beside it.
    QVERIFY(QFile::copy(qEnvironmentVariable("ZOLTRUN_MODULE"), m_dir.filePath("zoltrun-qt.so")));
    std::string error;
    // A valid file for the tests without a display, so that a missing database cannot be the
    // reason a program ends there.
    QVERIFY(CreateBaseFile(m_dir.filePath("named.mdb").toStdString(), error));
}

Run TestCommandLine::run(const QString& program, const QStringList& args, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The session running the tests may set these. A display would let a window open,
    // QT_QPA_PLATFORM=offscreen would do without one, and MORVANE_DATABASE would name another
    // file.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "MORVANE_DATABASE"}) {
        env.remove(QLatin1String(name));
    }
    if (!display.isEmpty()) {
        env.insert("DISPLAY", display);
    }
    // Keeps the programs away from the user's own data and puts whatever they create where the
    // tests can look for it.
    env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(m_dir.filePath(program), args);
    // Waits 10 seconds at most. A program that hangs is killed and waited for, so that the
    // QProcess is not destroyed while it runs; the default Run then reports -1. A program that
    // could not be started ends here too.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // After a crash the exit code means nothing, so -1 replaces it and cannot be mistaken for a
    // status the program chose.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

void TestCommandLine::helpAndVersionPrintAndEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    // Three programs with four spellings give 12 rows, each a process of its own.
    for (const char* program : {"Vestrel", "Dolmira", "Zoltrun"}) {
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
    // The letter h tells the two kinds apart: it is in --help and -h, but not in --version or -v.
    if (option.contains('h')) {
        QVERIFY2(r.out.startsWith("Использование: " + program + " [параметры]"), qPrintable(r.out));
        for (const char* text : {"--database ФАЙЛ", "--create", "--version", "Показать эту справку и выйти.",
                                 "MORVANE_DATABASE", "~/.local/share/morvane/base.mdb", ".portable"}) {
            QVERIFY2(r.out.contains(QString::fromUtf8(text)), text);
        }
    } else {
        // Compares the whole output, so an extra line or a missing line end fails too. The
        // expected number comes from the VERSION variable.
        QCOMPARE(r.out, program + ' ' + qEnvironmentVariable("VERSION") + '\n');
    }
    QVERIFY(!QFile::exists(m_dir.filePath("data"))); // no file made for it
}

void TestCommandLine::anythingUnknownEndsWithStatusTwo_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said"); // what stderr must name
    for (const char* program : {"Vestrel", "Dolmira", "Zoltrun"}) {
        QTest::addRow("%s --bogus", program) << program << QStringList{"--bogus"} << "bogus";
        QTest::addRow("%s -x", program) << program << QStringList{"-x"} << "x";
        // Vestrel takes one file to import, the others none.
        const QStringList extra = QLatin1String(program) == QLatin1String("Vestrel")
                                      ? QStringList{"contacts.vcf", "file.mdb"}
                                      : QStringList{"file.mdb"};
        QTest::addRow("%s an argument too many", program) << program << extra << "file.mdb";
        QTest::addRow("%s --create without --database", program) << program << QStringList{"--create"} << "--create";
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
    // Status 2 marks a wrong command line, apart from the 1 that other tests here expect for a
    // missing display or file.
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.errors.startsWith(program + ": ") && r.errors.contains(said), qPrintable(r.errors));
    // The message has to point to the program's own --help, and all of it goes to stderr, leaving
    // stdout empty for whoever reads it.
    QVERIFY2(r.errors.contains(program + " --help"), qPrintable(r.errors));
    QVERIFY(!QFile::exists(m_dir.filePath("data")));
}

void TestCommandLine::withoutADisplayTheWindowedProgramsSaySoAndEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("display"); // DISPLAY; empty: not set
    for (const char* program : {"Vestrel", "Dolmira"}) {
        QTest::addRow("%s, no DISPLAY", program) << program << "";
        // With this row a look at the variable is not enough: DISPLAY is set, and it takes an
        // attempt to connect to learn that nothing answers.
        QTest::addRow("%s, DISPLAY of no server", program) << program << ":93";
    }
}

void TestCommandLine::withoutADisplayTheWindowedProgramsSaySoAndEnd()
{
    QFETCH(QString, program);
    QFETCH(QString, display);
    const Run r = run(program, {"--database", m_dir.filePath("named.mdb")}, display);
    // An abort ends the process by a signal, which run() reports as -1, so 1 proves an orderly
    // end.
    QCOMPARE(r.status, 1); // not Qt's abort
    QVERIFY2(r.errors.startsWith(program + ": нет графического сеанса"), qPrintable(r.errors));
    QVERIFY(r.out.isEmpty());
}

void TestCommandLine::helpFitsEightyColumnsInOneStyle_data()
{
    QTest::addColumn<QString>("program");
    for (const char* program : {"Vestrel", "Dolmira", "Zoltrun", "morvane"}) {
        QTest::newRow(program) << program;
    }
}

void TestCommandLine::helpFitsEightyColumnsInOneStyle()
{
    QFETCH(QString, program);
    const Run r = run(program, {"--help"});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith("Использование: " + program + " [параметры]"), qPrintable(r.out));
    const QStringList lines = r.out.split('\n');
    for (const QString& line : lines) {
        // size() counts UTF-16 units, one for a Cyrillic letter, so a line of 80 such letters
        // passes although it takes 160 bytes in UTF-8.
        QVERIFY2(line.size() <= 80, qPrintable(QString("%1 columns: %2").arg(line.size()).arg(line)));
    }
    // The options and the file's rule word for word as the others have them,
    // after the same heading.
    QVERIFY2(r.out.contains("\nПараметры:\n" + SharedOptionsHelp()), qPrintable(r.out));
    // Compared with the text the shared functions return, so a program that words these parts for
    // itself fails.
    QVERIFY2(r.out.contains("\n\n" + DatabaseFileHelp()), qPrintable(r.out));
}

void TestCommandLine::createMakesAMissingFileAndKeepsAnExistingOne_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("after"); // the arguments after --database FILE
    QTest::addColumn<bool>("exists");       // the file is there before, with a contact
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("contacts"); // in the file after; -1: no file
    // Contacts tell a new file from a kept one: 0 means freshly made, 1 means the earlier contact
    // survived --create. Without --create a missing file gives status 1 and must still be missing,
    // hence -1.
    QTest::newRow("Zoltrun --create, missing") << "Zoltrun" << QStringList{"--create"} << false << 0 << 0;
    QTest::newRow("Zoltrun --create, there") << "Zoltrun" << QStringList{"--create"} << true << 0 << 1;
    QTest::newRow("Zoltrun, missing") << "Zoltrun" << QStringList{} << false << 1 << -1;
    QTest::newRow("morvane --create check, missing")
        << "morvane" << QStringList{"--create", "check"} << false << 0 << 0;
    QTest::newRow("morvane --create check, there") << "morvane" << QStringList{"--create", "check"} << true << 0 << 1;
    QTest::newRow("morvane check, missing") << "morvane" << QStringList{"check"} << false << 1 << -1;
}

void TestCommandLine::createMakesAMissingFileAndKeepsAnExistingOne()
{
    QFETCH(QString, program);
    QFETCH(QStringList, after);
    QFETCH(bool, exists);
    QFETCH(int, status);
    QFETCH(int, contacts);
    // The row's name is part of the file name, so rows do not meet each other's files. Its spaces
    // do no harm, as the arguments reach the program without a shell.
    const QString file = m_dir.filePath(QString("created-%1.mdb").arg(QTest::currentDataTag()));
    QFile::remove(file);
    // Gives the number of contacts, or -1 when the file cannot be opened or has no such table. The
    // inner block ends the query and the connection object before removeDatabase.
    const auto countContacts = [&file] {
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
            db.setDatabaseName(file);
            QSqlQuery q(db);
            if (db.open() && q.exec("SELECT count(*) FROM TBL_PRIVATE") && q.next()) {
                count = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("look");
        return count;
    };
    if (exists) {
        std::string error;
        QVERIFY(CreateBaseFile(file.toStdString(), error));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME) VALUES (0, 'Иванов')"));
        db.close();
        // Drops the last handle to the connection; removing it while one is held would leave it in
        // use. The file is thus closed before the program opens it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("fill");
    }
    const Run r = run(program, QStringList{"--database", file} + after);
    // The message carries the program's stderr, which a plain comparison of the two numbers would
    // not show.
    QVERIFY2(r.status == status, qPrintable(QString("status %1: %2").arg(r.status).arg(r.errors)));
    // Existence is asked first because opening a missing file through SQLite creates it, and the
    // look itself would then leave a file behind.
    QCOMPARE(QFile::exists(file) ? countContacts() : -1, contacts);
}

} // namespace

// A main without a GUI application: the test itself must run where there is no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
