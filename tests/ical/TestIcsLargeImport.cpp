// A large iCalendar import beside other programs: while it runs (held at a
// known point by its progress callback) another connection reads and writes
// the file within a short busy timeout; what that connection stores
// meanwhile and the file holds too is reported, not doubled; a stop or a
// failure at any point leaves the file as it was; a file read in pieces
// gives what the same text gives read whole; a file past the size limit is
// refused before it is read.
#include "Clock.h"
#include "Database.h"
#include "IcsExchange.h"
#include "OtherProgram.h"
#include "TempDatabase.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

const QByteArray kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//RU\r\n";

QByteArray task(int n)
{
    const QByteArray number = QByteArray::number(n);
    return "BEGIN:VTODO\r\nUID:" + number + "\r\nDUE:20261222T100000\r\nSUMMARY:Задача номер " + number +
           ", с текстом достаточно длинным, чтобы занять место\r\nEND:VTODO\r\n";
}

QString taskText(int n)
{
    return QStringLiteral("Задача номер %1, с текстом достаточно длинным, чтобы занять место").arg(n);
}

QByteArray yearly(const QByteArray& day, const QByteArray& summary)
{
    return "BEGIN:VEVENT\r\nUID:" + summary.toHex() + "\r\nDTSTART;VALUE=DATE:" + day +
           "\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// `count` tasks, then two yearly events: several megabytes, read in several pieces.
QByteArray manyTasks(int count)
{
    QByteArray ics = kHead;
    for (int i = 0; i < count; ++i) {
        ics += task(i);
    }
    ics += yearly("20000309", "Годовщина") + yearly("20000412", "День рождения у Ивана Петрова");
    return ics + "END:VCALENDAR\r\n";
}

QStringList attachedSchemas()
{
    QSqlQuery list(dbConnection());
    QStringList schemas;
    if (list.exec(QStringLiteral("PRAGMA database_list"))) {
        while (list.next()) {
            schemas << list.value(1).toString();
        }
    }
    return schemas;
}

// Folds `line` every 73 bytes, also inside a letter's bytes, as a writer
// that counts octets may.
QByteArray folded(const QByteArray& line)
{
    QByteArray out;
    for (qsizetype i = 0; i < line.size(); i += 73) {
        out += (i > 0 ? "\r\n " : "") + line.mid(i, 73);
    }
    return out + "\r\n";
}

QStringList rowsOf(const IcsParseResult& parsed)
{
    QStringList rows;
    for (const IcsItem& item : parsed.items) {
        if (item.kind == IcsItem::Task) {
            rows << QStringLiteral("T|%1 %2|%3|%4")
                        .arg(item.date.toString(Qt::ISODate), item.time.toString(QStringLiteral("HH:mm:ss")), item.text)
                        .arg(item.done ? 1 : 0);
        }
    }
    for (const IcsItem& item : parsed.items) {
        if (item.kind == IcsItem::Date) {
            rows << QStringLiteral("D|%1|%2").arg(item.date.toString(Qt::ISODate), item.text);
        }
    }
    return rows;
}

QStringList told(const QList<IcsSkipped>& list)
{
    QStringList lines;
    for (const IcsSkipped& s : list) {
        lines << QStringLiteral("%1 %2: %3").arg(s.line).arg(s.what, s.reason);
    }
    return lines;
}

// What is told of the pieces against what is told of the whole text. Read
// whole, a text whose zone follows the components loses their lines (0):
// libical puts the zone first. The pieces hold the zones first: their
// lines are the file's, each where its component begins.
void compareTold(const QList<IcsSkipped>& pieces, const QList<IcsSkipped>& whole, const QList<QByteArray>& lines)
{
    QCOMPARE(pieces.size(), whole.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QCOMPARE(pieces.at(i).what, whole.at(i).what);
        QCOMPARE(pieces.at(i).reason, whole.at(i).reason);
        if (whole.at(i).line != 0) {
            QCOMPARE(pieces.at(i).line, whole.at(i).line);
        }
        QVERIFY(pieces.at(i).line > 0);
        QVERIFY2(lines.value(pieces.at(i).line - 1).startsWith("BEGIN:V"), qPrintable(pieces.at(i).what));
    }
}

} // namespace

class TestIcsLargeImport : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::pin(QDateTime(QDate(2026, 12, 22), QTime(10, 0))); }
    void cleanup()
    {
        CloseDatabase();
        Clock::unpin();
    }
    void otherProgramReadsAndWritesWhileAnImportRuns();
    void whatAnotherProgramStoredMeanwhileIsNotDoubled();
    void stopOrFailureAtAnyPointLeavesTheFileAsItWas_data();
    void stopOrFailureAtAnyPointLeavesTheFileAsItWas();
    void fileReadInPiecesGivesWhatItGivesWhole_data();
    void fileReadInPiecesGivesWhatItGivesWhole();
    void fileOverTheLimitIsRefusedUnread();
};

// Held while it reads and stages the file, the import locks nothing of the
// user's file: another program reads it as it was and writes to it.
void TestIcsLargeImport::otherProgramReadsAndWritesWhileAnImportRuns()
{
    TempDatabase db;
    db.addTask("2026-01-01 00:00:00", "была до импорта");
    db.connect();
    OtherProgram other(db.path(), 200);
    const QString path = db.folder() + QStringLiteral("/many.ics");
    writeFile(path, manyTasks(30000));
    QString readWhileStoring, wroteWhileStoring, readAtTheLast, wroteAtTheLast;
    const IcsImportResult result = ImportIcs(path, [&](qsizetype done, qsizetype total) {
        if (total > 0 && done == 15000) {
            readWhileStoring = other.run(QStringLiteral("SELECT PROBLEM FROM TBL_PROBLEMS ORDER BY ID LIMIT 1"));
            wroteWhileStoring = other.run(QStringLiteral("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES "
                                                         "('2026-02-02 00:00:00', 'своя') RETURNING 'written'"));
        }
        if (total > 0 && done == total - 1) {
            readAtTheLast = other.run(QStringLiteral("SELECT count(*) FROM TBL_PROBLEMS"));
            wroteAtTheLast = other.run(QStringLiteral("UPDATE TBL_PROBLEMS SET VYPOLNEN = 1 WHERE PROBLEM = "
                                                      "'своя' RETURNING 'updated'"));
        }
        return true;
    });
    QCOMPARE(readWhileStoring, QStringLiteral("была до импорта"));
    QCOMPARE(wroteWhileStoring, QStringLiteral("written"));
    QCOMPARE(readAtTheLast, QStringLiteral("2"));
    QCOMPARE(wroteAtTheLast, QStringLiteral("updated"));
    QCOMPARE(result.status, IcsImportResult::Done);
    QCOMPARE(result.tasks, 30000);
    QCOMPARE(result.dates, 2);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 30002);
    // In the file's order, after what was there.
    QCOMPARE(db.rows("SELECT PROBLEM FROM TBL_PROBLEMS ORDER BY ID LIMIT 3 OFFSET 2"),
             (QStringList{taskText(0), taskText(1), taskText(2)}));
    QCOMPARE(db.value("SELECT PROBLEM FROM TBL_PROBLEMS ORDER BY ID DESC LIMIT 1").toString(), taskText(29999));
    QCOMPARE(attachedSchemas(), QStringList{"main"});
}

// Tasks, a date and a birthday the file holds too, stored by another
// program while the import runs, some before the import reads them and some
// after it has staged them: each is reported as already there, and stored
// once.
void TestIcsLargeImport::whatAnotherProgramStoredMeanwhileIsNotDoubled()
{
    TempDatabase db;
    db.connect();
    OtherProgram other(db.path(), 200);
    const QString path = db.folder() + QStringLiteral("/many.ics");
    const QByteArray ics = manyTasks(20000);
    writeFile(path, ics);
    QStringList wrote;
    const auto storeTask = [&](int n) {
        wrote << other.run(QStringLiteral("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES "
                                          "('2026-12-22 10:00:00', '%1') RETURNING 'task'")
                               .arg(taskText(n)));
    };
    const IcsImportResult result = ImportIcs(path, [&](qsizetype done, qsizetype total) {
        if (total > 0 && done == 10000) {
            storeTask(100);   // staged already
            storeTask(15000); // not read yet
            wrote << other.run(QStringLiteral(
                "INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES ('2000-03-09', 'Годовщина') RETURNING 'date'"));
            wrote << other.run(QStringLiteral("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, "
                                              "'Ивана Петрова', '2000-04-12') RETURNING 'contact'"));
        }
        if (total > 0 && done == total - 1) {
            storeTask(19999); // staged a moment ago
        }
        return true;
    });
    QCOMPARE(wrote, (QStringList{"task", "task", "date", "contact", "task"}));
    QCOMPARE(result.status, IcsImportResult::Done);
    QCOMPARE(result.tasks, 19997);
    QCOMPARE(result.dates, 0);
    // Three lines of the calendar, then five of each task; six of each event after them.
    const auto lineOf = [](int n) { return 4 + n * 5; };
    const int datesLine = lineOf(20000);
    QCOMPARE(
        told(result.skipped),
        (QStringList{
            QStringLiteral("%1 задача «%2»: такая задача уже есть (тот же текст и срок)")
                .arg(lineOf(100))
                .arg(taskText(100)),
            QStringLiteral("%1 задача «%2»: такая задача уже есть (тот же текст и срок)")
                .arg(lineOf(15000))
                .arg(taskText(15000)),
            QStringLiteral("%1 задача «%2»: такая задача уже есть (тот же текст и срок)")
                .arg(lineOf(19999))
                .arg(taskText(19999)),
            QStringLiteral("%1 событие «Годовщина»: такое событие уже есть (тот же день и название)").arg(datesLine),
            QStringLiteral("%1 событие «День рождения у Ивана Петрова»: это день рождения контакта, он уже есть")
                .arg(datesLine + 6),
        }));
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 20000);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS WHERE PROBLEM IN (?, ?, ?)",
                      {taskText(100), taskText(15000), taskText(19999)})
                 .toInt(),
             3);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_DATES").toInt(), 1);
    QVERIFY(ics.count('\n') > datesLine);
}

void TestIcsLargeImport::stopOrFailureAtAnyPointLeavesTheFileAsItWas_data()
{
    QTest::addColumn<int>("stopAt");     // the progress call that stops it, from 1; 0: none
    QTest::addColumn<bool>("reading");   // stopped while the file is first read
    QTest::addColumn<QByteArray>("end"); // what the file holds after its tasks
    QTest::addColumn<int>("status");
    QTest::newRow("stopped while the file is first read")
        << 1 << true << QByteArray() << int(IcsImportResult::Cancelled);
    QTest::newRow("stopped in the first piece") << 100 << false << QByteArray() << int(IcsImportResult::Cancelled);
    QTest::newRow("stopped in a later piece") << 15000 << false << QByteArray() << int(IcsImportResult::Cancelled);
    QTest::newRow("stopped at the last task") << 20000 << false << QByteArray() << int(IcsImportResult::Cancelled);
    QTest::newRow("the database refuses the last task") << 0 << false << QByteArray() << int(IcsImportResult::Failed);
    QTest::newRow("a letter that is no UTF-8 in the last piece")
        << 0 << false << QByteArray("BEGIN:VTODO\r\nSUMMARY:\xFF\xFE\r\nEND:VTODO\r\n")
        << int(IcsImportResult::Refused);
}

void TestIcsLargeImport::stopOrFailureAtAnyPointLeavesTheFileAsItWas()
{
    QFETCH(int, stopAt);
    QFETCH(bool, reading);
    QFETCH(QByteArray, end);
    QFETCH(int, status);
    TempDatabase db;
    db.addTask("2026-01-01 00:00:00", "была до импорта");
    db.addDate("2000-05-09", "День Победы");
    db.connect();
    const bool refuse = status == IcsImportResult::Failed;
    // Made once the file is open: the opening refuses a file that holds a trigger.
    if (refuse) {
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TBL_PROBLEMS WHEN NEW.PROBLEM = '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                    .arg(taskText(19999)));
    }
    QByteArray ics = kHead;
    for (int i = 0; i < 20000; ++i) {
        ics += task(i);
    }
    ics += end + "END:VCALENDAR\r\n";
    const QString path = db.folder() + QStringLiteral("/many.ics");
    writeFile(path, ics);
    const QByteArray before = fileHash(db.path());
    int calls = 0;
    bool stoppedReading = false;
    const IcsImportResult result = ImportIcs(path, [&](qsizetype, qsizetype total) {
        if (++calls == stopAt) {
            stoppedReading = total == 0;
            return false;
        }
        return true;
    });
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.imported(), 0);
    QCOMPARE(stoppedReading, reading);
    if (status == IcsImportResult::Failed) {
        QVERIFY2(result.error.contains("refused by the test"), qPrintable(result.error));
    } else if (status == IcsImportResult::Refused) {
        QCOMPARE(result.error, QStringLiteral("Файл «many.ics» не импортирован: это не текст в кодировке UTF-8, а "
                                              "файлы iCalendar пишутся в ней"));
    }
    QCOMPARE(fileHash(db.path()), before);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 1);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_DATES").toInt(), 1);
    QCOMPARE(attachedSchemas(), QStringList{"main"});
    if (refuse) {
        db.exec(QStringLiteral("DROP TRIGGER refuse"));
    }
    if (end.isEmpty()) {
        // Not stopped, the same file goes in whole.
        const IcsImportResult whole = ImportIcs(path);
        QCOMPARE(whole.status, IcsImportResult::Done);
        QCOMPARE(whole.tasks, 20000);
    }
}

void TestIcsLargeImport::fileReadInPiecesGivesWhatItGivesWhole_data()
{
    QTest::addColumn<QByteArray>("ics");
    // Zones unlike the system's: a task by a zone the file does not describe gets another moment.
    const QByteArray far = "BEGIN:VTIMEZONE\r\nTZID:Test/Far\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                           "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const QByteArray near = "BEGIN:VTIMEZONE\r\nTZID:Test/Near\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                            "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    QByteArray ics = kHead;
    QByteArray letters;
    for (int i = 0; i < 12; ++i) {
        letters += "Ёжик в тумане идёт по лесу, ";
    }
    for (int i = 0; i < 9000; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i == 4000) {
            ics += near;
        }
        if (!ics.contains("UID:long") && ics.size() > (2 << 20) - 150000) {
            // A line of 300 KB folded into thousands, across a megabyte of
            // the file, where a part read ends.
            QByteArray longLine = "DESCRIPTION:";
            while (longLine.size() < 300000) {
                longLine += letters;
            }
            ics += "BEGIN:VTODO\r\nUID:long\r\nDUE:20261230T120000\r\nSUMMARY:Длинная\r\n" + folded(longLine) +
                   "END:VTODO\r\n";
        }
        const QByteArray zone = i % 3 == 0 ? ";TZID=Test/Far" : i % 3 == 1 ? ";TZID=Test/Near" : "";
        ics += "BEGIN:VTODO\r\nUID:" + n + "\r\nDUE" + zone + ":20261222T1" + QByteArray::number(i % 10) + "0000\r\n" +
               folded("SUMMARY:Задача " + n + ": " + letters) + "END:VTODO\r\n";
        if (i % 1000 == 7) {
            ics += "BEGIN:VEVENT\r\nUID:e" + n + "\r\nDTSTART:20260101T100000\r\nSUMMARY:Встреча " + n +
                   "\r\nEND:VEVENT\r\n"; // not yearly: skipped
            ics += yearly("2000" + QByteArray::number(1001 + i / 1000).right(4), "Дата " + n);
            ics += "BEGIN:VTODO\r\nUID:d" + n + "\r\nDUE:завтра\r\nDTSTART:20261224T090000\r\nSUMMARY:Без срока " + n +
                   "\r\nEND:VTODO\r\n"; // a note
        }
    }
    QTest::newRow("zones first and among their tasks, folded lines")
        << kHead + far + ics.mid(kHead.size()) + "END:VCALENDAR\r\n";
    QTest::newRow("zones after and among their tasks") << ics + far + "END:VCALENDAR\r\n";
    QTest::newRow("a calendar not closed") << ics + far;
    QTest::newRow("components outside a calendar") << ics.mid(kHead.size()) + far;
    // Lines near the bound, each read across many parts, one after the
    // other: each is held up to the bound, not with the one before it.
    const QByteArray twenty(20 << 20, 'x');
    QTest::newRow("two lines of 20 MB") << ics + "BEGIN:VTODO\r\nSUMMARY:первая\r\nDESCRIPTION:" + twenty +
                                               "\r\nX-MORE:" + twenty + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    QTest::newRow("a line past the bound far into the file")
        << ics + "BEGIN:VTODO\r\nSUMMARY:длинная\r\nDESCRIPTION:" + twenty + twenty + "\r\nEND:VTODO\r\n" +
               "END:VCALENDAR\r\n";
    QByteArray deep = ics;
    for (int i = 0; i < 40; ++i) {
        deep += "BEGIN:X-DEEP\r\n";
    }
    QTest::newRow("nested too deep far into the file") << deep;
    QTest::newRow("too many categories far into the file")
        << ics + "BEGIN:VTODO\r\nSUMMARY:много\r\nCATEGORIES:" + QByteArray(20000, ',') + "\r\nEND:VTODO\r\n" +
               "END:VCALENDAR\r\n";
}

// The pieces a file is read in hold whole components, and each the time
// zones and the calendar's own lines wherever they stand in the file: what
// is stored and what is reported, with the lines of the file, is what the
// same text gives read whole.
void TestIcsLargeImport::fileReadInPiecesGivesWhatItGivesWhole()
{
    QFETCH(QByteArray, ics);
    QVERIFY(ics.size() > 4 << 20); // several pieces
    const qsizetype longFrom = ics.indexOf("UID:long");
    QVERIFY(longFrom >> 20 != ics.indexOf("END:VTODO", longFrom) >> 20);
    TempDatabase db;
    db.connect();
    const QString path = db.folder() + QStringLiteral("/pieces.ics");
    writeFile(path, ics);
    const IcsParseResult whole = ParseIcs(ics);
    const IcsImportResult result = ImportIcs(path);
    if (!whole.refusal.isEmpty()) {
        QCOMPARE(result.status, IcsImportResult::Refused);
        QCOMPARE(result.error, QStringLiteral("Файл «pieces.ics» не импортирован: ") + whole.refusal);
        QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 0);
        return;
    }
    QCOMPARE(result.status, IcsImportResult::Done);
    QVERIFY(whole.items.size() > 9000);
    QStringList stored = db.rows("SELECT 'T', replace(DATA_ACT, ' ', 'T'), PROBLEM, VYPOLNEN FROM TBL_PROBLEMS "
                                 "ORDER BY ID") +
                         db.rows("SELECT 'D', DATES, FULLNAME FROM TBL_DATES ORDER BY ID");
    QStringList expected = rowsOf(whole);
    for (QString& row : expected) {
        row.replace(QLatin1Char(' '), QLatin1Char('T'));
    }
    for (QString& row : stored) {
        row.replace(QLatin1Char(' '), QLatin1Char('T'));
    }
    QCOMPARE(stored.size(), expected.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored.at(i), expected.at(i));
    }
    const QList<QByteArray> lines = ics.split('\n');
    compareTold(result.skipped, whole.skipped, lines);
    QList<IcsSkipped> notes;
    for (const IcsItem& item : whole.items) {
        if (!item.note.isEmpty()) {
            notes.append({item.line, QStringLiteral("задача «%1»").arg(FirstLine(item.text)), item.note});
        }
    }
    QVERIFY(!notes.isEmpty());
    compareTold(result.notes, notes, lines);
}

void TestIcsLargeImport::fileOverTheLimitIsRefusedUnread()
{
    TempDatabase db;
    db.connect();
    const QByteArray before = fileHash(db.path());
    // Sparse: as long as the limit and a byte, without taking the disk.
    const QString path = db.folder() + QStringLiteral("/huge.ics");
    QFile huge(path);
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.write(kHead) == kHead.size());
    QVERIFY(huge.resize((qint64(1) << 30) + 1));
    huge.close();
    int calls = 0;
    const IcsImportResult result = ImportIcs(path, [&calls](qsizetype, qsizetype) { return ++calls > 0; });
    QCOMPARE(result.status, IcsImportResult::Refused);
    QCOMPARE(result.error, QStringLiteral("Файл «huge.ics» не импортирован: в нём 1025 МБ, а импортируются файлы не "
                                          "больше 1024 МБ; разделите его на несколько файлов"));
    QCOMPARE(calls, 0);
    QCOMPARE(fileHash(db.path()), before);
}

QTEST_GUILESS_MAIN(TestIcsLargeImport)
#include "TestIcsLargeImport.moc"
