// iCalendar between a file and the database, without a GUI: an export read
// back into an empty file gives the same tasks and dates, an import is one
// transaction (cancelled or failed, the file is as it was), a second import
// of the same file adds nothing, and what is left out is told with its line.
#include "Clock.h"
#include "Database.h"
#include "FileContents.h"
#include "IcsExchange.h"
#include "TempDatabase.h"
#include "TestFiles.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Snapshots both tables as text, one string a row with a 'T' or 'D' in front, in ID order. Two
// equal snapshots mean that no task or date was added, removed, changed or given another ID in
// between; contacts are not covered.
QStringList everyRow(TempDatabase& db)
{
    return db.rows("SELECT 'T', ID, DATA_ACT, PROBLEM, VYPOLNEN FROM TBL_PROBLEMS ORDER BY ID") +
           db.rows("SELECT 'D', ID, DATES, FULLNAME FROM TBL_DATES ORDER BY ID");
}

// Two tasks and a yearly date, all of them importable. The second task's text, «сбой», is the one
// the trigger in importIsOneTransaction refuses, so a good task stands before the bad one in the
// file and a good date after it.
QByteArray threeTasks()
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//RU\r\n"
           "BEGIN:VTODO\r\nUID:1\r\nDUE:20261222T100000\r\nSUMMARY:первая\r\nEND:VTODO\r\n"
           "BEGIN:VTODO\r\nUID:2\r\nDUE:20261223T100000\r\nSUMMARY:сбой\r\nEND:VTODO\r\n"
           "BEGIN:VEVENT\r\nUID:3\r\nDTSTART;VALUE=DATE:20000229\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Касьян\r\n"
           "END:VEVENT\r\n"
           "END:VCALENDAR\r\n";
}

} // namespace

// Runs ExportIcs and ImportIcs against a real SQLite file and compares table rows, counts and
// messages. A test that needs rows beforehand adds them to its own TempDatabase first and then
// calls connect(), since both functions take no database argument and work on the one that is
// open. Expected times assume a system zone of UTC+3: 07:00 UTC in a file has to match a row at
// 10:00.
class TestIcsExchange : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and before each data row, so whatever asks Clock for the
    // present moment gets the same one in all of them.
    void init() { Clock::pin(QDateTime(QDate(2026, 12, 22), QTime(10, 0))); }
    // A failed QCOMPARE returns from the test at once, so closing the connection and releasing the
    // clock cannot wait for the test's last lines. Qt Test runs this after a failure as well, and
    // the next test starts without an open database.
    void cleanup()
    {
        CloseDatabase();
        Clock::unpin();
    }
    void exportReadBackIntoAnEmptyFileGivesTheSameRows();
    void exportWritesOnlyWhatItIsAskedFor_data();
    void exportWritesOnlyWhatItIsAskedFor();
    void exportToAFolderThatCannotBeWrittenSaysSo();
    void secondImportAddsNothingAndSaysWhy();
    void duplicatesWithinOneFileAreSkipped();
    void textsTheFormatCannotKeepStillMatchTheirRows();
    void importIsOneTransaction_data();
    void importIsOneTransaction();
    void refusedFilesChangeNothing_data();
    void refusedFilesChangeNothing();
    void summaryListsTheSkippedByLine();
    void importTellsWhatAnImportedTaskLost();
    void importsTheCorpus();
    void otherProgramsReadWhileAnImportStores();
};

void TestIcsExchange::exportReadBackIntoAnEmptyFileGivesTheSameRows()
{
    // Declared outside the block below because the exported file has to outlive the database it
    // came from; the folder goes with the object at the end of the test.
    QTemporaryDir dir;
    const QString path = dir.filePath("export.ics");
    // Each text strains another part of the format: plain words, then characters that need
    // escaping (with a backslash at the very end), then emoji, an empty line and a length that
    // forces folding, and last no text at all.
    const QString texts[] = {
        "Купить хлеб",
        "Список:\r\nмолоко, хлеб; яйца\r\nпуть C:\\Users\\Фото\\",
        "🎁 Подарки: маме, папе; «бабушке»\r\n\r\n" + QString(" длинная строка для переноса").repeated(5),
        "",
    };
    {
        // The block ends the source database before the second one is opened. CloseDatabase() has
        // to come first, as the program works through one open connection.
        TempDatabase from;
        from.addTask("2026-12-22 10:05:07", texts[0]);
        from.addTask("2026-12-31 23:59:59", texts[1], 1);
        from.addTask("0999-01-01 00:00:00", texts[2], 5); // any value but 0 is done
        from.addTask("2026-03-29 02:30:00", texts[3]);    // an hour the clocks of some zones skip
        from.addTask("2026-06-01 12:00:00", QVariant());  // Null text
        from.addDate("2000-02-29", "Касьян");
        from.addDate("2000-01-01", "Новый год, праздник; выходной");
        from.addDate("2000-12-31", "Канун\\Нового года");
        from.addContact(0, "Иванов Иван", "2000-02-29");
        // Has no birthday, so three contacts give two exported birthdays below. The contact before
        // it shares 29 February with «Касьян», which checks that one day can hold two dates.
        from.addContact(0, "Без дня рождения");
        from.addContact(0, "Петрова Анна", "2000-04-12");
        from.connect();
        const IcsExportResult exported = ExportIcs(path);
        QVERIFY2(exported.ok, qPrintable(exported.error));
        QCOMPARE(exported.tasks, 5);
        QCOMPARE(exported.dates, 3);
        QCOMPARE(exported.birthdays, 2);
        CloseDatabase();
    }
    TempDatabase into;
    into.connect();
    const IcsImportResult imported = ImportIcs(path);
    QCOMPARE(imported.status, IcsImportResult::Done);
    QCOMPARE(imported.tasks, 5);
    // Three dates and two birthdays: the empty file has no contacts to match, so the birthdays
    // come in as ordinary dates named «День рождения у ...».
    QCOMPARE(imported.dates, 5);
    QCOMPARE(imported.skipped.size(), 0);
    // Sorted by moment, since the IDs in the new file need not follow the old ones. The done value
    // 5 comes back as 1, because the file only says whether a task is done, and the Null text
    // reads the same as the empty one.
    QCOMPARE(into.rows("SELECT DATA_ACT, PROBLEM, VYPOLNEN FROM TBL_PROBLEMS ORDER BY DATA_ACT"),
             (QStringList{"0999-01-01 00:00:00|" + texts[2] + "|1", "2026-03-29 02:30:00||0", "2026-06-01 12:00:00||0",
                          "2026-12-22 10:05:07|" + texts[0] + "|0", "2026-12-31 23:59:59|" + texts[1] + "|1"}));
    QCOMPARE(
        into.rows("SELECT DATES, FULLNAME FROM TBL_DATES ORDER BY DATES, FULLNAME"),
        (QStringList{"2000-01-01|Новый год, праздник; выходной", "2000-02-29|День рождения у Иванов Иван",
                     "2000-02-29|Касьян", "2000-04-12|День рождения у Петрова Анна", "2000-12-31|Канун\\Нового года"}));
}

// The UIDs are compared as ordered lists, so the rows also fix the order in the file: tasks, then
// dates, then birthdays. The database holds one row of each kind, hence the 1 in each UID.
void TestIcsExchange::exportWritesOnlyWhatItIsAskedFor_data()
{
    QTest::addColumn<bool>("tasks");
    QTest::addColumn<bool>("dates");
    QTest::addColumn<bool>("birthdays");
    QTest::addColumn<QStringList>("uids");
    QTest::newRow("tasks") << true << false << false << QStringList{"task-1@morvane"};
    QTest::newRow("dates and birthdays") << false << true << true
                                         << QStringList{"date-1@morvane", "birthday-1@morvane"};
    QTest::newRow("everything") << true << true << true
                                << QStringList{"task-1@morvane", "date-1@morvane", "birthday-1@morvane"};
}

void TestIcsExchange::exportWritesOnlyWhatItIsAskedFor()
{
    QFETCH(bool, tasks);
    QFETCH(bool, dates);
    QFETCH(bool, birthdays);
    QFETCH(QStringList, uids);
    TempDatabase db;
    db.addTask("2026-12-22 10:05:07", "задача");
    db.addDate("2000-05-09", "День Победы");
    db.addContact(0, "Иванов", "2000-03-05");
    db.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath("scope.ics");
    const IcsExportResult result = ExportIcs(path, IcsExportScope{tasks, dates, birthdays});
    QVERIFY2(result.ok, qPrintable(result.error));
    QStringList written;
    // Splitting at LF leaves the CR on each line, which trimmed() takes off:
    // "UID:task-1@morvane\r" gives "task-1@morvane". This works as long as the UIDs are short
    // enough not to be folded.
    for (const QByteArray& line : readFile(path).split('\n')) {
        if (line.startsWith("UID:")) {
            written << QString::fromUtf8(line.mid(4).trimmed());
        }
    }
    QCOMPARE(written, uids);
    // The same rows keep their UIDs from one export to the next.
    QVERIFY(ExportIcs(path, IcsExportScope{tasks, dates, birthdays}).ok);
    // The second export goes to the same path. The list would have twice as many entries if it
    // were appended instead of replacing the first file.
    QStringList again;
    for (const QByteArray& line : readFile(path).split('\n')) {
        if (line.startsWith("UID:")) {
            again << QString::fromUtf8(line.mid(4).trimmed());
        }
    }
    QCOMPARE(again, uids);
}

void TestIcsExchange::exportToAFolderThatCannotBeWrittenSaysSo()
{
    TempDatabase db;
    db.addTask("2026-12-22 10:05:07", "задача");
    db.connect();
    const IcsExportResult result = ExportIcs(db.folder() + "/нет такой папки/export.ics");
    QVERIFY(!result.ok);
    // Only the beginning is compared. The message gives the file's name without its folder.
    QVERIFY2(result.error.startsWith("Не удалось записать файл «export.ics»"), qPrintable(result.error));
}

// Four components: one matches a stored task, one a contact's birthday, and two are new. The first
// import stores the two new ones, and the second has to recognise all four.
void TestIcsExchange::secondImportAddsNothingAndSaysWhy()
{
    TempDatabase db;
    // Stored as done while the file has it pending, so the match rests on text and due moment
    // alone. The file gives 07:00 UTC, which is 10:00 in the system zone, and splits the text over
    // SUMMARY and DESCRIPTION; both have to be turned into the stored form before comparing.
    db.addTask("2026-12-22 10:00:00", "первая\r\nвторая строка", 1);
    db.addContact(0, "Иванов Иван", "2000-04-12");
    db.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath("again.ics");
    writeFile(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//RU\r\n"
                    // the task that is there, pending in the file: still the same task
                    "BEGIN:VTODO\r\nUID:1\r\nDUE:20261222T070000Z\r\nSUMMARY:первая\r\n"
                    "DESCRIPTION:первая\\nвторая строка\r\nEND:VTODO\r\n"
                    // the contact's birthday as the export writes it
                    "BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20000412\r\nRRULE:FREQ=YEARLY\r\n"
                    "SUMMARY:День рождения у Иванов Иван\r\nEND:VEVENT\r\n"
                    "BEGIN:VTODO\r\nUID:3\r\nDUE:20261223T100000\r\nSUMMARY:новая\r\nEND:VTODO\r\n"
                    "BEGIN:VEVENT\r\nUID:4\r\nDTSTART;VALUE=DATE:20000509\r\nRRULE:FREQ=YEARLY\r\n"
                    "SUMMARY:День Победы\r\nEND:VEVENT\r\n"
                    "END:VCALENDAR\r\n");
    const IcsImportResult first = ImportIcs(path);
    QCOMPARE(first.status, IcsImportResult::Done);
    QCOMPARE(first.tasks, 1);
    QCOMPARE(first.dates, 1);
    QCOMPARE(first.skipped.size(), 2);
    QCOMPARE(first.skipped.at(0).line, 4);
    QCOMPARE(first.skipped.at(0).reason, QString("такая задача уже есть (тот же текст и срок)"));
    QCOMPARE(first.skipped.at(1).line, 10);
    QCOMPARE(first.skipped.at(1).reason, QString("это день рождения контакта, он уже есть"));
    const QStringList after = everyRow(db);
    // The old task, the new task and the new date. The contact lies in another table and is not
    // counted.
    QCOMPARE(after.size(), 3);

    const IcsImportResult second = ImportIcs(path);
    QCOMPARE(second.status, IcsImportResult::Done);
    QCOMPARE(second.imported(), 0);
    QCOMPARE(second.skipped.size(), 4);
    QCOMPARE(second.skipped.at(2).line, 16);
    QCOMPARE(second.skipped.at(2).what, QString("задача «новая»"));
    QCOMPARE(second.skipped.at(3).reason, QString("такое событие уже есть (тот же день и название)"));
    QCOMPARE(everyRow(db), after);
}

// The database is empty at the start and the components carry no UID, so the second copy can be
// recognised only by its content against what the same import has already taken.
void TestIcsExchange::duplicatesWithinOneFileAreSkipped()
{
    TempDatabase db;
    db.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath("twice.ics");
    const QByteArray task = "BEGIN:VTODO\r\nDUE:20261222T100000\r\nSUMMARY:одна\r\nEND:VTODO\r\n";
    const QByteArray date = "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20000101\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Новый год\r\n"
                            "END:VEVENT\r\n";
    writeFile(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + task + task + date + date + "END:VCALENDAR\r\n");
    const IcsImportResult result = ImportIcs(path);
    QCOMPARE(result.status, IcsImportResult::Done);
    QCOMPARE(result.tasks, 1);
    QCOMPARE(result.dates, 1);
    QCOMPARE(result.skipped.size(), 2);
    QCOMPARE(result.skipped.at(0).line, 7);
    QCOMPARE(result.skipped.at(1).line, 16);
}

void TestIcsExchange::textsTheFormatCannotKeepStillMatchTheirRows()
{
    // Blanks at the ends and control characters do not survive the file;
    // an export read back into the same database is still all duplicates.
    TempDatabase db;
    db.addTask("2026-12-22 10:00:00", "  с отступом");
    db.addTask("2026-12-22 11:00:00", "пробелы в конце \t");
    // The escape \x01 ends where it should only because a Cyrillic letter follows; a Latin letter
    // from a to f would be taken as another hex digit.
    db.addTask("2026-12-22 12:00:00", QString("управляющий\x01символ"));
    // Comes back from the file with CRLF in place of the lone LF. A comparison of raw strings
    // would miss this row as well as the padded ones: "  с отступом" returns without its two
    // leading blanks.
    db.addTask("2026-12-22 13:00:00", "строка\nс одним LF");
    db.addDate("2000-02-29", " Касьян ");
    db.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath("edges.ics");
    QVERIFY(ExportIcs(path).ok);
    const QStringList before = everyRow(db);
    const IcsImportResult result = ImportIcs(path);
    QCOMPARE(result.status, IcsImportResult::Done);
    QCOMPARE(result.imported(), 0);
    QCOMPARE(result.skipped.size(), 5);
    QCOMPARE(everyRow(db), before);
}

void TestIcsExchange::importIsOneTransaction_data()
{
    QTest::addColumn<int>("cancelAt"); // -1: never cancelled
    QTest::addColumn<bool>("refuseSecondTask");
    QTest::addColumn<int>("status");
    // The position is the count of items done when the callback says stop: 0 stops before anything
    // is stored, 2 with two items already in the transaction, which then have to be taken back.
    QTest::newRow("cancelled before the first") << 0 << false << int(IcsImportResult::Cancelled);
    QTest::newRow("cancelled after two") << 2 << false << int(IcsImportResult::Cancelled);
    QTest::newRow("the database refuses the second") << -1 << true << int(IcsImportResult::Failed);
    QTest::newRow("all through") << -1 << false << int(IcsImportResult::Done);
}

void TestIcsExchange::importIsOneTransaction()
{
    QFETCH(int, cancelAt);
    QFETCH(bool, refuseSecondTask);
    QFETCH(int, status);
    TempDatabase db;
    db.addTask("2026-01-01 00:00:00", "была до импорта");
    db.addDate("2000-05-09", "День Победы");
    db.connect();
    // Made once the file is open: the opening refuses a file that holds a trigger.
    if (refuseSecondTask) {
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON TBL_PROBLEMS WHEN NEW.PROBLEM = 'сбой' "
                "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("three.ics");
    writeFile(path, threeTasks());
    const QStringList before = everyRow(db);
    QList<qsizetype> calls;
    // Answers false, meaning stop, only at the chosen count out of three. With cancelAt at -1 this
    // never happens, as the counts run 0, 1, 2, 3: one call before the first item and one after
    // each.
    const IcsImportResult result = ImportIcs(path, [&](qsizetype done, qsizetype total) {
        calls << done;
        return !(total == 3 && done == cancelAt);
    });
    QCOMPARE(int(result.status), status);
    if (status == IcsImportResult::Done) {
        QCOMPARE(result.imported(), 3);
        QCOMPARE(everyRow(db).size(), before.size() + 3);
        QCOMPARE(calls, (QList<qsizetype>{0, 1, 2, 3}));
        return;
    }
    QCOMPARE(result.imported(), 0);
    QCOMPARE(everyRow(db), before);
    if (status == IcsImportResult::Failed) {
        QVERIFY(result.failure.has_value());
        QVERIFY2(result.error.contains("refused by the test"), qPrintable(result.error));
        QVERIFY2(result.error.startsWith("Файл «three.ics» не импортирован, база данных осталась как была"),
                 qPrintable(result.error));
    } else {
        // The call that answered false is the last one made: the import does not go on reporting
        // once it is told to stop.
        QCOMPARE(calls.last(), cancelAt);
    }
    // The connection is usable afterwards, and the same file goes in.
    if (refuseSecondTask) {
        // Has to go before the repeated import, or the same task would be refused again.
        db.exec("DROP TRIGGER refuse");
    }
    // Without a callback the import runs to its end. Three more rows than before show that the
    // stopped attempt left nothing behind that could count as a duplicate, nor a transaction still
    // open.
    QCOMPARE(ImportIcs(path).status, IcsImportResult::Done);
    QCOMPARE(everyRow(db).size(), before.size() + 3);
}

void TestIcsExchange::refusedFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty name: no file at all
    QTest::addColumn<QString>("error");
    // The single byte "-" is a mark for the test body, which then writes no file, so the import
    // meets a path with nothing there.
    QTest::newRow("missing") << QByteArray("-") << "Файл «file.ics» не импортирован: не удалось открыть его";
    QTest::newRow("a vCard") << QByteArray("BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n")
                             << "Файл «file.ics» не импортирован: это не файл iCalendar: он должен начинаться строкой "
                                "BEGIN:VCALENDAR";
    // In UTF-8 the byte CF must be followed by a continuation byte from 80 to BF; F0 is not one,
    // so the text cannot be UTF-8.
    QTest::newRow("Windows-1251") << QByteArray("BEGIN:VCALENDAR\r\nSUMMARY:\xCF\xF0\r\nEND:VCALENDAR\r\n")
                                  << "Файл «file.ics» не импортирован: это не текст в кодировке UTF-8";
    // libical frees a tree of components recursively: this one, read, would
    // overflow the stack on freeing at about 300,000.
    QTest::newRow("10,000 components one in another")
        << "BEGIN:VCALENDAR\r\n" + QByteArray("BEGIN:VTODO\r\nDUE:20261222T100000\r\n").repeated(10000) +
               QByteArray("END:VTODO\r\n").repeated(10000) + "END:VCALENDAR\r\n"
        << "Файл «file.ics» не импортирован: на строке 64 компоненты вложены друг в друга глубже 32 уровней";
}

void TestIcsExchange::refusedFilesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    TempDatabase db;
    db.addTask("2026-01-01 00:00:00", "была");
    db.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath("file.ics");
    if (bytes != "-") {
        writeFile(path, bytes);
    }
    const QStringList before = everyRow(db);
    const IcsImportResult result = ImportIcs(path);
    QCOMPARE(result.status, IcsImportResult::Refused);
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
    QCOMPARE(everyRow(db), before);
    if (bytes != "-") {
        // Refusing must leave the user's file alone too, byte for byte.
        QCOMPARE(readFile(path), bytes);
    }
}

void TestIcsExchange::summaryListsTheSkippedByLine()
{
    IcsImportResult result;
    result.status = IcsImportResult::Done;
    result.tasks = 2;
    result.dates = 1;
    // Built by hand, without a database. A line number of 0 means that no line is known, and the
    // summary then leaves out the «строка N» part. Entries are listed in the order given.
    result.skipped = {{12, "задача «хлеб»", "такая задача уже есть (тот же текст и срок)"},
                      {0, "компонент VJOURNAL", "это не задача и не событие"}};
    QCOMPARE(ImportSummary(result), QString("Импортировано: 3, пропущено: 2\n"
                                            "строка 12: задача «хлеб»: такая задача уже есть (тот же текст и срок)\n"
                                            "компонент VJOURNAL: это не задача и не событие"));
    // With nothing skipped the summary is the one line of counts, with no line break after it.
    result.skipped.clear();
    QCOMPARE(ImportSummary(result), QString("Импортировано: 3, пропущено: 0"));
}

void TestIcsExchange::importTellsWhatAnImportedTaskLost()
{
    TempDatabase db;
    db.connect();
    QTemporaryDir dir;
    const QString path = dir.filePath("broken-due.ics");
    writeFile(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                    "BEGIN:VTODO\r\nDTSTAMP:20261210T120000Z\r\nDUE:завтра\r\nSUMMARY:Сломанная\r\nEND:VTODO\r\n"
                    "BEGIN:VJOURNAL\r\nSUMMARY:заметка\r\nEND:VJOURNAL\r\n"
                    "BEGIN:VTODO\r\nDUE:20261222T100000\r\nSUMMARY:целая\r\nCOMPLETED:никогда\r\nEND:VTODO\r\n"
                    "END:VCALENDAR\r\n");
    const IcsImportResult result = ImportIcs(path);
    QCOMPARE(result.status, IcsImportResult::Done);
    QCOMPARE(result.tasks, 2);
    // DTSTAMP stands in for the DUE that does not read: 12:00 UTC is 15:00 at UTC+3.
    QCOMPARE(db.value("SELECT DATA_ACT FROM TBL_PROBLEMS WHERE PROBLEM = 'Сломанная'").toString(),
             QString("2026-12-10 15:00:00"));
    // Only the journal counts as skipped, yet three lines follow. The notes on the two imported
    // tasks are merged with the skipped component by line number: 3, 8, 11.
    QCOMPARE(ImportSummary(result),
             QString("Импортировано: 2, пропущено: 1\n"
                     "строка 3: задача «Сломанная»: импортирована, но строка DUE не читается: «завтра», срок взят из "
                     "DTSTAMP\n"
                     "строка 8: компонент VJOURNAL: это не задача и не событие\n"
                     "строка 11: задача «целая»: импортирована, но строка COMPLETED не читается: «никогда», выполнена "
                     "ли задача, сказал только STATUS"));
}

// All four files go into one database, so the totals also show that nothing in one file is taken
// for a duplicate of another. By file the tasks are 2, 1, 4, 0, the dates 1, 3, 0, 2 and the
// skipped 2, 2, 1, 1, as readsCorpus in the format tests lists them.
void TestIcsExchange::importsTheCorpus()
{
    TempDatabase db;
    db.connect();
    int tasks = 0, dates = 0, skipped = 0;
    for (const char* name : {"desktop-export.ics", "windows-export.ics", "phone-tasks.ics", "two-calendars.ics"}) {
        const IcsImportResult result = ImportIcs(QStringLiteral(ICS_CORPUS "/") + name);
        QCOMPARE(result.status, IcsImportResult::Done);
        tasks += result.tasks;
        dates += result.dates;
        skipped += int(result.skipped.size());
    }
    QCOMPARE(tasks, 7);
    QCOMPARE(dates, 6);
    QCOMPARE(skipped, 6);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS WHERE VYPOLNEN = 1").toInt(), 2);
    // Yearly dates are stored under the year 2000, a leap year, so 29 February is a valid day
    // there.
    QCOMPARE(db.value("SELECT DATES FROM TBL_DATES WHERE FULLNAME = 'Годовщина свадьбы'").toString(),
             QString("2000-02-29"));
}

// Held inside its transaction, with more changed pages than the engine's
// cache holds, the import still lets another program read the file as it
// was, without waiting.
void TestIcsExchange::otherProgramsReadWhileAnImportStores()
{
    TempDatabase db;
    db.connect();
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//RU\r\n";
    // The number in the text makes each task different. With the same due moment and the same text
    // they would be skipped as duplicates.
    for (int i = 0; i < 30000; ++i) {
        const QByteArray n = QByteArray::number(i);
        ics += "BEGIN:VTODO\r\nUID:" + n + "\r\nDUE:20261222T100000\r\nSUMMARY:Задача номер " + n +
               ", с текстом достаточно длинным, чтобы занять место\r\nEND:VTODO\r\n";
    }
    ics += "END:VCALENDAR\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("many.ics");
    writeFile(path, ics);
    // Lives outside the block so that it can be checked after the second connection is gone.
    QString readWhileStoring;
    {
        // The block makes `other` go out of scope before removeDatabase(); Qt complains about a
        // connection removed while a QSqlDatabase still refers to it.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0")); // a lock fails it at once
        other.setDatabaseName(db.path());
        QVERIFY(other.open());
        const IcsImportResult result = ImportIcs(path, [&](qsizetype done, qsizetype total) {
            // At 29,999 of 30,000 nearly all rows are written but not yet committed, which is when
            // a lock on the file would show. If the query fails, its error text is kept instead of
            // the count, and the comparison below prints it.
            if (total > 0 && done == total - 1) {
                QSqlQuery read(other);
                readWhileStoring = read.exec(QStringLiteral("SELECT count(*) FROM TBL_PROBLEMS")) && read.next()
                                       ? read.value(0).toString()
                                       : read.lastError().text();
            }
            return true;
        });
        QCOMPARE(result.status, IcsImportResult::Done);
        QCOMPARE(result.tasks, 30000);
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    // The other connection sees the table as it was before the import: neither a part of the new
    // rows nor a lock error.
    QCOMPARE(readWhileStoring, QStringLiteral("0"));
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 30000);
}

QTEST_GUILESS_MAIN(TestIcsExchange)
#include "TestIcsExchange.moc"
