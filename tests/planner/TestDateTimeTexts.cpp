// The texts of a task's moment on their own, without a GUI: every road a
// moment takes (the dialog's field, the file, the task list and back into
// the field) gives it back unchanged, and a text that is no moment is read
// as none. The rows of the second table are where inputs found by
// fuzz_datetime go.
#include "DateTimeTexts.h"
#include "TaskStore.h"

#include <QTest>

// Checks the conversions between a date with a time and its three texts: the dialog's field, the
// stored form and the task list. The first table sends each moment through every conversion and
// back, so writing and reading are held to the same text. The second gives texts that all readers
// must refuse. The last test compares the reader of stored texts with QDate over whole years, both
// for bytes and for QString. The tests share no state and can run in any order.
class TestDateTimeTexts : public QObject
{
    Q_OBJECT
private slots:
    void momentTakesEveryRoadUnchanged_data();
    void momentTakesEveryRoadUnchanged();
    void textsThatAreNoMoment_data();
    void textsThatAreNoMoment();
    void storedBytesReadAsQDateReadsTheirParts();
};

void TestDateTimeTexts::momentTakesEveryRoadUnchanged_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // Each part is padded with zeros, day first, as the input mask needs it.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    // The hour has no leading zero, and at exact midnight the time is left out.
    QTest::addColumn<QString>("listed");
    QTest::newRow("a moment") << QDate(2006, 2, 10) << QTime(9, 5, 7) << "10.02.2006 09:05:07"
                              << "2006-02-10 09:05:07"
                              << "10.02.2006 9:05:07";
    // The listed text holds no time at all, so turning it back into the field's text has to supply
    // 00:00:00.
    QTest::newRow("midnight") << QDate(2024, 3, 5) << QTime(0, 0, 0) << "05.03.2024 00:00:00"
                              << "2024-03-05 00:00:00"
                              << "05.03.2024";
    QTest::newRow("ten o'clock") << QDate(2024, 3, 5) << QTime(10, 0, 0) << "05.03.2024 10:00:00"
                                 << "2024-03-05 10:00:00"
                                 << "05.03.2024 10:00:00";
    // One second is enough to bring the time back into the list; a test of the hour alone would
    // drop it.
    QTest::newRow("a second after midnight") << QDate(2024, 3, 5) << QTime(0, 0, 1) << "05.03.2024 00:00:01"
                                             << "2024-03-05 00:00:01"
                                             << "05.03.2024 0:00:01";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << QTime(23, 59, 59) << "29.02.2024 23:59:59"
                              << "2024-02-29 23:59:59"
                              << "29.02.2024 23:59:59";
    // The year must be padded to four digits, or the fixed positions in the text would shift.
    QTest::newRow("year 1") << QDate(1, 1, 1) << QTime(0, 0, 0) << "01.01.0001 00:00:00"
                            << "0001-01-01 00:00:00"
                            << "01.01.0001";
    QTest::newRow("year 9999") << QDate(9999, 12, 31) << QTime(23, 59, 59) << "31.12.9999 23:59:59"
                               << "9999-12-31 23:59:59"
                               << "31.12.9999 23:59:59";
    // Moscow put its clocks from 2:00 straight to 3:00 that night.
    QTest::newRow("a time the local clock skipped") << QDate(2011, 3, 27) << QTime(2, 30, 0) << "27.03.2011 02:30:00"
                                                    << "2011-03-27 02:30:00"
                                                    << "27.03.2011 2:30:00";
}

void TestDateTimeTexts::momentTakesEveryRoadUnchanged()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QString, listed);
    QCOMPARE(TypedDateTimeText(date, time), field);
    const std::optional<QDateTime> typed = ParseTypedDateTime(field);
    QVERIFY(typed);
    // Date and time are compared separately, so a QDateTime that moved a skipped 02:30 to another
    // hour would be noticed.
    QCOMPARE(typed->date(), date);
    QCOMPARE(typed->time(), time);

    QCOMPARE(StoredDateTimeText(date, time), stored);
    QDate storedDate;
    QTime storedTime;
    QVERIFY(ParseStoredDateTime(stored, storedDate, storedTime));
    QCOMPARE(storedDate, date);
    QCOMPARE(storedTime, time);

    QCOMPARE(ListDateTimeText(date, time), listed);
    // The same function must accept both the list's form and the stored form and give the field's
    // text for each.
    QCOMPARE(FormatDateTimeText(listed), field);
    QCOMPARE(FormatDateTimeText(stored), field);
}

void TestDateTimeTexts::textsThatAreNoMoment_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("empty field") << "__.__.____ __:__:__";
    QTest::newRow("half filled") << "10.02.2006 1_:00:00";
    QTest::newRow("31 February") << "31.02.2006 10:00:00";
    QTest::newRow("29 February of a year that has none") << "29.02.2023 10:00:00";
    QTest::newRow("25:61") << "10.02.2006 25:61:00";
    QTest::newRow("24:00:00") << "10.02.2006 24:00:00";
    QTest::newRow("second 60") << "10.02.2006 23:59:60";
    QTest::newRow("year 0") << "01.01.0000 00:00:00";
    QTest::newRow("stored, 31 February") << "2006-02-31 10:00:00";
    // Unicode counts these as decimal digits, so a check with QChar::isDigit() would let them
    // through.
    QTest::newRow("arabic-indic digits") << QString::fromUtf16(u"٠٥.٠٣.٢٠٢٤ ٩:٠٥:٠٧");
    QTest::newRow("fullwidth digits") << QString::fromUtf16(u"０５.０３.２０２４ ０９:０５:０７");
    // The length is given because the text would otherwise end at the nul: 10 + 1 + 8 = 19
    // characters. The literal is split because "\0" followed directly by "09" would be read as the
    // octal escape \00 and lose a digit.
    QTest::newRow("nul inside") << QString::fromUtf16(u"10.02.2006\0"
                                                      u"09:05:07",
                                                      19);
    // It has the right length, and a plain number conversion would take "-1" as a valid integer.
    QTest::newRow("minus sign") << "-1.02.2006 09:05:07";
}

void TestDateTimeTexts::textsThatAreNoMoment()
{
    QFETCH(QString, text);
    QVERIFY(!ParseTypedDateTime(text));
    QDate date;
    QTime time;
    QVERIFY(!ParseStoredDateTime(text, date, time));
    const QByteArray bytes = text.toUtf8();
    QVERIFY(!ParseStoredDateTime(QByteArrayView(bytes), date, time));
    // This function has no failure result: a text it cannot read gives the all-zero moment.
    QCOMPARE(FormatDateTimeText(text), QStringLiteral("00.00.0000 00:00:00"));
}

void TestDateTimeTexts::storedBytesReadAsQDateReadsTheirParts()
{
    // The walks read each stored moment from its bytes with checks and a day
    // number of their own: every day of the years where the calendar's rules
    // differ, and days and times just outside, as QDate and QTime have them.
    int read = 0;
    // 1700, 1900 and 2100 divide by 100 but not by 400 and so have no leap day, unlike 400, 1600
    // and 2000. QDate has no year 0.
    for (int year : {0, 1, 2, 4, 99, 100, 400, 1582, 1600, 1700, 1900, 1970, 2000, 2023, 2024, 2100, 9999}) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                for (const QTime& t : {QTime(0, 0, 0), QTime(23, 59, 59), QTime(9, 5, 7)}) {
                    const QByteArray stored = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                                                                t.hour(), t.minute(), t.second())
                                                  .toLatin1();
                    QDate date;
                    QTime time;
                    const bool valid = QDate::isValid(year, month, day);
                    QCOMPARE(ParseStoredDateTime(QByteArrayView(stored), date, time), valid);
                    QCOMPARE(ParseStoredDateTime(QString::fromLatin1(stored), date, time), valid);
                    if (valid) {
                        QCOMPARE(date, QDate(year, month, day));
                        QCOMPARE(time, t);
                        ++read;
                    }
                }
            }
        }
    }
    // Shows that the loop did accept dates: 17 years less year 0 give 16 * 365 + 5 = 5845 days,
    // times three times of day makes 17535.
    QCOMPARE(read, 3 * (16 * 365 + 5)); // no year 0; 4, 400, 1600, 2000 and 2024 have a 29 February
    // In each text just one part is one past its limit, so each limit is tested alone.
    for (const char* stored : {"2024-03-05 24:00:00", "2024-03-05 23:60:00", "2024-03-05 23:59:60"}) {
        QDate date;
        QTime time;
        QVERIFY(!ParseStoredDateTime(QByteArrayView(stored), date, time));
    }
}

QTEST_MAIN(TestDateTimeTexts)
#include "TestDateTimeTexts.moc"
