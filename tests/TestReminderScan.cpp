// The reminder scan, without a GUI: which days fall in the week ahead and
// the lines' exact text and order; and the month names.
#include "Clock.h"
#include "Database.h"
#include "MonthNames.h"
#include "ReminderScan.h"
#include "ReminderWindow.h"
#include "TempDatabase.h"

#include <QTest>

// The tests fill a temporary database, connect it and then scan for a given day, so that what is
// judged is the list of lines the scan returns, its failure and its count of skipped rows. The
// data slots give one row per edge case, and the slot of the same name without the suffix runs
// once for each. One test sweeps whole years and holds the scan against the separate rule that
// gives the days in the window. Tests that depend on the current day pin the clock, and the
// cleanup releases it.
class TestReminderScan : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void weekWindowEdges_data();
    void weekWindowEdges();
    void linesHaveTheirExactForm();
    void birthdaysFirstThenDatesFromToday();
    void unreadableDatesAreSkippedAndCounted();
    void momentFormCountsAsItsDay_data();
    void momentFormCountsAsItsDay();
    void windowRuleIsWhatTheScanFinds_data();
    void windowRuleIsWhatTheScanFinds();
    void monthNames_data();
    void monthNames();
    void monthNamesByNumber();
};

// Qt Test calls this after each test function and after each data row. A failed check returns from
// its test at once, so the release is here and not at a test's end, where a failure would leave
// the pinned day to the tests that follow.
void TestReminderScan::cleanup()
{
    Clock::unpin();
}

// The window holds today and the seven days after it, both ends included: from 28 December it
// reaches 4 January, so 5 January is out. Only month and day of the stored value matter, its year
// being 2000 throughout.
void TestReminderScan::weekWindowEdges_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("listed");
    const QDate march10(2026, 3, 10);
    QTest::newRow("today") << march10 << "2000-03-10" << true;
    QTest::newRow("seven days ahead") << march10 << "2000-03-17" << true;
    QTest::newRow("eight days ahead") << march10 << "2000-03-18" << false;
    QTest::newRow("yesterday") << march10 << "2000-03-09" << false;
    QTest::newRow("28 Dec sees 2 Jan") << QDate(2026, 12, 28) << "2000-01-02" << true;
    QTest::newRow("28 Dec sees 4 Jan") << QDate(2026, 12, 28) << "2000-01-04" << true;
    QTest::newRow("28 Dec not 5 Jan") << QDate(2026, 12, 28) << "2000-01-05" << false;
    QTest::newRow("31 Dec sees 31 Dec") << QDate(2026, 12, 31) << "2000-12-31" << true;
    // In a common year 29 February counts as 28 February: seen from 21 February 2026 it is exactly
    // seven days ahead, from the 20th it is eight, and on 1 March it has passed. In a leap year it
    // keeps its own day, so 22 February 2028 is the first day to see it.
    QTest::newRow("29 Feb on 28 Feb of 2026") << QDate(2026, 2, 21) << "2000-02-29" << true;
    QTest::newRow("29 Feb too far in 2026") << QDate(2026, 2, 20) << "2000-02-29" << false;
    QTest::newRow("29 Feb passed in 2026") << QDate(2026, 3, 1) << "2000-02-29" << false;
    QTest::newRow("29 Feb in leap 2028") << QDate(2028, 2, 22) << "2000-02-29" << true;
    QTest::newRow("29 Feb too far in 2028") << QDate(2028, 2, 21) << "2000-02-29" << false;
    QTest::newRow("28 Feb in leap 2028") << QDate(2028, 2, 29) << "2000-02-28" << false;
    QTest::newRow("29 Feb over new year") << QDate(2027, 12, 28) << "2000-02-29" << false;
}

void TestReminderScan::weekWindowEdges()
{
    QFETCH(QDate, today);
    QFETCH(QString, stored);
    QFETCH(bool, listed);
    TempDatabase db;
    // The same value goes in as a birthday and as a date to remember, so a listed day gives two
    // lines and an unlisted one none. A count of one would mean that the two tables are judged by
    // different windows.
    db.addContact(0, "Иван", stored);
    db.addDate(stored, "Событие");
    db.connect();
    const ReminderScanResult scan = ScanReminders(today);
    QVERIFY(!scan.failure);
    QCOMPARE(scan.lines.size(), listed ? 2 : 0);
}

// An empty name or text still gives its line, ending in the bare space after the fixed words. A
// contact without a birthday gives no line. The month is in the nominative and in small letters,
// unlike the capitalised names that the month functions return.
void TestReminderScan::linesHaveTheirExactForm()
{
    TempDatabase db;
    db.addContact(0, "Петров Пётр", "2000-03-05");
    db.addContact(0, QString(), "2000-03-06");        // Null name
    db.addContact(0, "Без дня рождения", QVariant()); // skipped
    db.addDate("2000-03-07", "Годовщина 'свадьбы'");
    db.addDate("2000-03-08", QVariant());
    db.connect();
    const ReminderScanResult scan = ScanReminders(QDate(2026, 3, 4));
    QVERIFY(!scan.failure);
    const QStringList expected{
        QStringLiteral("5 март - День рождения у Петров Пётр"),
        QStringLiteral("6 март - День рождения у "),
        QStringLiteral("7 март - Годовщина 'свадьбы'"),
        QStringLiteral("8 март - "),
    };
    QCOMPARE(scan.lines, expected);
    // The heading has a line of its own, and the last line has no line break after it.
    QCOMPARE(ReminderText(scan.lines), QStringLiteral("Даты:\n") + expected.join('\n'));
    QCOMPARE(ReminderText({expected.first()}), QStringLiteral("Даты:\n5 март - День рождения у Петров Пётр"));
}

// Birthdays come first in the order they were added, here 1 January, 30 December, 29 December,
// whatever their nearness. Dates to remember are ordered by their next coming, so on 28 December
// the 1 January one is last although it was added first. The two of 31 December keep the order
// they were added in.
void TestReminderScan::birthdaysFirstThenDatesFromToday()
{
    TempDatabase db;
    db.addContact(0, "Второй по дате", "2000-01-01");
    db.addContact(0, "Последний по дате", "2000-12-30");
    db.addContact(0, "Первый по дате", "2000-12-29");
    db.addDate("2000-01-01", "Новый год");
    db.addDate("2000-12-31", "Канун");
    db.addDate("2000-12-29", "Первое");
    db.addDate("2000-12-31", "Второй канун");
    db.connect();
    const ReminderScanResult scan = ScanReminders(QDate(2026, 12, 28));
    QVERIFY(!scan.failure);
    const QStringList expected{
        QStringLiteral("1 январь - День рождения у Второй по дате"),
        QStringLiteral("30 декабрь - День рождения у Последний по дате"),
        QStringLiteral("29 декабрь - День рождения у Первый по дате"),
        QStringLiteral("29 декабрь - Первое"),
        QStringLiteral("31 декабрь - Канун"),
        QStringLiteral("31 декабрь - Второй канун"),
        QStringLiteral("1 январь - Новый год"),
    };
    QCOMPARE(scan.lines, expected);
}

void TestReminderScan::unreadableDatesAreSkippedAndCounted()
{
    TempDatabase db;
    db.addContact(0, "Анна", "2000-06-01");
    db.addContact(0, "Без дня рождения", QVariant());
    db.addDate("2000-06-02", "Годовщина");
    // Another tool that ignores the file's checks stored these. The first of
    // each table ends in a day of the window; the others end in no day at
    // all, and each is counted all the same, whatever day it may mean.
    db.exec("PRAGMA ignore_check_constraints = ON");
    // Near misses of the stored form: a day that does not exist, parts without leading zeros, a
    // number in place of text, a T before the time, and a letter after a good date. Reading just
    // the first ten characters would let the last two through as 1 June.
    const QVariantList birthdays{"xxxx-06-01", "01.06.2000",          "2000-6-1",   "2000-02-30", "1.6",
                                 20000601,     "2000-06-01T00:00:00", "2000-06-01x"};
    for (const QVariant& birthday : birthdays) {
        db.exec("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Чужая', ?)", {birthday});
    }
    // An empty birthday means that there is none and is not counted, while the empty value among
    // the dates below is counted as unreadable.
    db.exec("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Пустая', '')"); // none, as Null
    const QVariantList dates{"20OO-06-03", "03.06.2000", "", "завтра", "2000-13-01"};
    for (const QVariant& date : dates) {
        db.exec("INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES (?, 'Чужое')", {date});
    }
    db.connect();
    const ReminderScanResult scan = ScanReminders(QDate(2026, 5, 30));
    QVERIFY(!scan.failure);
    QCOMPARE(scan.lines, (QStringList{"1 июнь - День рождения у Анна", "2 июнь - Годовщина"}));
    // Eight birthdays and five dates, 13 in all. The contact with no birthday and the one with an
    // empty birthday are not among them.
    QCOMPARE(scan.skipped, int(birthdays.size() + dates.size()));
    const auto report = SkippedRowsReport(scan);
    QVERIFY(report);
    QVERIFY2(report->description.contains(QString::number(scan.skipped)), qPrintable(report->description));
    // A result with nothing skipped gives no report at all.
    QVERIFY(!SkippedRowsReport(ReminderScanResult{}));
}

// A stored time after a space is accepted and has no say in the window: 23:59:59 yesterday is
// still yesterday, and noon on the seventh day is still within the week, though more than seven
// times 24 hours from today's midnight.
void TestReminderScan::momentFormCountsAsItsDay_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("listedAs"); // the day of the line; empty: not listed
    const QDate march10(2026, 3, 10);
    QTest::newRow("midnight, in the week") << march10 << "2000-03-12 00:00:00"
                                           << "12 март";
    QTest::newRow("today, late") << march10 << "2000-03-10 23:59:59"
                                 << "10 март";
    QTest::newRow("seven days ahead") << march10 << "2000-03-17 12:00:00"
                                      << "17 март";
    QTest::newRow("eight days ahead") << march10 << "2000-03-18 00:00:00"
                                      << "";
    QTest::newRow("yesterday") << march10 << "2000-03-09 23:59:59"
                               << "";
    QTest::newRow("another year") << march10 << "1975-03-11 08:30:00"
                                  << "11 март";
    // The line names the stored day, 29 February, even where the window counts it as the 28th.
    QTest::newRow("29 Feb on 28 Feb of 2026") << QDate(2026, 2, 21) << "2000-02-29 00:00:00"
                                              << "29 февраль";
}

void TestReminderScan::momentFormCountsAsItsDay()
{
    QFETCH(QDate, today);
    QFETCH(QString, stored);
    QFETCH(QString, listedAs);
    TempDatabase db;
    db.addContact(0, "Иван", "2000-07-01"); // far from the week, in the plain form
    // The checks must be off before the two inserts below, which store a form that the file's own
    // checks would refuse.
    db.exec("PRAGMA ignore_check_constraints = ON");
    db.exec("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Пётр', ?)", {stored});
    db.exec("INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES (?, 'Событие')", {stored});
    db.connect();
    const ReminderScanResult scan = ScanReminders(today);
    QVERIFY(!scan.failure);
    // A day outside the window is read and left out, not skipped: the count stays zero in the
    // unlisted rows too.
    QCOMPARE(scan.skipped, 0);
    const QStringList expected =
        listedAs.isEmpty() ? QStringList() : QStringList{listedAs + " - День рождения у Пётр", listedAs + " - Событие"};
    QCOMPARE(scan.lines, expected);
}

void TestReminderScan::windowRuleIsWhatTheScanFinds_data()
{
    QTest::addColumn<int>("year");
    QTest::newRow("a common year, into a leap one") << 2027;
    QTest::newRow("a leap year") << 2028;
    QTest::newRow("a year divisible by 100, not a leap one") << 2100;
}

void TestReminderScan::windowRuleIsWhatTheScanFinds()
{
    // A birthday and a date to remember on every day and month of the year,
    // each named by its 'MM-DD'. The dates are all read and kept by their
    // next day on the scan's own calendar, apart from the rule; the birthdays
    // are found through the endings the rule gives. On every day of the
    // year both must be exactly the days and months the rule counts, in its
    // order for the dates (from today on).
    QFETCH(int, year);
    TempDatabase db;
    QStringList all;
    // 2000 is a leap year, so this gives 366 endings with 02-29 among them. A common year here
    // would leave that day untested.
    for (QDate d(2000, 1, 1); d.year() == 2000; d = d.addDays(1)) {
        all << d.toString("MM-dd");
    }
    for (const QString& ending : all) {
        db.addContact(0, "b" + ending, "2000-" + ending);
        db.addDate("2000-" + ending, "d" + ending);
    }
    db.connect();
    for (QDate today(year, 1, 1); today.year() == year; today = today.addDays(1)) {
        Clock::pin(QDateTime(today, QTime(12, 0)));
        const ReminderScanResult scan = ScanReminders(Clock::today());
        QVERIFY(!scan.failure);
        QCOMPARE(scan.skipped, 0);
        QStringList rule;
        // A window usually has eight endings. In a common year it has nine when it takes in 28
        // February, since 02-28 and 02-29 both fall on that day.
        for (const std::string& ending : ReminderWindowEndings(today.year(), today.month(), today.day())) {
            rule << QString::fromStdString(ending);
        }
        QStringList birthdays;
        QStringList dates;
        for (const QString& line : scan.lines) {
            // The last word of a line is the name given above, such as b03-12 or d03-12. Its first
            // letter tells the table and the rest is the ending, so the names must hold no space.
            const QString name = line.section(' ', -1);
            (name.startsWith('b') ? birthdays : dates) << name.mid(1);
        }
        // Birthdays come in the order they were added, January first, while the rule starts from
        // today. On 28 December the rule begins with 12-28 and the birthdays with 01-01, so both
        // are sorted before they are compared. The dates are compared unsorted, as their order is
        // part of the test.
        birthdays.sort();
        QStringList sortedRule = rule;
        sortedRule.sort();
        // One run goes through a whole year, so the message has to name the day that failed.
        const QByteArray day = today.toString(Qt::ISODate).toLatin1();
        QVERIFY2(dates == rule, day + ": the scan's dates " + dates.join(' ').toLatin1() + ", the rule's " +
                                    rule.join(' ').toLatin1());
        QVERIFY2(birthdays == sortedRule, day + ": the scan's birthdays " + birthdays.join(' ').toLatin1());
    }
}

// Text that is no real date gives the current month, which the test pins to August. None of the
// readable rows is in August, so a fallback cannot pass for a month that was read.
void TestReminderScan::monthNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("short form") << "05.03.2000"
                                << "Март";
    QTest::newRow("short form, time") << "31.12.2006 9:05:00"
                                      << "Декабрь";
    QTest::newRow("stored form") << "2000-01-15"
                                 << "Январь";
    QTest::newRow("stored moment") << "2006-11-10 09:05:07"
                                   << "Ноябрь";
    QTest::newRow("not a date") << "не дата"
                                << "Август";
    QTest::newRow("empty") << ""
                           << "Август";
    QTest::newRow("impossible day") << "31.02.2000"
                                    << "Август";
}

void TestReminderScan::monthNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    Clock::pin(QDateTime(QDate(2026, 8, 15), QTime(12, 0)));
    QCOMPARE(GetMonthName(text), name);
}

// Months are numbered from 1. A number just outside either end gives an empty name and not the
// current month, unlike unreadable text.
void TestReminderScan::monthNamesByNumber()
{
    QCOMPARE(MonthName(1), QStringLiteral("Январь"));
    QCOMPARE(MonthName(12), QStringLiteral("Декабрь"));
    QCOMPARE(MonthName(0), QString());
    QCOMPARE(MonthName(13), QString());
}

QTEST_GUILESS_MAIN(TestReminderScan)
#include "TestReminderScan.moc"
