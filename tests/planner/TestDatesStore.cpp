// The store of the dates to remember, without a GUI: the order by month and
// day, adding, changing and deleting by ID with the values stored exactly,
// and dates that cannot be read.
#include "DatesStore.h"
#include "SqlError.h"
#include "TempDatabase.h"

#include <QTest>

namespace {

// Gathers the dates in the order forEachDate hands them over and sorts nothing itself, so a
// comparison of the result also checks the store's own order. An SqlError passes straight through
// and the partly filled list is lost.
QList<DateToRemember> allDates()
{
    QList<DateToRemember> dates;
    DatesStore::forEachDate([&dates](const DateToRemember& date) { dates << date; });
    return dates;
}

// "ID|2000-03-08|name" for every date read.
QStringList shown(const QList<DateToRemember>& dates)
{
    QStringList rows;
    for (const DateToRemember& d : dates) {
        // The two-text arg call fills %2 and %3 in one pass, so a name that itself holds "%1" or
        // "%3" is shown as it is.
        rows << QString("%1|%2|%3").arg(d.id).arg(d.date.toString("yyyy-MM-dd"), d.fullName);
    }
    return rows;
}

} // namespace

// Qt Test runs a slot ending in _data first, then the test of the same name once per row. Each
// test creates its own TempDatabase, so it adds the rows it needs and compares IDs only with those
// it was given.
class TestDatesStore : public QObject
{
    Q_OBJECT
private slots:
    void listedByMonthAndDay();
    void namesAreStoredAsGiven_data();
    void namesAreStoredAsGiven();
    void deleteTakesItsDateOnly();
    void changeOfAVanishedDateIsReported_data();
    void changeOfAVanishedDateIsReported();
    void unreadableDatesFailAfterTheRowsBefore_data();
    void unreadableDatesFailAfterTheRowsBefore();
};

void TestDatesStore::listedByMonthAndDay()
{
    TempDatabase db;
    db.connect();
    // The rows go in as March, December, January, February, so neither the order of insertion nor
    // the order of IDs can pass for the order by month and day.
    const qint64 march = db.addDate("2000-03-08", "Женский день");
    const qint64 december = db.addDate("2000-12-31", "Новый год");
    const qint64 january = db.addDate("2000-01-05", QVariant());
    const qint64 leap = db.addDate("2000-02-29", "Високосный");
    QCOMPARE(shown(allDates()), (QStringList{
                                    QString("%1|2000-01-05|").arg(january),
                                    QString("%1|2000-02-29|Високосный").arg(leap),
                                    QString("%1|2000-03-08|Женский день").arg(march),
                                    QString("%1|2000-12-31|Новый год").arg(december),
                                }));
    QVERIFY(allDates().at(0).fullName.isEmpty()); // Null reads as the empty text
}

void TestDatesStore::namesAreStoredAsGiven_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << "Годовщина 'свадьбы' «Ивановых» \"и\" O'Брайенов";
    // Pasted into the SQL text, this name would close the literal and empty the table. The next
    // row would likewise be taken for parameters. Both survive only as bound values.
    QTest::newRow("statement-like") << "'); DELETE FROM TBL_DATES; --";
    QTest::newRow("placeholders") << "? и ?1 и :имя";
    QTest::newRow("line break kept") << "раз\r\nдва";
    // A store that trims names, or turns blank ones into Null, fails on this row.
    QTest::newRow("one space") << " ";
    // The repeated word is 8 characters with its space, so 5000 copies make 40,000.
    QTest::newRow("40,000 characters") << QString("Событие ").repeated(5000);
}

void TestDatesStore::namesAreStoredAsGiven()
{
    QFETCH(QString, name);
    TempDatabase db;
    db.connect();
    // The second row shows whether an insert or update touches more than its own. Dated 1 January,
    // it is also listed first, which is why the new date is read at index 1 below.
    const qint64 neighbour = db.addDate("2000-01-01", "Соседний");

    // 29 February is a valid QDate here because 2000 is a leap year.
    const qint64 id = DatesStore::insertDate(QDate(2000, 2, 29), name);
    QVERIFY(id > 0);
    QVERIFY(id != neighbour);
    QCOMPARE(db.rows("SELECT ID, DATES FROM TBL_DATES ORDER BY ID"),
             (QStringList{QString("%1|2000-01-01").arg(neighbour), QString("%1|2000-02-29").arg(id)}));
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_DATES WHERE ID = ?", {id}).toString(), name);
    QCOMPARE(allDates().at(1).fullName, name);

    // An update writes its date only, and the same text back exactly.
    DatesStore::updateDate(id, QDate(2000, 12, 25), name + name);
    QCOMPARE(db.rows("SELECT ID, DATES FROM TBL_DATES ORDER BY ID"),
             (QStringList{QString("%1|2000-01-01").arg(neighbour), QString("%1|2000-12-25").arg(id)}));
    // The doubled name differs from the inserted one, so an update that wrote the date but left
    // the text alone would be noticed.
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_DATES WHERE ID = ?", {id}).toString(), name + name);
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_DATES WHERE ID = ?", {neighbour}).toString(), QString("Соседний"));
}

void TestDatesStore::deleteTakesItsDateOnly()
{
    TempDatabase db;
    db.connect();
    // The first two rows share a date, so deleting by date instead of by ID would take both.
    const qint64 a = db.addDate("2000-01-01", "a");
    const qint64 b = db.addDate("2000-01-01", "b");
    const qint64 c = db.addDate("2000-05-01", "c");
    DatesStore::deleteDate(b);
    QCOMPARE(db.rows("SELECT ID FROM TBL_DATES ORDER BY ID"), (QStringList{QString::number(a), QString::number(c)}));
    DatesStore::deleteDate(c);
    QCOMPARE(db.rows("SELECT ID FROM TBL_DATES ORDER BY ID"), QStringList{QString::number(a)});
}

void TestDatesStore::changeOfAVanishedDateIsReported_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("edit") << true;
    QTest::newRow("delete") << false;
}

void TestDatesStore::changeOfAVanishedDateIsReported()
{
    QFETCH(bool, edit);
    TempDatabase db;
    db.connect();
    const qint64 kept = db.addDate("2000-01-01", "остаётся");
    const qint64 gone = db.addDate("2000-03-08", "удалят");
    db.exec("DELETE FROM TBL_DATES WHERE ID = ?", {gone}); // another program
    // Taken after the row is gone, so the list holds the kept row alone. A failed change must
    // neither bring the deleted row back nor alter the kept one.
    const QStringList before = db.rows("SELECT * FROM TBL_DATES");
    // Stays empty if nothing is thrown. QVERIFY then ends the test before the error's fields are
    // read.
    std::optional<SqlError> failure;
    try {
        if (edit) {
            DatesStore::updateDate(gone, QDate(2000, 5, 9), "новое");
        } else {
            DatesStore::deleteDate(gone);
        }
    } catch (const SqlError& error) {
        failure = error;
    }
    QVERIFY(failure);
    QCOMPARE(failure->number, 12);
    QCOMPARE(failure->description,
             QString("Событие не найдено в базе данных: его удалила другая программа. Изменения не сохранены."));
    QCOMPARE(db.rows("SELECT * FROM TBL_DATES"), before);
    DatesStore::updateDate(kept, QDate(2000, 1, 1), "остаётся"); // the same values: still a row it found
    QCOMPARE(db.rows("SELECT * FROM TBL_DATES"), before);
}

void TestDatesStore::unreadableDatesFailAfterTheRowsBefore_data()
{
    QTest::addColumn<QString>("stored"); // written past the table's checks, as a foreign program might
    QTest::addColumn<QString>("message");
    // The first ten characters form a valid date, so reading only those would let the value
    // through.
    QTest::newRow("trailing letter") << "2000-01-15x"
                                     << "Значение «2000-01-15x» в поле DATES не является датой.";
    // The shape is right, but February 2000 has 29 days, so the calendar has to be checked too.
    QTest::newRow("a day beyond its month") << "2000-02-30"
                                            << "Значение «2000-02-30» в поле DATES не является датой.";
    QTest::newRow("month without its zero") << "2000-1-15"
                                            << "Значение «2000-1-15» в поле DATES не является датой.";
}

void TestDatesStore::unreadableDatesFailAfterTheRowsBefore()
{
    QFETCH(QString, stored);
    QFETCH(QString, message);
    TempDatabase db;
    db.connect();
    // Compared as text, "2000-1-15" also comes after "2000-01-01", since "1" is greater than "0",
    // and before "2000-12-31", since "-" is less than "2".
    db.addDate("2000-01-01", "первая"); // sorts before each broken one
    // SQLite stops enforcing CHECK constraints on this connection, so the insert below can store
    // the malformed text.
    db.exec("PRAGMA ignore_check_constraints = ON");
    db.exec("INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES (?, 'битая')", {stored});
    db.addDate("2000-12-31", "после неё");
    // Declared outside the try block, so the names visited before the error can still be compared
    // after it.
    QStringList visited;
    std::optional<SqlError> failure;
    try {
        DatesStore::forEachDate([&visited](const DateToRemember& date) { visited << date.fullName; });
    } catch (const SqlError& error) {
        failure = error;
    }
    QVERIFY(failure);
    QCOMPARE(failure->number, -1);
    QCOMPARE(failure->description, message);
    // One name proves two things: the row before the broken one was delivered, and the reading
    // stopped there without going on to the later row.
    QCOMPARE(visited, QStringList{"первая"});
}

QTEST_GUILESS_MAIN(TestDatesStore)
#include "TestDatesStore.moc"
