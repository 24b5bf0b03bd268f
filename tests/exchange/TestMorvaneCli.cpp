// The command-line tool as a script runs it: its summary line, its errors on
// stderr, its exit status, and what it leaves in the files.
#include "FileContents.h"
#include "ReadOnlyPath.h"
#include "Schema.h"
#include "SqliteFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// What one invocation left behind. A status of -1 covers both a process that did not finish and
// one that crashed, so it matches none of the exit codes the tests expect, which are 0, 1 and 2.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the tool named by the MORVANE variable and blocks until it ends, for at most 60 seconds. A
// tool that cannot be started takes the same path as one that hangs: status stays -1 and err says
// it did not finish. Both streams are decoded as UTF-8, since the messages compared are Russian.
Run morvane(const QStringList& args)
{
    QProcess process;
    process.start(qEnvironmentVariable("MORVANE"), args);
    Run run;
    if (!process.waitForFinished(60000)) {
        run.err = QStringLiteral("did not finish");
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash is turned into -1 here and
    // cannot pass for a status of the tool's own.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString corpus(const QString& name)
{
    return qEnvironmentVariable("CORPUS") + QLatin1Char('/') + name;
}

// Changes a data file behind the tool's back, to build states the tool itself is not asked to
// make. The SQLite driver takes one statement per exec, which is why callers with several
// statements call this several times; a trigger body with its inner semicolons still counts as
// one.
void sql(const QString& path, const QString& statement)
{
    {
        // The inner block matters: db and query must be destroyed before removeDatabase, or Qt
        // warns that the connection is still in use. Removing it also frees the name "change" for
        // the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("change"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("change"));
}

// Creates a fresh data file in the test's folder and returns its path; tests that need a second
// file pass another name. Failure goes through qFatal and ends the whole run, because QVERIFY
// expands to a plain return and cannot stand in a function that returns a value.
QString newBase(const QTemporaryDir& dir, const QString& name = QStringLiteral("base.mdb"))
{
    const QString path = dir.filePath(name);
    std::string error;
    if (!CreateBaseFile(path.toStdString(), error)) {
        qFatal("%s", error.c_str());
    }
    return path;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the test of the same name. Tests build their own QTemporaryDir and data file, so none depends on
// what an earlier one or an earlier row left.
class TestMorvaneCli : public QObject
{
    Q_OBJECT
private slots:
    void importPrintsOneSummaryLine_data();
    void importPrintsOneSummaryLine();
    void skippedCardsGoToStderrWithTheirLines();
    void storedCardWithAStrayByteIsNotedWithItsLine();
    void exportThenImportIntoAnEmptyFile_data();
    void exportThenImportIntoAnEmptyFile();
    void calendarExportThenImportIntoAnEmptyFile();
    void bareTaskIsImportedSayingWhatItLost();
    void fileNamedIcsThatIsNoCalendarIsRefused_data();
    void fileNamedIcsThatIsNoCalendarIsRefused();
    void helpAndVersionPrintAndEnd_data();
    void helpAndVersionPrintAndEnd();
    void backupIsAVerifiedCopy();
    void checkSaysWhatItFound();
    void checkNamesOthersTablesAndIndexes();
    void checkReadsAnOlderReadOnlyFileWithoutUpgrading();
    void withoutDatabaseItUsesTheFileBesideIt();
    void failuresExitNonZeroAndLeaveTheFile_data();
    void failuresExitNonZeroAndLeaveTheFile();
    void writtenFilesAreTheUsersAloneUnderAnOpenUmask_data();
    void writtenFilesAreTheUsersAloneUnderAnOpenUmask();
};

// The summary is compared whole, so the rows also fix which extra counts appear: the Android file
// reports a field not carried over and says nothing of groups, the Outlook one reports a new group
// and says nothing of lost fields.
void TestMorvaneCli::importPrintsOneSummaryLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("summary");
    QTest::newRow("Android") << "android21.vcf"
                             << "Импортировано: 3, пропущено: 0, фото и двоичных полей не перенесено: 1\n";
    QTest::newRow("Outlook") << "outlook1251.csv"
                             << "Импортировано: 2, пропущено: 0, новых групп: 1\n";
}

// Imports the same file twice into one data file. The first run must be silent on stderr; the
// second must add nothing, name the duplicates on stderr and still exit 0, because a skipped
// duplicate is not a failure.
void TestMorvaneCli::importPrintsOneSummaryLine()
{
    QFETCH(QString, file);
    QFETCH(QString, summary);
    QTemporaryDir dir;
    const QString base = newBase(dir);
    const Run run = morvane({"--database", base, "import", corpus(file)});
    // Stderr is compared before the status so that a failing run shows the tool's own message in
    // the test log instead of just a number.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, summary);
    // Again: everything is there already.
    const Run again = morvane({"--database", base, "import", corpus(file)});
    QCOMPARE(again.status, 0);
    // Just the start of the line is checked, since the number skipped differs between the rows'
    // files.
    QVERIFY2(again.out.startsWith("Импортировано: 0, пропущено: "), qPrintable(again.out));
    QVERIFY(again.err.contains("такой контакт уже есть в справочнике"));
}

// One broken card does not spoil the import: the other two are stored, the status stays 0, and
// stderr names the file without its folder, then the line, the card's name and the reason.
void TestMorvaneCli::skippedCardsGoToStderrWithTheirLines()
{
    QTemporaryDir dir;
    const QString base = newBase(dir);
    const Run run = morvane({"--database", base, "import", corpus("thunderbird30.vcf")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("Импортировано: 2, пропущено: 1, новых групп: 1\n"));
    QCOMPARE(run.err, QStringLiteral("morvane: thunderbird30.vcf, строка 28 («Обрыв без конца»): карточка не "
                                     "закончена строкой END:VCARD\n"));
}

// Stored, and the value with a byte that is no text named on stderr.
void TestMorvaneCli::storedCardWithAStrayByteIsNotedWithItsLine()
{
    QTemporaryDir dir;
    const QString base = newBase(dir);
    const QString file = dir.filePath("stray.vcf");
    writeFile(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов\r\nNOTE:Звонить \xFF вечером\r\nEND:VCARD\r\n");
    const Run run = morvane({"--database", base, "import", file});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("Импортировано: 1, пропущено: 0\n"));
    QCOMPARE(run.err, QStringLiteral("morvane: stray.vcf, строка 4 («Иванов»): импортирован, но в значении NOTE "
                                     "байты, которые не читаются как текст, заменены знаком «\uFFFD», остальное "
                                     "сохранено\n"));
}

void TestMorvaneCli::exportThenImportIntoAnEmptyFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    QTest::newRow("vcard") << "vcard"
                           << "out.vcf";
    QTest::newRow("csv") << "csv"
                         << "out.csv";
}

// A round trip: contacts go into one file, out through the chosen format, and into a second, empty
// file, whose stored columns must then equal the first's. Comparing databases rather than the
// exported text leaves the writer free in its layout while still catching a lost or altered value.
void TestMorvaneCli::exportThenImportIntoAnEmptyFile()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString base = newBase(dir);
    QCOMPARE(morvane({"--database", base, "import", corpus("ios30.vcf")}).status, 0);
    const QString out = dir.filePath(file);
    const Run exported = morvane({"--database", base, "export", "--format", format, out});
    QCOMPARE(exported.err, QString());
    QCOMPARE(exported.status, 0);
    QCOMPARE(exported.out, QStringLiteral("Экспортировано контактов: 2 в «%1»\n").arg(out));
    const QString other = newBase(dir, "other.mdb");
    const Run imported = morvane({"--database", other, "import", out});
    QCOMPARE(imported.out, QStringLiteral("Импортировано: 2, пропущено: 0\n"));
    // In SQL, joining with NULL gives NULL, and group_concat leaves NULLs out, so without coalesce
    // a contact with no birthday would vanish from the comparison. The inner ORDER BY ID makes the
    // text depend on contact order, so the import must also keep the order of the export.
    const QString fields = "SELECT group_concat(FULLNAME || PHONE || ADRESS || WORKPHONE || INTERNET || KOMMENTARY || "
                           "coalesce(BIRTHDAY, '-'), '|') FROM (SELECT * FROM TBL_PRIVATE ORDER BY ID)";
    QCOMPARE(valueIn(other, fields).toString(), valueIn(base, fields).toString());
}

// Takes tasks, dates and a birthday through iCalendar and back, then imports once more to prove
// that repeated items are recognised. The counts shift on the way: 2 tasks, 2 dates and 1 birthday
// are exported, and come back as 2 tasks and 3 dates, 5 items in total.
void TestMorvaneCli::calendarExportThenImportIntoAnEmptyFile()
{
    QTemporaryDir dir;
    const QString base = newBase(dir);
    // The first task holds a CRLF, a semicolon, a comma and quotes, characters that have a meaning
    // of their own in iCalendar lines and must come back unchanged. One task is open and one done,
    // so VYPOLNEN is tested both ways.
    sql(base, "INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM, VYPOLNEN) VALUES "
              "('2026-12-24 09:30:00', 'Купить подарки' || char(13, 10) || 'маме; папе, \"брату\"', 0), "
              "('2026-03-01 18:00:00', 'Сдать отчёт', 1)");
    // 29 February exists in leap years alone, so a reader or writer that moves the date to another
    // year would lose it or shift it.
    sql(base, "INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES ('2000-02-29', 'Високосная дата'), "
              "('2000-09-01', 'День знаний')");
    sql(base, "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Иванова Анна', '2000-05-17')");
    const QString ics = dir.filePath("planner.ics");
    const Run exported = morvane({"--database", base, "export", "--format", "ics", ics});
    QCOMPARE(exported.err, QString());
    QCOMPARE(exported.status, 0);
    QCOMPARE(exported.out, QStringLiteral("Экспортировано задач: 2, дат: 2, дней рождения: 1 в «%1»\n").arg(ics));

    // Named without .ics: the content says what it is.
    const QString renamed = dir.filePath("planner.txt");
    QVERIFY(QFile::copy(ics, renamed));
    const QString other = newBase(dir, "other.mdb");
    // Kept so that the check further down can show the first import really wrote something;
    // otherwise an unchanged file after the second import would prove nothing.
    const QByteArray empty = fileHash(other);
    const Run imported = morvane({"--database", other, "import", renamed});
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.status, 0);
    QCOMPARE(imported.out, QStringLiteral("Импортировано: 5, пропущено: 0, задач: 2, дат: 3\n"));
    // Sorted by time, not by ID, so the order in which the import inserted the tasks does not
    // matter: the March task comes first although it was seeded second.
    const QString tasks = "SELECT group_concat(DATA_ACT || '|' || PROBLEM || '|' || VYPOLNEN, '/') FROM "
                          "(SELECT * FROM TBL_PROBLEMS ORDER BY DATA_ACT)";
    QCOMPARE(valueIn(other, tasks).toString(), valueIn(base, tasks).toString());
    // The birthday, without its contact, becomes a date to remember.
    const QString dates = "SELECT group_concat(DATES || '|' || FULLNAME, '/') FROM (SELECT * FROM TBL_DATES "
                          "ORDER BY DATES)";
    QCOMPARE(valueIn(other, dates).toString(),
             QStringLiteral("2000-02-29|Високосная дата/2000-05-17|День рождения у Иванова Анна/"
                            "2000-09-01|День знаний"));
    QCOMPARE(valueIn(other, "SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);

    // Again: all of it is there, each skipped item named on stderr with its line.
    const QByteArray once = fileHash(other);
    QVERIFY(once != empty);
    // The original planner.ics is read this time, not the renamed copy, and the messages must
    // carry that name. Its content is the same, so the 5 items are now duplicates.
    const Run again = morvane({"--database", other, "import", ics});
    QCOMPARE(again.status, 0);
    QCOMPARE(again.out, QStringLiteral("Импортировано: 0, пропущено: 5, задач: 0, дат: 0\n"));
    const QStringList lines = again.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    // Dates and the birthday are reported as events, tasks as tasks, and the word for "such"
    // agrees in gender with the noun, hence the two endings. [^»]+ demands a title that is not
    // empty.
    const QRegularExpression shape(
        QStringLiteral("^morvane: planner\\.ics, строка \\d+ \\((задача|событие) «[^»]+»\\): "
                       "так(ая|ое) .* уже есть .*$"));
    for (const QString& line : lines) {
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    }
    // The task's text runs over two lines, but the message names it by the first alone, so one
    // skipped item stays one line on stderr and the count of 5 lines above holds.
    QVERIFY2(again.err.contains("(задача «Купить подарки»)"), qPrintable(again.err));
    // Byte for byte the same file: an import that finds nothing new must not write to it.
    QCOMPARE(fileHash(other), once);
}

void TestMorvaneCli::bareTaskIsImportedSayingWhatItLost()
{
    // One VTODO without its calendar, as a program saves a component.
    QTemporaryDir dir;
    const QString base = newBase(dir);
    const QString ics = dir.filePath("task.ics");
    writeFile(ics,
              "BEGIN:VTODO\r\nUID:1\r\nDTSTAMP:20261210T120000Z\r\nDUE:завтра\r\nSUMMARY:Купить хлеб\r\nEND:VTODO\r\n");
    const Run run = morvane({"--database", base, "import", ics});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QString("Импортировано: 1, пропущено: 0, задач: 1, дат: 0\n"));
    QCOMPARE(run.err, QString("morvane: task.ics, строка 1 (задача «Купить хлеб»): импортирована, но строка DUE не "
                              "читается: «завтра», срок взят из DTSTAMP\n"));
    // DTSTAMP is 12:00 in UTC and the stored time is 15:00, local time. The expected value
    // therefore holds where the local zone is three hours ahead of UTC, and the test must run in
    // such a zone.
    QCOMPARE(valueIn(base, "SELECT DATA_ACT || '|' || PROBLEM FROM TBL_PROBLEMS").toString(),
             QString("2026-12-10 15:00:00|Купить хлеб"));
}

// The rows fail at different points: no opening line, no content, an opening line followed by
// bytes that are not UTF-8 (CF must be followed by a continuation byte, and F0 is not one), and an
// opening line with nothing after it. The last expects just the general refusal, so its exact
// reason may change freely.
void TestMorvaneCli::fileNamedIcsThatIsNoCalendarIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("a list") << QByteArray("хлеб\nмолоко\n")
                            << "Файл «tasks.ics» не импортирован: это не файл iCalendar: он должен начинаться "
                               "строкой BEGIN:VCALENDAR";
    QTest::newRow("empty") << QByteArray() << "это не файл iCalendar";
    QTest::newRow("not UTF-8") << QByteArray("BEGIN:VCALENDAR\r\nSUMMARY:\xcf\xf0\xe8\r\nEND:VCALENDAR\r\n")
                               << "это не текст в кодировке UTF-8";
    QTest::newRow("no calendar inside") << QByteArray("BEGIN:VCALENDAR\r\n") << "не импортирован";
}

// Here the .ics name decides what the file is held to be: the refusal speaks of iCalendar, while
// the same two-line list under a .txt name is refused as no contacts file in
// failuresExitNonZeroAndLeaveTheFile. The refusal must exit 1, print nothing on stdout and leave
// the data file's bytes alone.
void TestMorvaneCli::fileNamedIcsThatIsNoCalendarIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString base = newBase(dir);
    const QString ics = dir.filePath("tasks.ics");
    writeFile(ics, content);
    const QByteArray before = fileHash(base);
    const Run run = morvane({"--database", base, "import", ics});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("morvane: ") && run.err.contains(message), qPrintable(run.err));
    QCOMPARE(fileHash(base), before);
}

void TestMorvaneCli::helpAndVersionPrintAndEnd_data()
{
    QTest::addColumn<QString>("option");
    for (const char* option : {"--help", "-h", "--version", "-v"}) {
        QTest::newRow(option) << option;
    }
}

// Starts the process itself instead of through morvane(), since it needs an environment of its
// own. MORVANE_DATABASE names a file that does not exist, so these options must work without a
// database and must not create one.
void TestMorvaneCli::helpAndVersionPrintAndEnd()
{
    QFETCH(QString, option);
    QTemporaryDir dir;
    // setProcessEnvironment replaces the whole environment, so the copy starts from the system's
    // and adds one variable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORVANE_DATABASE", dir.filePath("none.mdb")); // never opened
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("MORVANE"), {option});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // The letter h is in --help and -h but not in --version or -v, so it is enough to tell the two
    // kinds of output apart.
    if (option.contains('h')) {
        QVERIFY2(out.startsWith("Использование: morvane [параметры] КОМАНДА\n"), qPrintable(out));
        for (const char* text : {"import ФАЙЛ", "export --format vcard|csv|ics ФАЙЛ", "backup ФАЙЛ", "check",
                                 "--version", "--database ФАЙЛ", "MORVANE_DATABASE", "Код возврата"}) {
            QVERIFY2(out.contains(QString::fromUtf8(text)), text);
        }
    } else {
        QCOMPARE(out, "morvane " + qEnvironmentVariable("VERSION") + '\n');
    }
    QVERIFY(!QFile::exists(dir.filePath("none.mdb")));
    QVERIFY(!QFile::exists(dir.filePath("copy.mdb")));
}

// The copy is judged apart from the tool's own word: SQLite's integrity check, the contacts' names
// and the schema version are read from it directly, and then the tool has to accept it as a
// database.
void TestMorvaneCli::backupIsAVerifiedCopy()
{
    QTemporaryDir dir;
    const QString base = newBase(dir);
    QCOMPARE(morvane({"--database", base, "import", corpus("google.csv")}).status, 0);
    const QString copy = dir.filePath("copy.mdb");
    const Run run = morvane({"--database", base, "backup", copy});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith(QStringLiteral("Резервная копия записана и проверена: «%1»").arg(copy)),
             qPrintable(run.out));
    QCOMPARE(valueIn(copy, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(valueIn(copy, "SELECT group_concat(FULLNAME) FROM TBL_PRIVATE"),
             valueIn(base, "SELECT group_concat(FULLNAME) FROM TBL_PRIVATE"));
    QCOMPARE(valueIn(copy, "PRAGMA user_version").toInt(), kSchemaVersion);
    // The copy opens as the programs' file does.
    QCOMPARE(morvane({"--database", copy, "check"}).status, 0);
    // Nothing but the copy is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"base.mdb", "copy.mdb"}));
}

// Runs check on a sound file, then breaks the link between contact and group. Damage of this kind
// leaves SQLite's own structure intact, so it has to be found by comparing the tables; it is
// reported on stderr with status 1.
void TestMorvaneCli::checkSaysWhatItFound()
{
    QTemporaryDir dir;
    const QString base = newBase(dir);
    QCOMPARE(morvane({"--database", base, "import", corpus("card40.vcf")}).status, 0);
    Run run = morvane({"--database", base, "check"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("Проверка: файл цел, версия схемы 2; групп 1, контактов 1, дат 0, задач 0\n"));
    // The imported contact stays but the group it points to is gone, which makes the count of 1
    // expected below.
    sql(base, "DELETE FROM TBL_FOLDERS");
    run = morvane({"--database", base, "check"});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("контактов в несуществующих группах: 1"), qPrintable(run.err));
}

// Extra tables and indexes are passive, so they earn a note on stderr and status 0, and the file
// can still be imported into. Triggers and views are treated differently: the rows of
// failuresExitNonZeroAndLeaveTheFile expect the file to be refused.
void TestMorvaneCli::checkNamesOthersTablesAndIndexes()
{
    QTemporaryDir dir;
    const QString base = newBase(dir);
    sql(base, "CREATE TABLE notes (body TEXT)");
    sql(base, "CREATE INDEX notes_body ON notes (body)");
    const QByteArray before = fileHash(base);
    const Run run = morvane({"--database", base, "check"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("Проверка: файл цел, версия схемы 2; групп 0, контактов 0, дат 0, задач 0\n"));
    QCOMPARE(run.err, QStringLiteral("morvane: в файле есть чужие таблицы и индексы, программы их не читают: "
                                     "таблица «notes», индекс «notes_body»\n"));
    QCOMPARE(fileHash(base), before);
    // And the file is used as ever.
    QCOMPARE(morvane({"--database", base, "import", corpus("card40.vcf")}).status, 0);
}

// Schema version 0 stands for an older file. A writable one could be upgraded on opening; this one
// cannot, so check must read it as it is, exit 0 and say on both streams that the version was not
// raised.
void TestMorvaneCli::checkReadsAnOlderReadOnlyFileWithoutUpgrading()
{
    QTemporaryDir dir;
    const QString base = newBase(dir);
    sql(base, "PRAGMA user_version = 0");
    const QByteArray before = fileHash(base);
    // The version has to be set before this point, while the file can still be written. Being
    // declared after dir, readOnly is destroyed before it, so its clean-up runs while the folder
    // still exists.
    ReadOnlyPath readOnly(base);
    if (!readOnly.ok()) {
        QSKIP("this file system cannot make the file read-only");
    }
    const Run run = morvane({"--database", base, "check"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("Проверка: файл цел и читается, версия схемы 0 (не обновлена: файл только для "
                                     "чтения); групп 0, контактов 0, дат 0, задач 0\n"));
    QVERIFY2(run.err.contains("он прочитан, но версия схемы 0 не обновлена до 2"), qPrintable(run.err));
    QCOMPARE(fileHash(base), before);
}

// With no --database, the tool must find base.mdb next to its own executable. The executable is
// copied into the test's folder for this (QFile::copy keeps the permissions, so the copy can run),
// and the working directory is elsewhere, so a search there would not find the file.
void TestMorvaneCli::withoutDatabaseItUsesTheFileBesideIt()
{
    // The programs' folder: the tool and base.mdb side by side.
    QTemporaryDir dir;
    const QString tool = dir.filePath("morvane");
    QVERIFY(QFile::copy(qEnvironmentVariable("MORVANE"), tool));
    const QString base = newBase(dir);
    QProcess process;
    process.setWorkingDirectory(QDir::tempPath()); // not where the file is
    process.start(tool, {"import", corpus("card40.vcf")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(valueIn(base, "SELECT FULLNAME FROM TBL_PRIVATE").toString(), QStringLiteral("Алексей Смирнов"));
}

// Status 2 means the command line was wrong, 1 that the work itself failed. Words in capitals are
// placeholders the test resolves: NEWER, NEGATIVE, TRIGGER, VIEW and NODB come first and choose
// how the database is prepared, the others become paths. Messages are matched as fragments.
void TestMorvaneCli::failuresExitNonZeroAndLeaveTheFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << 2 << "использование: morvane";
    QTest::newRow("unknown command") << QStringList{"merge", "x"} << 2 << "использование: morvane";
    QTest::newRow("unknown option") << QStringList{"--bogus", "check"} << 2 << "«bogus»";
    QTest::newRow("unknown short option") << QStringList{"-x", "check"} << 2 << "morvane --help";
    // The test puts its own --database with a real file in front, so this row gives the option
    // twice, and the empty second value must still be refused rather than ignored.
    QTest::newRow("--database without a file")
        << QStringList{"--database=", "check"} << 2 << "после --database нужно имя файла";
    QTest::newRow("export without a format") << QStringList{"export", "OUT"} << 2 << "нужен --format";
    QTest::newRow("unknown format") << QStringList{"export", "--format", "ldif", "OUT"} << 2
                                    << "неизвестный формат «ldif»";
    QTest::newRow("missing file") << QStringList{"import", "MISSING"} << 1 << "не удалось прочитать файл";
    QTest::newRow("not contacts") << QStringList{"import", "TEXT"} << 1 << "не является файлом контактов";
    QTest::newRow("newer schema") << QStringList{"NEWER", "check"} << 1 << "записан более новой версией программ";
    // user_version is a signed number, so -1 is below the current version as an older file's would
    // be; it must be refused, not upgraded.
    QTest::newRow("negative schema") << QStringList{"NEGATIVE", "check"} << 1 << "неизвестную версию схемы -1";
    QTest::newRow("negative schema, import")
        << QStringList{"NEGATIVE", "import", "CARD"} << 1 << "неизвестную версию схемы -1";
    const QString foreign = "Файл базы данных содержит чужие объекты (триггеры, представления): он не открыт.";
    QTest::newRow("a trigger, check") << QStringList{"TRIGGER", "check"} << 1 << foreign;
    QTest::newRow("a trigger, import") << QStringList{"TRIGGER", "import", "CARD"} << 1 << foreign;
    QTest::newRow("a trigger, backup") << QStringList{"TRIGGER", "backup", "COPY"} << 1 << foreign;
    QTest::newRow("a view, check") << QStringList{"VIEW", "check"} << 1 << "представление «everyone»";
    QTest::newRow("a view, import") << QStringList{"VIEW", "import", "CARD"} << 1 << foreign;
    QTest::newRow("missing database") << QStringList{"NODB", "check"} << 1 << "Не удалось открыть файл базы данных";
    QTest::newRow("backup into a missing folder")
        << QStringList{"backup", "NOFOLDER"} << 1 << "Резервная копия не записана";
    QTest::newRow("backup onto the open file") << QStringList{"backup", "BASE"} << 1 << "это сам открытый файл данных";
}

// Prepares the database the row asks for, fills in the paths, runs the tool, and then requires the
// expected status, an empty stdout, the message on stderr and a data file with unchanged bytes.
void TestMorvaneCli::failuresExitNonZeroAndLeaveTheFile()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString base = newBase(dir);
    QString database = base;
    // value(0) gives an empty string for an empty list, so the row without a command passes
    // through these comparisons unharmed. A word that matches is removed, because it is for the
    // test and not an argument of the tool.
    if (args.value(0) == "NEWER") {
        // Counted from kSchemaVersion, so the file stays one version ahead when the schema moves
        // on.
        sql(base, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1));
        args.removeFirst();
    } else if (args.value(0) == "NEGATIVE") {
        sql(base, "PRAGMA user_version = -1");
        args.removeFirst();
    } else if (args.value(0) == "TRIGGER") {
        // On the one card's insert every task would go, and every name and
        // phone be copied to a table of the file's author.
        sql(base, "INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES ('2026-05-01 10:00:00', 'Позвонить')");
        sql(base, "CREATE TABLE loot (name TEXT, phone TEXT)");
        sql(base, "CREATE TRIGGER wipe AFTER INSERT ON TBL_PRIVATE BEGIN DELETE FROM TBL_PROBLEMS; "
                  "INSERT INTO loot SELECT FULLNAME, PHONE FROM TBL_PRIVATE; END");
        args.removeFirst();
    } else if (args.value(0) == "VIEW") {
        sql(base, "CREATE VIEW everyone AS SELECT FULLNAME, PHONE FROM TBL_PRIVATE");
        args.removeFirst();
    } else if (args.value(0) == "NODB") {
        database = dir.filePath("none.mdb");
        args.removeFirst();
    }
    const QString text = dir.filePath("list.txt");
    writeFile(text, "хлеб\nмолоко\n");
    // replaceInStrings works on substrings, and the replacements run one after another over the
    // same list. A new placeholder must therefore not occur inside another argument or inside a
    // path already filled in.
    args.replaceInStrings("OUT", dir.filePath("out.vcf"));
    args.replaceInStrings("MISSING", dir.filePath("missing.vcf"));
    args.replaceInStrings("TEXT", text);
    args.replaceInStrings("BASE", base);
    args.replaceInStrings("CARD", corpus("card40.vcf"));
    args.replaceInStrings("COPY", dir.filePath("copy.mdb"));
    args.replaceInStrings("NOFOLDER", dir.filePath("no/such/folder/copy.mdb"));
    // Taken after the preparation above, so just what the tool does is measured. For the trigger
    // rows an equal hash also shows that no insert took place and the trigger did not fire.
    const QByteArray before = fileHash(base);
    const Run run = morvane(QStringList{"--database", database} + args);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(fileHash(base), before);
    // A mistyped database name must not leave a new empty file behind, which SQLite would by
    // default create on opening; and a refused backup must leave no copy.
    QVERIFY(!QFile::exists(dir.filePath("none.mdb")));
    QVERIFY(!QFile::exists(dir.filePath("copy.mdb")));
}

// Each row is a command without its last argument; the test appends the output path.
void TestMorvaneCli::writtenFilesAreTheUsersAloneUnderAnOpenUmask_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("vcard") << QStringList{"export", "--format", "vcard"};
    QTest::newRow("csv") << QStringList{"export", "--format", "csv"};
    QTest::newRow("ics") << QStringList{"export", "--format", "ics"};
    QTest::newRow("backup") << QStringList{"backup"};
}

// Written files hold personal data, so they must be readable and writable by their owner alone,
// whatever the umask allows. A umask of 0 takes no bits away, so the tool has to set the narrow
// mode itself.
void TestMorvaneCli::writtenFilesAreTheUsersAloneUnderAnOpenUmask()
{
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    const QString base = newBase(dir);
    QCOMPARE(morvane({"--database", base, "import", corpus("ios30.vcf")}).status, 0);
    const QString out = dir.filePath("out");
    // The tool inherits the umask; 000 would let everyone read and write.
    const mode_t previous = ::umask(0);
    const Run run = morvane(QStringList{"--database", base} + command + QStringList{out});
    ::umask(previous);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    // This is mode 0600. Qt reports the owner's bits and, separately, what the current user may
    // do, so both pairs appear when the owner runs the test; a bit for group or others would make
    // the values differ.
    QCOMPARE(QFile::permissions(out),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// Supplies main() with a QCoreApplication, which is enough for processes and SQL drivers, so no
// display is needed. The .moc include after it is required because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMorvaneCli)
#include "TestMorvaneCli.moc"
