// The planner's date texts, the task editor's field text and the tray
// icon's codes.
#include "Clock.h"
#include "PlannerModule.h"
#include "ShownText.h"
#include "TrayIcon.h"
#include "frmProblem.h"
#include "moduleFrmProblems.h"

#include <QSignalSpy>
#include <QTest>

// Qt Test runs each private slot as a test. A slot that has a twin ending in _data runs once for
// each row the twin adds, fetching its columns by name, so a new case needs only a new row. Types
// in addColumn and QFETCH must match, or the test aborts.
class TestPlannerTexts : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void formatDateTimeText_data();
    void formatDateTimeText();
    void listTextReadsBack_data();
    void listTextReadsBack();
    void sqlDateLiteralIsMonthFirst_data();
    void sqlDateLiteralIsMonthFirst();
    void weekdayNames_data();
    void weekdayNames();
    void fieldTextOfAMoment_data();
    void fieldTextOfAMoment();
    void oneLineJoinsPairsOnly();
    void trayCallEventCodes();
    void trayReportsMapToCodes();
    void trayToolTipCutAt63();
};

void TestPlannerTexts::cleanup()
{
    // Runs after every data row, also after a failed check, so the moment pinned by weekdayNames
    // cannot leak into the next test.
    Clock::unpin();
}

void TestPlannerTexts::formatDateTimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("list form") << "05.03.2024 9:05:00"
                               << "05.03.2024 09:05:00";
    // A missing time counts as midnight.
    QTest::newRow("date only") << "05.03.2024"
                               << "05.03.2024 00:00:00";
    QTest::newRow("short day and month") << "5.3.2024 23:59:59"
                                         << "05.03.2024 23:59:59";
    QTest::newRow("hours and minutes") << "10.02.2006 9:05"
                                       << "10.02.2006 09:05:00";
    // The year-first form with dashes is read as well, and comes out day first.
    QTest::newRow("stored form") << "2006-02-10 09:05:07"
                                 << "10.02.2006 09:05:07";
    QTest::newRow("year below 1000") << "01.01.0999 1:02:03"
                                     << "01.01.0999 01:02:03";
    // Text that cannot be read gives the all-zero text, never an empty one.
    QTest::newRow("not a date") << "завтра"
                                << "00.00.0000 00:00:00";
    QTest::newRow("empty") << ""
                           << "00.00.0000 00:00:00";
    // An impossible day is refused, not rolled over to 3 March.
    QTest::newRow("day beyond month") << "31.02.2006"
                                      << "00.00.0000 00:00:00";
    // Nor is 24:00:00 taken as midnight of the next day.
    QTest::newRow("hour 24") << "10.02.2006 24:00:00"
                             << "00.00.0000 00:00:00";
    QTest::newRow("minute 60") << "10.02.2006 10:60:00"
                               << "00.00.0000 00:00:00";
}

void TestPlannerTexts::formatDateTimeText()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(FormatDateTimeText(text), result);
}

void TestPlannerTexts::listTextReadsBack_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("shown");
    QTest::newRow("morning") << QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)) << "10.02.2006 9:05:07";
    // The list drops a midnight time. Nothing is lost, since a date alone reads back as 00:00:00.
    QTest::newRow("midnight") << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0)) << "05.03.2024";
    QTest::newRow("one second past") << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)) << "05.03.2024 0:00:01";
    QTest::newRow("evening") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << "31.12.2026 23:59:59";
}

void TestPlannerTexts::listTextReadsBack()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, shown);
    QCOMPARE(ListDateTimeText(moment.date(), moment.time()), shown);
    // What the editor's field gets back is the same moment to the second.
    QCOMPARE(FormatDateTimeText(shown), moment.toString("dd.MM.yyyy HH:mm:ss"));
}

void TestPlannerTexts::sqlDateLiteralIsMonthFirst_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("literal");
    // Day and month are both below 13 here, so swapping them would still give a valid date, 3 May,
    // and only comparing the text shows the mistake.
    QTest::newRow("5 March 2024") << QDate(2024, 3, 5) << "03/05/2024";
    QTest::newRow("1 December 2024") << QDate(2024, 12, 1) << "12/01/2024";
    QTest::newRow("11 February 2006") << QDate(2006, 2, 11) << "02/11/2006";
    QTest::newRow("year 999") << QDate(999, 7, 9) << "07/09/0999";
}

void TestPlannerTexts::sqlDateLiteralIsMonthFirst()
{
    QFETCH(QDate, date);
    QFETCH(QString, literal);
    QCOMPARE(SqlDateLiteral(date), literal);
}

void TestPlannerTexts::weekdayNames_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("name");
    // Every day of the week has a row. Qt numbers Monday 1 to Sunday 7, so Sunday is where a table
    // that begins with Sunday needs care.
    QTest::newRow("Sunday") << QDate(2026, 12, 20) << "Воскресенье";
    QTest::newRow("Monday") << QDate(2026, 12, 21) << "Понедельник";
    QTest::newRow("Tuesday") << QDate(2026, 12, 22) << "Вторник";
    QTest::newRow("Wednesday") << QDate(2026, 12, 23) << "Среда";
    QTest::newRow("Thursday") << QDate(2026, 12, 24) << "Четверг";
    QTest::newRow("Friday") << QDate(2006, 2, 10) << "Пятница";
    QTest::newRow("Saturday") << QDate(2026, 12, 26) << "Суббота";
}

void TestPlannerTexts::weekdayNames()
{
    QFETCH(QDate, day);
    QFETCH(QString, name);
    // GetWeekdayName takes no date and follows the pinned clock. At the last second of the day, a
    // result that slipped even one second ahead would name the next day.
    Clock::pin(QDateTime(day, QTime(23, 59, 59)));
    QCOMPARE(GetWeekdayName(), name);
}

void TestPlannerTexts::fieldTextOfAMoment_data()
{
    // Date and time stay in separate columns because a local QDateTime cannot keep a time that the
    // clock skipped.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << QDate(2006, 2, 10) << QTime(0, 0, 0) << "10.02.2006 00:00:00";
    QTest::newRow("one digit parts") << QDate(2024, 3, 5) << QTime(9, 5, 7) << "05.03.2024 09:05:07";
    QTest::newRow("last second of a year") << QDate(2026, 12, 31) << QTime(23, 59, 59) << "31.12.2026 23:59:59";
    QTest::newRow("year below 1000") << QDate(999, 1, 1) << QTime(1, 2, 3) << "01.01.0999 01:02:03";
    // Moscow put its clocks from 2:00 straight to 3:00 that night.
    QTest::newRow("a time the local clock skipped") << QDate(2011, 3, 27) << QTime(2, 30, 0) << "27.03.2011 02:30:00";
    // If either half is invalid the whole text is zeros; the valid half is not shown.
    QTest::newRow("no date") << QDate() << QTime(1, 2, 3) << "00.00.0000 00:00:00";
    QTest::newRow("no time") << QDate(2006, 2, 10) << QTime() << "00.00.0000 00:00:00";
    // The field has four places for the year.
    QTest::newRow("year 10000") << QDate(10000, 1, 1) << QTime(1, 2, 3) << "00.00.0000 00:00:00";
    // QDate accepts this year as valid, so a check for validity alone would let it through.
    QTest::newRow("a year before the first") << QDate(-44, 3, 15) << QTime(1, 2, 3) << "00.00.0000 00:00:00";
}

void TestPlannerTexts::fieldTextOfAMoment()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(frmProblem::FieldText(date, time), text);
    // The zero text stands for no moment, so those rows have nothing to read back.
    if (text != QLatin1String("00.00.0000 00:00:00")) {
        // What the field shows, the dialog reads back as the same moment.
        const auto read = frmProblem::ParseTypedDateTime(text);
        // A failed QVERIFY leaves the function, so the result is not dereferenced when it is
        // empty.
        QVERIFY(read);
        QVERIFY(read->isValid());
        QCOMPARE(read->date(), date);
        QCOMPARE(read->time(), time);
    }
}

void TestPlannerTexts::oneLineJoinsPairsOnly()
{
    QCOMPARE(OneLineText("раз\r\nдва\r\nтри"), QString("раз два три"));
    // A line feed or carriage return on its own stays as it is.
    QCOMPARE(OneLineText("раз\nдва\rтри"), QString("раз\nдва\rтри"));
    // Each pair becomes its own space: two pairs give two spaces, not one.
    QCOMPARE(OneLineText("a\r\n\r\nb"), QString("a  b"));
    QCOMPARE(OneLineText(""), QString(""));
    // Lone carriage returns before a pair, and one at the very end.
    QCOMPARE(OneLineText("a\rb\r\r\nc"), QString("a\rb\r c"));
    // The last character has no successor to form a pair with.
    QCOMPARE(OneLineText("a\r"), QString("a\r"));
    QCOMPARE(OneLineText("\r\n"), QString(" "));
}

void TestPlannerTexts::trayCallEventCodes()
{
    TrayIcon tray;
    QSignalSpy spy(&tray, &TrayIcon::OnIcon);
    // The icon's mouse messages 512..521 in pixels, as twips in x, y 0.
    for (int code = 0; code <= 9; ++code) {
        // Code 3, for example, is sent as (512 + 3) * 15 = 7725.
        tray.CallEvent(float((512 + code) * 15), 0);
    }
    QCOMPARE(spy.size(), 10);
    for (int code = 0; code <= 9; ++code) {
        QCOMPARE(spy.at(code).at(0).value<qint16>(), qint16(code));
    }
    // Emptied so that the count below covers only the two real clicks.
    spy.clear();
    // The same x gave code 3 above; a y other than 0 is what marks a real mouse event, which must
    // emit nothing.
    tray.CallEvent(float(515 * 15), 15);   // a real click one pixel down
    tray.CallEvent(float(515 * 15), 4000); // and further down
    QCOMPARE(spy.size(), 0);
}

void TestPlannerTexts::trayReportsMapToCodes()
{
    QCOMPARE(TrayIcon::codeOf(QSystemTrayIcon::Trigger), 1);
    QCOMPARE(TrayIcon::codeOf(QSystemTrayIcon::DoubleClick), 3);
    QCOMPARE(TrayIcon::codeOf(QSystemTrayIcon::Context), 4);
    QCOMPARE(TrayIcon::codeOf(QSystemTrayIcon::MiddleClick), 7);
    // An unknown report gets -1, outside the codes 0 to 9 that CallEvent emits above.
    QCOMPARE(TrayIcon::codeOf(QSystemTrayIcon::Unknown), -1);
}

void TestPlannerTexts::trayToolTipCutAt63()
{
    TrayIcon tray;
    // Eight characters repeated nine times make 72, cut to 70, which is long enough for the limit
    // of 63 to show.
    const QString seventy = QString("Долмира ").repeated(9).left(70);
    QCOMPARE(seventy.size(), 70);
    tray.setToolTipText(seventy);
    QCOMPARE(tray.ToolTipText(), seventy); // the property keeps what it was given
    tray.Add();
    QCOMPARE(tray.shownToolTip(), seventy.left(63));
    tray.setToolTipText("Другая");
    QCOMPARE(tray.shownToolTip(), seventy.left(63)); // nothing changes before Modify
    // Modify passes the new text on to the icon that Add has put up.
    tray.Modify();
    QCOMPARE(tray.shownToolTip(), QString("Другая"));
    tray.Delete();
    QVERIFY(!tray.isShown());
}

// Supplies main() with the application object. The class is declared in a .cpp file, so its moc
// output has to be included below.
QTEST_MAIN(TestPlannerTexts)
#include "TestPlannerTexts.moc"
