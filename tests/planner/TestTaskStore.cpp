// The task store, without a GUI: the task query under the two filter modes
// and its bound date, the order, the values written and read back exactly,
// the switch by ID, and values that cannot be read.
#include "SqlError.h"
#include "TaskStore.h"
#include "TempDatabase.h"

#include <QTest>

namespace {

// Copies each task inside the callback, so order and values can be compared once the walk has
// ended. If the walk throws, the tasks gathered so far go with the local list; the test of
// unreadable values needs them and therefore calls forEachTask itself.
QList<Task> tasksOf(int showTime, int showNew, const QDate& today)
{
    QList<Task> tasks;
    TaskStore::forEachTask(showTime, showNew, today, [&tasks](const Task& task) { tasks << task; });
    return tasks;
}

// Keeps the order of the tasks, so one comparison checks which tasks were picked, how they are
// sorted and that none comes twice.
QList<qint64> idsOf(const QList<Task>& tasks)
{
    QList<qint64> ids;
    for (const Task& task : tasks) {
        ids << task.id;
    }
    return ids;
}

// The expected bound of 2006-02-11 and the stored moments in the tests hang on this day; moving it
// means moving them too.
const QDate kToday(2006, 2, 10);

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name with _data, so the two names
// must change together. The tests that read or write tasks build a TempDatabase of their own and
// connect it before the first store call, as those calls take no database argument. So no rows
// pass from one test or data row to the next.
class TestTaskStore : public QObject
{
    Q_OBJECT
private slots:
    void queryPiecesAndBoundDate_data();
    void queryPiecesAndBoundDate();
    void currentModeEndsAtTheComingMidnight_data();
    void currentModeEndsAtTheComingMidnight();
    void latestFirstWithEveryValueRead();
    void nullTextReadsAsEmpty();
    void textsAreStoredAsGiven_data();
    void textsAreStoredAsGiven();
    void switchGoesBothWaysForItsTaskOnly();
    void doneFilterTakesEveryStateButZero_data();
    void doneFilterTakesEveryStateButZero();
    void changeOfAVanishedTaskIsReported_data();
    void changeOfAVanishedTaskIsReported();
    void unreadableValuesFailAfterTheRowsBefore_data();
    void unreadableValuesFailAfterTheRowsBefore();
    void listedWalkReadsTheFirstPartOfLongRows_data();
    void listedWalkReadsTheFirstPartOfLongRows();
    void dueScanTakesThePendingTasksOfItsRange_data();
    void dueScanTakesThePendingTasksOfItsRange();
    void dueScanIsOneLookUpTheIndex();
    void overdueTasksCountAllAndGiveTheLatest();
};

// Date mode 1 adds the date condition and one bound value. State mode 1 adds the pending
// condition, 2 the done condition, and other values add nothing. Each piece ends in "AND ", so any
// choice of them, even none, is closed correctly by the 1=1 of the tail.
void TestTaskStore::queryPiecesAndBoundDate_data()
{
    QTest::addColumn<int>("showTime");
    QTest::addColumn<int>("showNew");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("values");
    const QString head = "SELECT * FROM TBL_PROBLEMS WHERE 1=1 AND ";
    const QString date = "TBL_PROBLEMS.DATA_ACT < ? AND ";
    const QString pending = "TBL_PROBLEMS.VYPOLNEN = 0 AND ";
    const QString done = "TBL_PROBLEMS.VYPOLNEN <> 0 AND ";
    // The tail starts with a space and the piece before it ends with one, so two spaces stand
    // before 1=1. The statement is compared character by character, so both count.
    const QString tail = " 1=1 ORDER BY TBL_PROBLEMS.DATA_ACT DESC";
    // The bound is the day after kToday because the condition is a strict "less than". As text,
    // "2006-02-10 23:59:59" sorts before "2006-02-11", while "2006-02-11 00:00:00" sorts after it,
    // being the same text with more behind it.
    const QStringList tomorrow{"2006-02-11"};
    QTest::newRow("current, pending") << 1 << 1 << head + date + pending + tail << tomorrow;
    QTest::newRow("current, done") << 1 << 2 << head + date + done + tail << tomorrow;
    QTest::newRow("current, both") << 1 << 3 << head + date + tail << tomorrow;
    QTest::newRow("all, pending") << 2 << 1 << head + pending + tail << QStringList();
    QTest::newRow("all, done") << 2 << 2 << head + done + tail << QStringList();
    QTest::newRow("all, both") << 2 << 3
                               << "SELECT * FROM TBL_PROBLEMS WHERE 1=1 AND  1=1 ORDER BY TBL_PROBLEMS.DATA_ACT DESC"
                               << QStringList();
    // Modes outside the known ones widen the query instead of failing: date modes 0, 3 and -1 act
    // as all dates, state modes 0 and 4 as both states. With no date condition there must be no
    // bound value either, or values and placeholders would no longer match in number.
    QTest::newRow("date mode 0") << 0 << 1 << head + pending + tail << QStringList();
    QTest::newRow("date mode 3") << 3 << 2 << head + done + tail << QStringList();
    QTest::newRow("state mode 0") << 1 << 0 << head + date + tail << tomorrow;
    QTest::newRow("state mode 4, date mode -1") << -1 << 4 << head + tail << QStringList();
}

void TestTaskStore::queryPiecesAndBoundDate()
{
    QFETCH(int, showTime);
    QFETCH(int, showNew);
    QFETCH(QString, sql);
    QFETCH(QStringList, values);
    QCOMPARE(TaskQueryText(showTime, showNew), sql);
    QStringList bound;
    // TaskQueryValues gets the date mode but not the state mode, since the state conditions carry
    // their 0 in the text. The values are compared as strings, so a QDate and its ISO text would
    // both pass here.
    for (const QVariant& value : TaskQueryValues(showTime, kToday)) {
        bound << value.toString();
    }
    QCOMPARE(bound, values);
}

// The rows stand on both sides of a midnight, also where the next day needs a carry: into a new
// year, and around 29 February in the leap year 2008. For today 2008-02-28 the bound must be
// 2008-02-29, not 2008-03-01, or the task of the 29th would be listed a day early. The 1999 row
// shows that there is no lower bound.
void TestTaskStore::currentModeEndsAtTheComingMidnight_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("listed");
    QTest::newRow("today 23:59:59") << kToday << "2006-02-10 23:59:59" << true;
    QTest::newRow("tomorrow 00:00:00") << kToday << "2006-02-11 00:00:00" << false;
    QTest::newRow("today 00:00:00") << kToday << "2006-02-10 00:00:00" << true;
    QTest::newRow("long overdue") << kToday << "1999-12-31 08:00:00" << true;
    QTest::newRow("next year") << kToday << "2007-02-10 08:00:00" << false;
    QTest::newRow("31 December, last second") << QDate(2006, 12, 31) << "2006-12-31 23:59:59" << true;
    QTest::newRow("31 December sees no 1 January") << QDate(2006, 12, 31) << "2007-01-01 00:00:00" << false;
    QTest::newRow("28 February sees no 29th") << QDate(2008, 2, 28) << "2008-02-29 00:00:00" << false;
    QTest::newRow("29 February, last second") << QDate(2008, 2, 29) << "2008-02-29 23:59:59" << true;
    QTest::newRow("29 February sees no 1 March") << QDate(2008, 2, 29) << "2008-03-01 00:00:00" << false;
}

void TestTaskStore::currentModeEndsAtTheComingMidnight()
{
    QFETCH(QDate, today);
    QFETCH(QString, stored);
    QFETCH(bool, listed);
    TempDatabase db;
    db.connect();
    const qint64 id = db.addTask(stored, "задача");
    // State mode 3 sets no condition on VYPOLNEN, so the date alone decides whether the task is
    // listed.
    QCOMPARE(idsOf(tasksOf(1, 3, today)), listed ? QList<qint64>{id} : QList<qint64>{});
    QCOMPARE(idsOf(tasksOf(2, 3, today)), QList<qint64>{id}); // all dates: listed whatever its date
}

void TestTaskStore::latestFirstWithEveryValueRead()
{
    TempDatabase db;
    db.connect();
    // The tasks are added out of date order: the expected list takes the first, fourth, second and
    // third of them, so neither the order of adding nor its reverse can pass for a sort by date.
    const qint64 march = db.addTask("2006-03-01 00:00:00", "в марте", 1);
    const qint64 morning = db.addTask("2006-02-10 09:05:07", "утром");
    const qint64 january = db.addTask("2006-01-31 23:59:59", "в январе");
    const qint64 evening = db.addTask("2006-02-10 21:00:00", "вечером", 1);
    const QList<Task> tasks = tasksOf(2, 3, kToday);
    // The extra parentheses keep the commas of the braced list from splitting it into several
    // macro arguments. A list of one element does without them.
    QCOMPARE(idsOf(tasks), (QList<qint64>{march, evening, morning, january}));
    QCOMPARE(tasks.at(0).date, QDate(2006, 3, 1));
    // QTime(0, 0, 0) is a valid midnight and not equal to a null QTime, so a reader that dropped a
    // time of all zeros would fail here.
    QCOMPARE(tasks.at(0).time, QTime(0, 0, 0));
    QCOMPARE(tasks.at(0).problem, QString("в марте"));
    QCOMPARE(tasks.at(0).vypolnen, 1);
    QCOMPARE(tasks.at(2).date, QDate(2006, 2, 10));
    QCOMPARE(tasks.at(2).time, QTime(9, 5, 7));
    QCOMPARE(tasks.at(2).problem, QString("утром"));
    QCOMPARE(tasks.at(2).vypolnen, 0);

    // The state filters pick by VYPOLNEN.
    QCOMPARE(idsOf(tasksOf(2, 1, kToday)), (QList<qint64>{morning, january}));
    QCOMPARE(idsOf(tasksOf(2, 2, kToday)), (QList<qint64>{march, evening}));
    // Under the current mode the March task falls away. It is done, so the pending list stays the
    // same as under all dates, and the done list shrinks to the evening task.
    QCOMPARE(idsOf(tasksOf(1, 1, kToday)), (QList<qint64>{morning, january}));
    QCOMPARE(idsOf(tasksOf(1, 2, kToday)), QList<qint64>{evening});
}

void TestTaskStore::nullTextReadsAsEmpty()
{
    TempDatabase db;
    db.connect();
    // A default QVariant is stored as SQL NULL. The check below uses isEmpty(), which holds for a
    // null and for an empty QString alike, so it does not settle which of the two the reader
    // gives.
    db.addTask("2006-02-10 08:00:00", QVariant());
    const QList<Task> tasks = tasksOf(2, 3, kToday);
    QCOMPARE(tasks.size(), 1);
    QVERIFY(tasks.at(0).problem.isEmpty());
}

// These texts would come back changed, or break the statement, if they were spliced into the SQL,
// searched for placeholders, trimmed, or had their line breaks unified.
void TestTaskStore::textsAreStoredAsGiven_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << "O'Брайену: \"срочно\", «Ивановым»";
    QTest::newRow("statement-like") << "'); DELETE FROM TBL_PROBLEMS; --";
    QTest::newRow("placeholders") << "? и ?1 и :имя";
    QTest::newRow("line breaks kept") << "раз\r\nдва\r\n";
    QTest::newRow("lone breaks kept") << "раз\nдва\rтри";
    QTest::newRow("one space") << " ";
    // The repeated piece has 7 characters, and 5715 * 7 = 40,005 is the first multiple to reach
    // 40,000; left() cuts the rest.
    QTest::newRow("40,000 characters") << QString("Задача ").repeated(5715).left(40000);
}

void TestTaskStore::textsAreStoredAsGiven()
{
    QFETCH(QString, text);
    TempDatabase db;
    db.connect();
    // A second task that must stay untouched: an update without a working condition on the ID
    // would show in it. It is dated before the new task, so the new one comes first in the walk
    // and can be read at index 0 below.
    const qint64 neighbour = db.addTask("2006-01-01 10:00:00", "соседка");

    const qint64 id = TaskStore::insertTask(QDate(2006, 2, 10), QTime(8, 30, 15), text);
    QVERIFY(id > 0);
    QVERIFY(id != neighbour);
    // The columns are read with plain SQL as well as through the store, so a conversion wrong in
    // the same way on writing and on reading cannot cancel itself out.
    QCOMPARE(db.value("SELECT DATA_ACT FROM TBL_PROBLEMS WHERE ID = ?", {id}).toString(),
             QString("2006-02-10 08:30:15"));
    QCOMPARE(db.value("SELECT PROBLEM FROM TBL_PROBLEMS WHERE ID = ?", {id}).toString(), text);
    QCOMPARE(db.value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {id}).toInt(), 0); // pending
    QCOMPARE(tasksOf(2, 3, kToday).at(0).problem, text);

    // An update writes its task only, and the same text back exactly.
    TaskStore::updateTask(id, QDate(2007, 12, 31), QTime(23, 59, 59), text + text);
    // The expected strings show the form of rows(): one string for each row, its columns joined by
    // "|". Listing the whole table by ID checks at once that no task was added, that the neighbour
    // kept its values and that the edited task is still pending.
    QCOMPARE(
        db.rows("SELECT ID, DATA_ACT, VYPOLNEN FROM TBL_PROBLEMS ORDER BY ID"),
        (QStringList{QString("%1|2006-01-01 10:00:00|0").arg(neighbour), QString("%1|2007-12-31 23:59:59|0").arg(id)}));
    QCOMPARE(db.value("SELECT PROBLEM FROM TBL_PROBLEMS WHERE ID = ?", {id}).toString(), text + text);
    QCOMPARE(db.value("SELECT PROBLEM FROM TBL_PROBLEMS WHERE ID = ?", {neighbour}).toString(), QString("соседка"));
}

void TestTaskStore::switchGoesBothWaysForItsTaskOnly()
{
    TempDatabase db;
    db.connect();
    const qint64 a = db.addTask("2006-02-10 08:00:00", "a", 0);
    const qint64 b = db.addTask("2006-02-10 09:00:00", "b", 0);
    const qint64 c = db.addTask("2006-02-10 10:00:00", "c", 1);
    // The states of all three tasks are read after each step, so a switch that also reached a
    // neighbour would be seen, not only one that missed its own task.
    const auto states = [&db] { return db.rows("SELECT ID, VYPOLNEN FROM TBL_PROBLEMS ORDER BY ID"); };
    const auto row = [](qint64 id, int state) { return QString("%1|%2").arg(id).arg(state); };

    TaskStore::markDone(b);
    QCOMPARE(states(), (QStringList{row(a, 0), row(b, 1), row(c, 1)}));
    TaskStore::markPending(c);
    QCOMPARE(states(), (QStringList{row(a, 0), row(b, 1), row(c, 0)}));
    TaskStore::markPending(b);
    QCOMPARE(states(), (QStringList{row(a, 0), row(b, 0), row(c, 0)}));
    TaskStore::markDone(a);
    // The second call must neither fail nor turn the state round: a switch that toggled would
    // bring the task back to 0.
    TaskStore::markDone(a); // done stays done
    QCOMPARE(states(), (QStringList{row(a, 1), row(b, 0), row(c, 0)}));
}

void TestTaskStore::doneFilterTakesEveryStateButZero_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("done");
    QTest::newRow("0, pending") << 0 << false;
    QTest::newRow("1, done as the programs write it") << 1 << true;
    QTest::newRow("-1, the yes of other tools") << -1 << true;
    QTest::newRow("2") << 2 << true;
}

void TestTaskStore::doneFilterTakesEveryStateButZero()
{
    QFETCH(int, stored);
    QFETCH(bool, done);
    TempDatabase db;
    db.connect();
    const qint64 id = db.addTask("2006-02-10 08:00:00", "задача", stored);
    // The task is dated on kToday, so both date modes cover it and only the state decides. The two
    // filters complete each other: a stored -1 appears under done and not under pending, a stored
    // 0 the other way round.
    for (int showTime : {1, 2}) {
        QCOMPARE(idsOf(tasksOf(showTime, 2, kToday)), done ? QList<qint64>{id} : QList<qint64>{});
        QCOMPARE(idsOf(tasksOf(showTime, 1, kToday)), done ? QList<qint64>{} : QList<qint64>{id});
    }
    // Switching a task read as done back writes the plain 0.
    if (done) {
        // A stored -1 or 2 must become exactly 0, since the pending filter asks for = 0 and would
        // miss any other value.
        TaskStore::markPending(id);
        QCOMPARE(db.value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {id}).toInt(), 0);
    }
}

void TestTaskStore::changeOfAVanishedTaskIsReported_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("edit") << "edit";
    QTest::newRow("mark done") << "done";
    QTest::newRow("mark pending") << "pending";
    QTest::newRow("read to edit") << "read";
}

// The task is deleted with plain SQL, so the store is left holding an ID that no longer matches a
// row. The four calls must then throw instead of quietly doing nothing.
void TestTaskStore::changeOfAVanishedTaskIsReported()
{
    QFETCH(QString, change);
    TempDatabase db;
    db.connect();
    const qint64 kept = db.addTask("2006-02-10 08:00:00", "остаётся", 0);
    const qint64 gone = db.addTask("2006-02-10 09:00:00", "удалят", 0);
    db.exec("DELETE FROM TBL_PROBLEMS WHERE ID = ?", {gone}); // another program
    // Taken after the deletion, so it holds the kept task alone. The comparison after the failed
    // call shows both that this task was not touched and that the deleted one was not written
    // anew.
    const QStringList before = db.rows("SELECT * FROM TBL_PROBLEMS");
    // The error is copied out of the handler and checked after it, so a call that throws nothing
    // fails at QVERIFY(failure) instead of passing unnoticed.
    std::optional<SqlError> failure;
    try {
        if (change == "edit") {
            TaskStore::updateTask(gone, QDate(2007, 1, 1), QTime(10, 0), "новый текст");
        } else if (change == "read") {
            TaskStore::storedTask(gone);
        } else if (change == "done") {
            TaskStore::markDone(gone);
        } else {
            TaskStore::markPending(gone);
        }
    } catch (const SqlError& error) {
        failure = error;
    }
    QVERIFY(failure);
    QCOMPARE(failure->number, 12);
    // A read changes nothing, so there is nothing it could not save.
    QCOMPARE(failure->description, QString("Задача не найдена в базе данных: её удалила другая программа.") +
                                       (change == "read" ? "" : " Изменения не сохранены."));
    QCOMPARE(db.rows("SELECT * FROM TBL_PROBLEMS"), before);
    // A change of a task that is there still goes through, also when it sets
    // what is already stored.
    TaskStore::markPending(kept);
    // These are the very values the task was added with. The time without seconds must be stored
    // as 08:00:00 again for the row to match the snapshot.
    TaskStore::updateTask(kept, QDate(2006, 2, 10), QTime(8, 0), "остаётся");
    QCOMPARE(db.rows("SELECT * FROM TBL_PROBLEMS"), before);
}

void TestTaskStore::unreadableValuesFailAfterTheRowsBefore_data()
{
    QTest::addColumn<QStringList>("setup"); // statements run past the table's checks, as a foreign program might
    QTest::addColumn<int>("visited");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    // This row has to come first in a walk sorted latest first, so that there is a task before the
    // failure. The bad moments of February 2006 sort below it, and so does "10.02.2006 09:05:07",
    // because as text "1" comes before "2".
    const QString good = "INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES ('2006-03-01 10:00:00', 'первая')";
    QTest::newRow("DATA_ACT a day beyond its month")
        << QStringList{good, "INSERT INTO TBL_PROBLEMS (DATA_ACT) VALUES ('2006-02-30 10:00:00')"} << 1 << -1
        << "Значение «2006-02-30 10:00:00» в поле DATA_ACT не является датой и временем.";
    QTest::newRow("DATA_ACT written day first")
        << QStringList{good, "INSERT INTO TBL_PROBLEMS (DATA_ACT) VALUES ('10.02.2006 09:05:07')"} << 1 << -1
        << "Значение «10.02.2006 09:05:07» в поле DATA_ACT не является датой и временем.";
    QTest::newRow("DATA_ACT without seconds")
        << QStringList{good, "INSERT INTO TBL_PROBLEMS (DATA_ACT) VALUES ('2006-02-10 09:05')"} << 1 << -1
        << "Значение «2006-02-10 09:05» в поле DATA_ACT не является датой и временем.";
    QTest::newRow("VYPOLNEN not a number")
        << QStringList{good, "INSERT INTO TBL_PROBLEMS (DATA_ACT, VYPOLNEN) VALUES ('2006-02-01 10:00:00', 'да')"} << 1
        << -1 << "Значение «да» в поле VYPOLNEN не является числом.";
    // A SELECT * still runs after the rename, so the missing column has to be noticed in the
    // result. That happens before a task is handed out, hence 0 visited although the good row is
    // there.
    QTest::newRow("a column missing") << QStringList{good, "ALTER TABLE TBL_PROBLEMS RENAME COLUMN PROBLEM TO TEXT"}
                                      << 0 << -1 << "В таблице TBL_PROBLEMS нет нужных полей.";
    // Here the statement itself fails, and the number and text are those SQLite gives for it; the
    // rows above expect -1 and a message in the program's own words.
    QTest::newRow("no table") << QStringList{good, "ALTER TABLE TBL_PROBLEMS RENAME TO TBL_GONE"} << 0 << 1
                              << "no such table: TBL_PROBLEMS";
}

void TestTaskStore::unreadableValuesFailAfterTheRowsBefore()
{
    QFETCH(QStringList, setup);
    QFETCH(int, visited);
    QFETCH(int, number);
    QFETCH(QString, message);
    TempDatabase db;
    db.connect();
    // The setting belongs to the connection and has to come before the setup statements, or a
    // CHECK of the table could refuse the very values the test needs.
    db.exec("PRAGMA ignore_check_constraints = ON");
    for (const QString& sql : setup) {
        db.exec(sql);
    }
    QList<Task> tasks;
    std::optional<SqlError> failure;
    try {
        // The list lives outside the try block, so the tasks handed over before the exception are
        // still there to be counted.
        TaskStore::forEachTask(2, 3, kToday, [&tasks](const Task& task) { tasks << task; });
    } catch (const SqlError& error) {
        failure = error;
    }
    QVERIFY(failure);
    QCOMPARE(failure->number, number);
    QCOMPARE(failure->description, message);
    QCOMPARE(tasks.size(), visited);
    // With no visited task there is no element 0, and at() must not be called on an empty list.
    if (visited > 0) {
        QCOMPARE(tasks.at(0).problem, QString("первая"));
    }
}

void TestTaskStore::listedWalkReadsTheFirstPartOfLongRows_data()
{
    // Tasks latest first; "L" a text of over a row's limit, "s" a short one.
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("longText"); // repeated past the limit, after a lead of one byte
    QTest::newRow("none long") << "sss"
                               << "";
    QTest::newRow("first long") << "Lss"
                                << "задача ";
    QTest::newRow("middle long") << "sLs"
                                 << "задача ";
    QTest::newRow("last long") << "ssL"
                               << "задача ";
    QTest::newRow("only one, long") << "L"
                                    << "задача ";
    QTest::newRow("two long, apart") << "LsLs"
                                     << "задача ";
    QTest::newRow("two long, together") << "sLLs"
                                        << "задача ";
    // The part's end falls inside a character of four bytes, and of three.
    QTest::newRow("four-byte characters") << "sL"
                                          << "\U0001F600";
    // Each repeat has four bytes, one for the letter and three for the sign. After the lead byte
    // the signs take bytes 2 to 4, 6 to 8 and so on, counted from 0, so a cut at a multiple of
    // four leaves two of a sign's three bytes.
    QTest::newRow("three-byte characters") << "sL"
                                           << "a\u20AC";
}

void TestTaskStore::listedWalkReadsTheFirstPartOfLongRows()
{
    QFETCH(QString, kinds);
    QFETCH(QString, longText);
    TempDatabase db;
    db.connect();
    // Dividing and adding one makes the repeated part longer than the limit by itself, whatever
    // the remainder. With a limit of 100 bytes, for example, and the 13 bytes of "задача ", 100 /
    // 13 + 1 = 8 copies give 104 bytes.
    const QString wholeText =
        longText.isEmpty()
            ? QString()
            : QStringLiteral("x") + longText.repeated(TaskStore::kListedRowBytes / longText.toUtf8().size() + 1);
    QList<QString> texts;
    // Position i gets the day 20 - i, so 0 is 20 February and 1 is the 19th: the order of adding
    // is the order of the walk, and texts can later be compared index by index. Even positions are
    // pending and odd ones done. The number at the end of each text keeps the texts apart.
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const bool isLong = kinds.at(i) == u'L';
        texts << (isLong ? wholeText + QString::number(i) : QStringLiteral("задача %1").arg(i));
        // Latest first: the first kind gets the latest moment; a Null text among the short ones.
        db.addTask(QStringLiteral("2006-02-%1 08:00:00").arg(20 - i, 2, 10, QLatin1Char('0')),
                   !isLong && i == 2 ? QVariant() : QVariant(texts.last()), int(i % 2));
        // The expectation follows what was stored: a NULL reads back as an empty text.
        if (!isLong && i == 2) {
            texts.last() = QString();
        }
    }
    // All dates with both states, then pending only, then current with done only. The day given as
    // today is 1 March, so the current mode still covers every task of February. Where a filter
    // leaves nothing, as done does for a single task, both walks must be empty.
    for (const auto& [showTime, showNew] : {std::pair{2, 3}, std::pair{2, 1}, std::pair{1, 2}}) {
        // The whole walk: its texts are checked against the stored ones below.
        const QList<Task> whole = tasksOf(showTime, showNew, QDate(2006, 3, 1));
        QList<Task> listed;
        TaskStore::forEachListedTask(showTime, showNew, QDate(2006, 3, 1),
                                     [&listed](const Task& task) { listed << task; });
        // Equal ID lists also mean equal lengths, so the loops below may use one index for both
        // walks.
        QCOMPARE(idsOf(listed), idsOf(whole));
        // The same walk handing the stored bytes gives the same texts.
        QList<QByteArray> bytes;
        // The final true asks for the stored bytes in problemUtf8. They are turned into a
        // QByteArray inside the callback, so the list does not lean on a task after its callback
        // has returned.
        TaskStore::forEachListedTask(
            showTime, showNew, QDate(2006, 3, 1),
            [&bytes](const Task& task) { bytes << task.problemUtf8.toByteArray(); }, true);
        QCOMPARE(bytes.size(), listed.size());
        for (qsizetype i = 0; i < listed.size(); ++i) {
            QCOMPARE(QString::fromUtf8(bytes.at(i)), listed.at(i).problem);
        }
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const Task& task = listed.at(i);
            QCOMPARE(task.date, whole.at(i).date);
            QCOMPARE(task.time, whole.at(i).time);
            QCOMPARE(task.vypolnen, whole.at(i).vypolnen);
            QVERIFY(whole.at(i).problemWhole);
            const QString& stored = whole.at(i).problem;
            // The limit counts UTF-8 bytes, not characters: "задача" has 6 characters but 12
            // bytes.
            if (stored.toUtf8().size() > TaskStore::kListedRowBytes) {
                QVERIFY(!task.problemWhole);
                const QByteArray part = task.problem.toUtf8();
                QVERIFY(part.size() <= TaskStore::kListedPartBytes);
                // A UTF-8 character has at most four bytes, so dropping a broken one costs at most
                // three. With a limit of 100, for example, the part would have 97 to 100 bytes.
                QVERIFY(part.size() > TaskStore::kListedPartBytes - 4); // only a broken character's bytes are left out
                QVERIFY(stored.startsWith(task.problem));               // so no character is cut in two
                QVERIFY(!task.problem.contains(QChar::ReplacementCharacter));
            } else {
                QVERIFY(task.problemWhole);
                QCOMPARE(task.problem, stored);
            }
        }
    }
    // Every text as stored, and whole when read to be edited.
    const QList<Task> all = tasksOf(2, 3, QDate(2006, 3, 1));
    QCOMPARE(all.size(), texts.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        QCOMPARE(all.at(i).problem, texts.at(i));
        // The shortening belongs to the listed walk alone. An editor filled from a shortened text
        // would save it over the whole one, so storedTask must give the full text.
        QCOMPARE(TaskStore::storedTask(all.at(i).id).problem, texts.at(i));
    }
}

// The range leaves out its start and includes its end. The next moment is the first pending one
// after the end, on whatever day it falls, so it may exist even when the range itself is empty.
void TestTaskStore::dueScanTakesThePendingTasksOfItsRange_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("upTo");
    QTest::addColumn<QStringList>("due"); // the texts, in order
    QTest::addColumn<QString>("next");    // the next moment; empty for none
    QTest::newRow("after the first, up to the second")
        << "2006-02-10 09:00:00"
        << "2006-02-10 10:00:00" << QStringList{"в десять", "тоже в десять"} << "2006-02-10 10:00:01";
    QTest::newRow("at a moment is up to it")
        << "2006-02-10 09:59:59"
        << "2006-02-10 10:00:00" << QStringList{"в десять", "тоже в десять"} << "2006-02-10 10:00:01";
    QTest::newRow("after a moment is past it") << "2006-02-10 10:00:00"
                                               << "2006-02-10 10:00:00" << QStringList{} << "2006-02-10 10:00:01";
    QTest::newRow("nothing ahead") << "2006-02-10 10:00:00"
                                   << "2007-01-01 00:00:00" << QStringList{"секундой позже", "ночью"} << "";
    QTest::newRow("from long ago") << "1999-01-01 00:00:00"
                                   << "2006-02-10 08:00:00" << QStringList{"давно"} << "2006-02-10 10:00:00";
}

void TestTaskStore::dueScanTakesThePendingTasksOfItsRange()
{
    QFETCH(QString, after);
    QFETCH(QString, upTo);
    QFETCH(QStringList, due);
    QFETCH(QString, next);
    TempDatabase db;
    db.connect();
    // The tasks are added out of order, with done ones in between, marked by 1 and by -1. The done
    // task of 09:30 must be neither due nor next: from long ago up to 08:00 the next moment is
    // 10:00:00. The two pending tasks of 10:00:00 are expected in the order they were added.
    db.addTask("2006-02-10 10:00:01", "секундой позже");
    db.addTask("2006-02-10 10:00:00", "в десять");
    db.addTask("2006-02-10 10:00:00", "сделано в десять", 1);
    db.addTask("2006-02-10 10:00:00", "тоже в десять");
    db.addTask("2006-02-10 09:30:00", "сделано утром", -1);
    db.addTask("2006-02-11 03:00:00", "ночью");
    db.addTask("2005-12-31 23:00:00", "давно");
    db.addTask("2006-02-11 04:00:00", "сделано ночью", 1);
    const DueScan scan = TaskStore::scanDue(after, upTo);
    QStringList texts;
    for (const DueTask& task : scan.due) {
        texts << task.text;
    }
    QCOMPARE(texts, due);
    // nextDate is empty when nothing pending lies ahead, and only then does the text become empty;
    // nextTime is read only together with a date.
    QCOMPARE(scan.nextDate ? StoredDateTimeText(*scan.nextDate, scan.nextTime) : QString(), next);
}

void TestTaskStore::dueScanIsOneLookUpTheIndex()
{
    // The plan of the very statement: a search of the index of the pending
    // tasks by moment, and no sort of its own (which would read every
    // pending task before the first one comes).
    TempDatabase db;
    db.connect();
    const QString sql = QString::fromLatin1(TaskStore::kDueScanSql);
    const QStringList plan = db.rows("EXPLAIN QUERY PLAN " + sql, {"2006-02-10 00:00:00"});
    // With VYPOLNEN fixed by equality, the entries of the index are already sorted by DATA_ACT, so
    // the search can start after the given moment and read on in order. The test matches SQLite's
    // wording of the plan, including the name and the column order of the index.
    QVERIFY2(plan.join('\n').contains("USING INDEX IX_PROBLEMS_VYPOLNEN_DATA_ACT (VYPOLNEN=? AND DATA_ACT>?)"),
             qPrintable(plan.join('\n')));
    // TEMP B-TREE is how SQLite's plan names a sorting step of its own.
    QVERIFY2(!plan.join('\n').contains("TEMP B-TREE"), qPrintable(plan.join('\n')));

    // A file of version 1 that could not be upgraded has no such index: the
    // look finds the same tasks all the same.
    db.addTask("2006-02-10 10:00:00", "в десять");
    db.addTask("2006-02-10 10:00:00", "сделано", 1);
    db.addTask("2006-02-10 11:00:00", "в одиннадцать");
    db.exec("DROP INDEX IX_PROBLEMS_VYPOLNEN_DATA_ACT");
    // Up to 10:30 only the pending task of 10:00 is due; the one of 11:00 lies past the end and
    // gives the next time.
    const DueScan scan = TaskStore::scanDue("2006-02-10 09:00:00", "2006-02-10 10:30:00");
    QCOMPARE(scan.due.size(), 1);
    QCOMPARE(scan.due.at(0).text, QString("в десять"));
    QCOMPARE(scan.nextTime, QTime(11, 0));
}

void TestTaskStore::overdueTasksCountAllAndGiveTheLatest()
{
    TempDatabase db;
    db.connect();
    db.addTask("2006-02-10 10:00:01", "позже");
    db.addTask("2006-02-10 10:00:00", "в десять");
    db.addTask("2006-02-09 10:00:00", "вчера");
    db.addTask("2006-02-10 09:00:00", "сделано", 1);
    db.addTask("2006-02-08 10:00:00", "позавчера");
    db.addTask("2005-02-08 10:00:00", "давно");
    // The moment itself counts as overdue, so four pending tasks qualify; the one a second later
    // and the done one do not. The limit of 3 shortens the list but not the count, and the oldest
    // task is the one left out.
    const OverdueTasks overdue = TaskStore::overdueTasks("2006-02-10 10:00:00", 3);
    QCOMPARE(overdue.count, 4);
    QStringList texts;
    for (const DueTask& task : overdue.first) {
        texts << task.text;
    }
    QCOMPARE(texts, (QStringList{"в десять", "вчера", "позавчера"}));
    QCOMPARE(TaskStore::overdueTasks("2005-01-01 00:00:00", 3).count, 0);
}

// The class with Q_OBJECT is defined in this .cpp, so the generated moc file has to be included
// after it for the test to link and its slots to be found.
QTEST_GUILESS_MAIN(TestTaskStore)
#include "TestTaskStore.moc"
