// The task list refilled in place from the task query.
#include "Clock.h"
#include "Database.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "TaskListModel.h"
#include "TaskStore.h"
#include "TempDatabase.h"
#include "moduleFrmProblems.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Two columns, matching what the tests read back: model column 0 shows the row's own text (the
// moment), and model column 1 shows cell 0 (the task text).
QList<ListColumn> taskColumns()
{
    return {{"DATETIME", "Дата", 2000}, {"MESSAGE", "Текст", 6000}};
}

// "key|text|tag|bold|cell key|cell text|cell tag" for every row.
QStringList shown(const RowListView& list)
{
    QStringList rows;
    // The view counts its rows from 1, while cells and the model's own rows count from 0. Both
    // conventions meet throughout these tests, so an index passed to the model is one less than
    // the position passed to item().
    for (int i = 1; i <= list.count(); ++i) {
        const ListRow& r = list.item(i);
        const ListCell& c = r.cells.at(0);
        rows << QStringList{r.key, r.text, r.tag.toString(), r.bold ? "b" : "-", c.key, c.text, c.tag.toString()}.join(
            '|');
    }
    return rows;
}

// Joins nothing but the keys, in display order, so one comparison checks both which tasks are
// listed and how they are sorted.
QStringList keys(const RowListView& list)
{
    QStringList k;
    for (int i = 1; i <= list.count(); ++i) {
        k << list.item(i).key;
    }
    return k;
}

} // namespace

// Qt Test calls the private slots as tests in declaration order, except init() and cleanup(),
// which it runs around each of them, and the slots ending in _data, which supply rows to the test
// of the same name.
class TestTaskList : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row, so a test may change the two
    // mode globals without putting them back.
    void init();
    void cleanup();
    void currentModeEndsAtMidnightAndBoldStartsToday();
    void stateModesSelectByVypolnen_data();
    void stateModesSelectByVypolnen();
    void refreshGrowsShiftsAndShrinksInPlace();
    void rowsGrownBackAfterACutAreTheNewTasks();
    void nullAndMultiLineTexts();
    void keysOfIdsOfEveryLength();
    void momentsAreShownAsStoredAcrossRefills();
    void failingStatementKeepsTheListUnderTemporaryKeys();
    void failureMidWalkKeepsWhatTheWalkReached();
    void refreshWritesItsProgressToTheStatus_data();
    void refreshWritesItsProgressToTheStatus();
    void listItemExistsBounds();
};

void TestTaskList::init()
{
    // Every date in the tests is chosen against this fixed moment: today is 10.02.2006, so the
    // expected bold rows and the end of the current mode don't depend on the day the tests run.
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)));
    iShowTime = 1;
    iShowNew = 1;
}

void TestTaskList::cleanup()
{
    // The clock is released before the comparison because a failing QCOMPARE returns at once and
    // would leave the time pinned.
    Clock::unpin();
    // The test's local lists are already destroyed here, so a count other than 0 means some window
    // or dialog outlived its test.
    QCOMPARE(closeAllTopLevels(), 0);
}

// Checks both edges of today to the second. 10.02 23:59:59 is listed and 11.02 00:00:00 is not;
// 10.02 00:00:00 is bold and 09.02 23:59:59 is not. There is no lower limit, so a task from 2005
// is still listed.
void TestTaskList::currentModeEndsAtMidnightAndBoldStartsToday()
{
    TempDatabase db;
    db.connect();
    const qint64 lastSecond = db.addTask("2006-02-10 23:59:59", "в последнюю секунду");
    const qint64 tomorrow = db.addTask("2006-02-11 00:00:00", "завтра");
    const qint64 midnight = db.addTask("2006-02-10 00:00:00", "в полночь");
    const qint64 yesterday = db.addTask("2006-02-09 23:59:59", "вчера");
    const qint64 overdue = db.addTask("2005-12-31 08:00:00", "давно");
    TaskListView list(taskColumns());
    // Attached before the first refresh so that it watches every insertion, change and removal,
    // and turns a breach of the model contract into a test failure. It is declared after the list
    // and is therefore destroyed before it.
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    RefreshTaskList(list);
    QCOMPARE(
        shown(list),
        (QStringList{
            QString("ID%1|10.02.2006 23:59:59|0|b|PROBLEM1|в последнюю секунду|в последнюю секунду").arg(lastSecond),
            QString("ID%1|10.02.2006|0|b|PROBLEM2|в полночь|в полночь").arg(midnight),
            QString("ID%1|09.02.2006 23:59:59|0|-|PROBLEM3|вчера|вчера").arg(yesterday),
            QString("ID%1|31.12.2005 8:00:00|0|-|PROBLEM4|давно|давно").arg(overdue),
        }));
    // Same order as the expected rows above, latest moment first; ids[i - 1] belongs to position
    // i.
    const qint64 ids[] = {lastSecond, midnight, yesterday, overdue};
    for (int i = 1; i <= list.count(); ++i) {
        QCOMPARE(list.item(i).icon, 1);
        QCOMPARE(list.item(i).cells.at(0).bold, list.item(i).bold);
        QCOMPARE(list.item(i).id, ids[i - 1]);
    }
    // The moment as stored, whatever the list shows of it.
    QCOMPARE(TaskRowMoment(list.item(1)), QDateTime(QDate(2006, 2, 10), QTime(23, 59, 59), Qt::UTC));
    // The text of this row leaves the time out, yet the moment still carries 0:00:00. The expected
    // value is built in UTC, so the machine's time zone can't shift the comparison.
    QCOMPARE(TaskRowMoment(list.item(2)), QDateTime(QDate(2006, 2, 10), QTime(0, 0, 0), Qt::UTC));

    iShowTime = 2; // all dates: the future is listed, in bold
    RefreshTaskList(list);
    QCOMPARE(list.count(), 5);
    // Tomorrow's task was added second but comes first, since rows are ordered by moment
    // descending and not by insertion.
    QCOMPARE(list.item(1).key, QString("ID%1").arg(tomorrow));
    QCOMPARE(list.item(1).text, QString("11.02.2006"));
    QVERIFY(list.item(1).bold);
    QVERIFY(list.item(1).cells.at(0).bold);
}

// showTime 1 stops at the end of today and 2 takes all dates; showNew 1 takes pending tasks, 2
// done ones and 3 both. The two filters combine: the task done next month is absent from "current
// done" and appears only once showTime is 2.
void TestTaskList::stateModesSelectByVypolnen_data()
{
    QTest::addColumn<int>("showTime");
    QTest::addColumn<int>("showNew");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("current pending") << 1 << 1 << QStringList{"сегодня, ждёт", "вчера, ждёт"};
    QTest::newRow("current done") << 1 << 2 << QStringList{"сегодня, сделано"};
    QTest::newRow("current both") << 1 << 3 << QStringList{"сегодня, сделано", "сегодня, ждёт", "вчера, ждёт"};
    QTest::newRow("all pending") << 2 << 1 << QStringList{"через год, ждёт", "сегодня, ждёт", "вчера, ждёт"};
    QTest::newRow("all done") << 2 << 2 << QStringList{"через месяц, сделано", "сегодня, сделано"};
    QTest::newRow("all both") << 2 << 3
                              << QStringList{"через год, ждёт", "через месяц, сделано", "сегодня, сделано",
                                             "сегодня, ждёт", "вчера, ждёт"};
}

// Runs once for each row of the _data slot, each time with a new database and a new list.
void TestTaskList::stateModesSelectByVypolnen()
{
    QFETCH(int, showTime);
    QFETCH(int, showNew);
    QFETCH(QStringList, texts);
    TempDatabase db;
    db.connect();
    // The third argument is the stored state, 0 for pending and 1 for done. Each text names its
    // own state and day, so a wrong selection can be read straight from the failure message.
    db.addTask("2006-02-09 10:00:00", "вчера, ждёт", 0);
    db.addTask("2006-02-10 10:00:00", "сегодня, ждёт", 0);
    db.addTask("2006-02-10 11:00:00", "сегодня, сделано", 1);
    db.addTask("2006-03-10 11:00:00", "через месяц, сделано", 1);
    db.addTask("2007-02-10 11:00:00", "через год, ждёт", 0);
    iShowTime = qint16(showTime);
    iShowNew = qint16(showNew);
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    RefreshTaskList(list);
    QStringList got;
    for (int i = 1; i <= list.count(); ++i) {
        got << list.item(i).cells.at(0).text;
        // The row's tag must carry the stored state, which is checked here against the word in the
        // text.
        QCOMPARE(list.item(i).tag.toInt(), got.last().contains("сделано") ? 1 : 0);
    }
    // Compares whole lists, so a wrong order fails as well as a wrong selection.
    QCOMPARE(got, texts);
}

// Follows one list through growth, shrinking and emptying, and counts the model's signals to prove
// that rows are reused and not rebuilt.
void TestTaskList::refreshGrowsShiftsAndShrinksInPlace()
{
    TempDatabase db;
    db.connect();
    iShowTime = 2;
    iShowNew = 3;
    const qint64 a = db.addTask("2006-02-01 10:00:00", "a");
    const qint64 b = db.addTask("2006-02-02 10:00:00", "b");
    const qint64 c = db.addTask("2006-02-03 10:00:00", "c");
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    RefreshTaskList(list);
    QCOMPARE(keys(list), (QStringList{QString("ID%1").arg(c), QString("ID%1").arg(b), QString("ID%1").arg(a)}));

    // A task that sorts first shifts every row down one: row 1 takes the key
    // row 2 had, and so on, with no two rows ever sharing one.
    const qint64 d = db.addTask("2006-02-04 10:00:00", "d");
    // The spies are created after the first fill, so its signals don't enter the counts below.
    QSignalSpy inserts(list.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(list.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(list.rows(), &QAbstractItemModel::dataChanged);
    RefreshTaskList(list);
    QCOMPARE(keys(list), (QStringList{QString("ID%1").arg(d), QString("ID%1").arg(c), QString("ID%1").arg(b),
                                      QString("ID%1").arg(a)}));
    // Rows c, b, a become d, c, b and a fourth row is appended for a. That is one insertion, and
    // one dataChanged covering the three rewritten rows together.
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(removes.size(), 0);
    QCOMPARE(changes.size(), 1);
    for (int i = 1; i <= 4; ++i) {
        // Cell keys follow the position and not the task: row 1 keeps PROBLEM1 although its task
        // changed from c to d.
        QCOMPARE(list.item(i).cells.at(0).key, QString("PROBLEM%1").arg(i));
        QCOMPARE(list.item(i).icon, 1);
    }
    const QStringList all = keys(list);
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 4);

    // The last row chosen; shrinking removes rows from the end only.
    list.selectPosition(4);
    // Rows d, c, b, a become c, a: positions 1 and 2 are rewritten, 3 and 4 are removed in one
    // step. The chosen row 4 is among those removed, which is the case the selection check needs.
    db.exec("DELETE FROM TBL_PROBLEMS WHERE ID IN (?, ?)", {d, b});
    // Drops the insertion counted above. The removal spy needs no clearing, because it was just
    // shown to be empty.
    inserts.clear();
    RefreshTaskList(list);
    QCOMPARE(keys(list), (QStringList{QString("ID%1").arg(c), QString("ID%1").arg(a)}));
    QCOMPARE(removes.size(), 1);
    QCOMPARE(inserts.size(), 0);
    QVERIFY(list.selectedPosition() >= 1); // a row stays chosen

    // The empty result must take away the last rows too.
    db.exec("DELETE FROM TBL_PROBLEMS");
    RefreshTaskList(list);
    QCOMPARE(list.count(), 0);
}

void TestTaskList::rowsGrownBackAfterACutAreTheNewTasks()
{
    // The rows a refresh cuts are written over by the rows a later one
    // appends: those must show their own tasks whole, whatever the cut rows
    // held, the same texts included.
    TempDatabase db;
    db.connect();
    iShowTime = 2;
    iShowNew = 3;
    const qint64 kept = db.addTask("2006-02-12 10:00:00", "остаётся");
    // Three kinds of content to leave behind: a text with line breaks, a very long one, and one
    // that will return in a different task.
    const QList<qint64> cut = {db.addTask("2006-02-11 10:00:00", "раз\r\nдва"),
                               db.addTask("2006-02-08 10:00:00", QString(3000, QChar(u'ж'))),
                               db.addTask("2006-02-07 10:00:00", "тот же текст")};
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    RefreshTaskList(list);
    QCOMPARE(list.count(), 4);
    db.exec("DELETE FROM TBL_PROBLEMS WHERE ID <> ?", {kept});
    RefreshTaskList(list);
    QCOMPARE(list.count(), 1);

    // The same text as a cut task, but with another moment, state and ID, so anything kept because
    // the text matches would show up in the other fields.
    const qint64 sameText = db.addTask("2006-02-03 09:00:00", "тот же текст", 1);
    const qint64 shorter = db.addTask("2006-02-11 11:00:00", "кратко");
    const qint64 longer = db.addTask("2006-02-01 00:00:00", QString(5000, QChar(u'ы')), 1);
    QSignalSpy inserts(list.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(list.rows(), &QAbstractItemModel::dataChanged);
    RefreshTaskList(list);
    // Three rows are appended under a single signal.
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(changes.size(), 0); // the first row is as it was
    const QString many(5000, QChar(u'ы'));
    // The new rows come in order of moment, not of insertion. The last one falls on midnight and
    // so shows no time. Its %2 appears twice, and one arg(many) fills both places, the cell text
    // and the cell tag.
    QCOMPARE(shown(list), (QStringList{
                              QString("ID%1|12.02.2006 10:00:00|0|b|PROBLEM1|остаётся|остаётся").arg(kept),
                              QString("ID%1|11.02.2006 11:00:00|0|b|PROBLEM2|кратко|кратко").arg(shorter),
                              QString("ID%1|03.02.2006 9:00:00|1|-|PROBLEM3|тот же текст|тот же текст").arg(sameText),
                              QString("ID%1|01.02.2006|1|-|PROBLEM4|%2|%2").arg(longer).arg(many),
                          }));
    QCOMPARE(TaskRowMoment(list.item(3)), QDateTime(QDate(2006, 2, 3), QTime(9, 0), Qt::UTC));
}

void TestTaskList::nullAndMultiLineTexts()
{
    TempDatabase db;
    db.connect();
    // An invalid QVariant stores NULL as the text.
    db.addTask("2006-02-10 08:00:00", QVariant());
    db.addTask("2006-02-10 07:00:00", "раз\r\nдва\r\nтри");
    db.addTask("2006-02-10 06:00:00", "кавычки ' \" и\nодинокий перевод");
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    RefreshTaskList(list);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.item(1).cells.at(0).text, QString());
    QCOMPARE(list.item(1).cells.at(0).tag.toString(), QString());
    QCOMPARE(list.item(1).text, QString("10.02.2006 8:00:00")); // the rest of the row as for any task
    // Model row 0, column 1 is the same cell as item(1).cells.at(0), read the way the view reads
    // it when drawing. QString() compares equal to an empty string, so null and empty are not told
    // apart here.
    QCOMPARE(list.rows()->data(list.rows()->index(0, 1)).toString(), QString());
    // Each CR LF pair becomes one space in the shown text, while the tag keeps the text as stored,
    // breaks included.
    QCOMPARE(list.item(2).cells.at(0).text, QString("раз два три"));
    QCOMPARE(list.item(2).cells.at(0).tag.toString(), QString("раз\r\nдва\r\nтри"));
    // Only the pair is replaced: a lone line feed stays as it is, and so do both kinds of quotes.
    QCOMPARE(list.item(3).cells.at(0).text, QString("кавычки ' \" и\nодинокий перевод"));
}

void TestTaskList::keysOfIdsOfEveryLength()
{
    // IDs that a foreign program may have written: the key spells them all.
    TempDatabase db;
    db.connect();
    // The first ID is 2^53 + 1, which a double can't hold: passing through one would turn it into
    // 9007199254740992. The others cover a single digit, a minus sign and a usual length.
    const QList<qint64> ids{9007199254740993LL, 7, -5, 1234567890};
    for (int i = 0; i < ids.size(); ++i) {
        // Inserted directly so that the test can choose the ID. The hours run 09, 08, 07, 06 as i
        // grows, which makes the descending order of moments equal to the order of ids.
        db.exec("INSERT INTO TBL_PROBLEMS (ID, DATA_ACT, PROBLEM) VALUES (?, ?, 'x')",
                {ids.at(i), QString("2006-02-10 0%1:00:00").arg(9 - i)});
    }
    TaskListView list(taskColumns());
    RefreshTaskList(list);
    QCOMPARE(keys(list), (QStringList{"ID9007199254740993", "ID7", "ID-5", "ID1234567890"}));
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(list.item(i + 1).id, ids.at(i));
        QCOMPARE(list.item(i + 1).cells.at(0).key, QString("PROBLEM%1").arg(i + 1));
    }
}

void TestTaskList::momentsAreShownAsStoredAcrossRefills()
{
    // The list keeps each moment as a number and makes its text when a row
    // is read or drawn: the texts of every era, the time left out at midnight.
    TempDatabase db;
    db.connect();
    // Listed latest first, so stored, texts and ids all match the list by position minus one. The
    // values lie on both sides of 1970 and include its first second, which must show as an
    // ordinary date.
    const QStringList stored{"9999-12-31 23:59:59", "2024-02-29 12:00:00", "1970-01-01 00:00:00",
                             "1969-12-31 23:59:59", "1969-12-31 00:00:00", "0001-01-01 00:00:01"};
    const QStringList texts{"31.12.9999 23:59:59", "29.02.2024 12:00:00", "01.01.1970",
                            "31.12.1969 23:59:59", "31.12.1969",          "01.01.0001 0:00:01"};
    QList<qint64> ids;
    for (const QString& moment : stored) {
        ids << db.addTask(moment, "x");
    }
    iShowTime = 2;
    iShowNew = 3;
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Called after each refill with unchanged data. A failing QCOMPARE inside a lambda leaves only
    // the lambda: the failure is recorded, but the test function goes on.
    const auto check = [&] {
        QCOMPARE(list.count(), int(texts.size()));
        for (int i = 1; i <= list.count(); ++i) {
            const QString& text = texts.at(i - 1);
            // The same text is asked for in three ways: from the row, from the model by position,
            // and from the model by index as a view does it.
            QCOMPARE(list.item(i).text, text);
            QCOMPARE(list.rows()->itemText(i), text);
            QCOMPARE(list.rows()->data(list.rows()->index(i - 1, 0)).toString(), text);
            QDate date;
            QTime time;
            QVERIFY(ParseStoredDateTime(stored.at(i - 1), date, time));
            QCOMPARE(TaskRowMoment(list.item(i)), QDateTime(date, time, Qt::UTC));
            QCOMPARE(list.item(i).key, QString("ID%1").arg(ids.at(i - 1)));
        }
    };
    RefreshTaskList(list);
    check();
    QSignalSpy changed(list.rows(), &QAbstractItemModel::dataChanged);
    RefreshTaskList(list);
    check();
    // A refill with identical data must stay silent, otherwise each refresh would make the view
    // redraw rows that did not change.
    QCOMPARE(changed.size(), 0);
    // One task a second later: only its row changes, and its text with it.
    db.exec("UPDATE TBL_PROBLEMS SET DATA_ACT = '2024-02-29 12:00:01' WHERE ID = ?", {ids.at(1)});
    RefreshTaskList(list);
    QCOMPARE(changed.size(), 1);
    // Arguments 0 and 1 of dataChanged are the top left and bottom right indexes. Both on model
    // row 1 means that position 2 alone was reported.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(list.item(2).text, QString("29.02.2024 12:00:01"));
}

// When the query itself fails, the rows stay visible but lose their link to tasks, so nothing can
// act on data that could not be confirmed.
void TestTaskList::failingStatementKeepsTheListUnderTemporaryKeys()
{
    TempDatabase db;
    db.connect();
    const qint64 first = db.addTask("2006-02-10 08:00:00", "первая");
    db.addTask("2006-02-09 08:00:00", "вторая");
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    RefreshTaskList(list);
    QCOMPARE(list.count(), 2);

    // Renaming the table away makes the next query fail, and renaming it back later restores the
    // same rows and IDs.
    db.exec("ALTER TABLE TBL_PROBLEMS RENAME TO TBL_GONE");
    // Must be set up before the refresh, because the error box is modal and RefreshTaskList does
    // not return until it is answered.
    ModalAnswer report = answerNextModal(Qt::Key_Enter);
    RefreshTaskList(list);
    QVERIFY(report.wasShown());
    QCOMPARE(report.title(), QString("Ошибка"));
    QCOMPARE(report.icon(), QMessageBox::Critical);
    QVERIFY2(report.text().contains("TBL_PROBLEMS"), qPrintable(report.text()));
    // Temporary keys are numbered by position, so they stay distinct.
    QCOMPARE(keys(list), (QStringList{"TEMPID1", "TEMPID2"}));
    QCOMPARE(list.item(1).cells.at(0).text, QString("первая")); // old texts until the next refresh
    QCOMPARE(list.item(1).id, 0);                               // and no task to act on
    QCOMPARE(list.item(2).id, 0);
    QVERIFY(list.updatesEnabled() && list.viewport()->updatesEnabled()); // the rows are drawn again

    db.exec("ALTER TABLE TBL_GONE RENAME TO TBL_PROBLEMS");
    RefreshTaskList(list);
    // The next successful refresh puts the real keys back over the temporary ones in the same
    // rows.
    QCOMPARE(list.item(1).key, QString("ID%1").arg(first));
}

// The query succeeds here and the failure comes from one of its rows, so the list ends as a
// mixture: new tasks above the bad row, old texts from there down.
void TestTaskList::failureMidWalkKeepsWhatTheWalkReached()
{
    TempDatabase db;
    db.connect();
    // The new tasks lie after the pinned day, so the current mode would leave them out.
    iShowTime = 2;
    for (int day = 1; day <= 5; ++day) {
        // The day is padded to two digits, 01 to 05. Latest first, the list then runs from старая
        // 5 down to старая 1, which puts старая 3 at position 3.
        db.addTask(QString("2006-01-%1 10:00:00").arg(day, 2, 10, QChar('0')), QString("старая %1").arg(day));
    }
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    RefreshTaskList(list);
    QCOMPARE(list.count(), 5);

    // Two new tasks on top, then one whose moment no reader can use (written
    // past the table's check, as a foreign program might).
    const qint64 newer = db.addTask("2006-03-02 10:00:00", "новая");
    const qint64 next = db.addTask("2006-03-01 10:00:00", "новая 2");
    db.exec("PRAGMA ignore_check_constraints = ON");
    // 30 February passes as text but is no date. It sorts below 2006-03-01 and above all of
    // January, so the walk reads exactly two good rows before reaching it.
    db.exec("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES ('2006-02-30 10:00:00', 'битая')");
    db.exec("PRAGMA ignore_check_constraints = OFF");

    ModalAnswer report = answerNextModal(Qt::Key_Enter);
    RefreshTaskList(list);
    QVERIFY(report.wasShown());
    QVERIFY2(report.text().contains("2006-02-30 10:00:00"), qPrintable(report.text()));
    // The table now holds eight tasks, but the walk stopped at the third, so the list neither grew
    // nor shrank.
    QCOMPARE(list.count(), 5);
    QCOMPARE(list.item(1).key, QString("ID%1").arg(newer));
    QCOMPARE(list.item(2).key, QString("ID%1").arg(next));
    QCOMPARE(list.item(2).cells.at(0).text, QString("новая 2"));
    QCOMPARE(list.item(2).id, next);
    // The row where the walk failed and those after it get temporary keys and ID 0, even though
    // the old tasks are still in the table.
    for (int j = 3; j <= 5; ++j) {
        QCOMPARE(list.item(j).key, QString("TEMPID%1").arg(j));
        QCOMPARE(list.item(j).id, 0);
    }
    QCOMPARE(list.item(3).cells.at(0).text, QString("старая 3"));        // its text of the last refresh
    QVERIFY(list.updatesEnabled() && list.viewport()->updatesEnabled()); // the rows are drawn again
}

void TestTaskList::refreshWritesItsProgressToTheStatus_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("refreshed") << false;
    QTest::newRow("failed") << true;
}

// The status callback is checked on both outcomes: the same two writes are expected whether or not
// the refresh succeeds.
void TestTaskList::refreshWritesItsProgressToTheStatus()
{
    QFETCH(bool, fails);
    TempDatabase db;
    db.connect();
    db.addTask("2006-02-10 08:00:00", "одна");
    if (fails) {
        db.exec("ALTER TABLE TBL_PROBLEMS RENAME TO TBL_GONE");
    }
    TaskListView list(taskColumns());
    QStringList written;
    QStringList whileReported;
    // Runs while the error box is open, inside the RefreshTaskList call, so the copy holds only
    // what had been written by then.
    ModalAnswer report = answerNextModal([&](QWidget* modal) {
        whileReported = written;
        QTest::keyClick(modal, Qt::Key_Enter);
    });
    RefreshTaskList(list, [&written](const QString& text) { written << text; });
    // On the successful run no box appears, so the wait for one is ended here before the result is
    // read.
    report.stop();
    QCOMPARE(report.wasShown(), fails);
    QCOMPARE(written, (QStringList{"Обновляю информацию...", ""}));
    if (fails) {
        QCOMPARE(whileReported, QStringList{"Обновляю информацию..."}); // emptied after the report
    }
    // The failing run starts with an empty list and has no earlier rows to keep, hence 0.
    QCOMPARE(list.count(), fails ? 0 : 1);
}

// With two rows the valid positions are 1 and 2. Zero, a negative number and count + 1 must give
// false.
void TestTaskList::listItemExistsBounds()
{
    TempDatabase db;
    db.connect();
    db.addTask("2006-02-10 08:00:00", "одна");
    db.addTask("2006-02-10 07:00:00", "две");
    TaskListView list(taskColumns());
    const QAbstractItemModelTester tester(list.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    RefreshTaskList(list);
    QVERIFY(!ListItemExists(list, 0));
    QVERIFY(ListItemExists(list, 1));
    QVERIFY(ListItemExists(list, 2));
    QVERIFY(!ListItemExists(list, 3));
    QVERIFY(!ListItemExists(list, -1));
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTaskList)
#include "TestTaskList.moc"
