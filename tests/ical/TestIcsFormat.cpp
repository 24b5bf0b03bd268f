// Reading and writing iCalendar text, without a database: what each kind of
// component gives, what is skipped and on which line, and that a written file
// reads back as it was written. Runs with TZ=Europe/Moscow (UTC+3 all year).
#include "IcsFormat.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

namespace {

QByteArray calendar(const QByteArray& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//RU\r\n" + body + "END:VCALENDAR\r\n";
}

// "T|2026-12-22 10:05:07|text|1" for a task, "D|02-29|name" for a date.
QString dump(const IcsItem& item)
{
    if (item.kind == IcsItem::Task) {
        // The last arg() fills the lowest marker still in the string, by now with the item's text
        // already in it. A test text must therefore not hold a marker such as %1 itself.
        return QStringLiteral("T|%1 %2|%3|%4")
            .arg(item.date.toString(QStringLiteral("yyyy-MM-dd")), item.time.toString(QStringLiteral("HH:mm:ss")),
                 item.text)
            .arg(item.done ? 1 : 0);
    }
    // The year is left out on purpose: a yearly date is judged by month and day, whatever year
    // DTSTART names.
    return QStringLiteral("D|%1|%2").arg(item.date.toString(QStringLiteral("MM-dd")), item.text);
}

// Keeps the order of result.items, so comparing these lists also checks the order in which items
// were read.
QStringList dump(const IcsParseResult& result)
{
    QStringList items;
    for (const IcsItem& item : result.items) {
        items << dump(item);
    }
    return items;
}

QList<int> itemLines(const IcsParseResult& result)
{
    QList<int> lines;
    for (const IcsItem& item : result.items) {
        lines << item.line;
    }
    return lines;
}

// "24: reason" for each skipped component.
QStringList skippedLines(const IcsParseResult& result)
{
    QStringList lines;
    for (const IcsSkipped& s : result.skipped) {
        // The reason goes in last, so a percent sign in a value quoted from the file is not taken
        // for a marker.
        lines << QStringLiteral("%1: %2").arg(s.line).arg(s.reason);
    }
    return lines;
}

// "24: what: note" for each item read with a note.
QStringList notes(const IcsParseResult& result)
{
    QStringList lines;
    for (const IcsItem& item : result.items) {
        // Items without a note add nothing, so an empty list means that everything was read
        // without loss. Each entry is the item's line and its note, such as "4: строка DUE не
        // читается: ...".
        if (!item.note.isEmpty()) {
            lines << QStringLiteral("%1: %2").arg(item.line).arg(item.note);
        }
    }
    return lines;
}

// Whether a reason is told in Russian: once the quoted values of the file
// and libical's own words (in brackets after it) are taken out, no English
// word is left; property names are upper case and may stay.
bool toldInRussian(QString reason)
{
    static const QRegularExpression quotedValue(QStringLiteral("«[^»]*»"));
    static const QRegularExpression libicalWords(QStringLiteral("\\(libical: .*\\)$"));
    static const QRegularExpression englishWord(QStringLiteral("[a-z]{2,}"));
    // The letter ё lies outside the range а-я in Unicode and has to be named apart.
    static const QRegularExpression russianWord(QStringLiteral("[а-яё]{3,}"));
    // What the file or libical said goes first, or its English would count against the message.
    // «строка DUE не читается: «tomorrow»» is left as «строка DUE не читается: », where DUE passes
    // because it is in capitals. The string is taken by value since remove() changes it in place.
    reason.remove(quotedValue).remove(libicalWords);
    // The second condition keeps an empty reason, or one made of quoted text alone, from passing.
    return !reason.contains(englishWord) && reason.contains(russianWord);
}

// Opened without the Text flag, so LF and CRLF reach the parser as they are in the file. A corpus
// file that cannot be read ends the whole run through qFatal, since comparing against empty bytes
// would only mislead.
QByteArray readCorpus(const QString& name)
{
    QFile file(QStringLiteral(ICS_CORPUS "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(file.fileName()));
    }
    return file.readAll();
}

} // namespace

// Most tests come in pairs: Qt Test calls the `_data` function once to fill a table and then runs
// its partner for each row. Text goes through ParseIcs, and the result is turned into strings by
// dump(), skippedLines() and notes() for comparison; the writer tests first make that text with
// IcsWriter. No state passes from one test to another, but the expected moments hold only in a
// system zone of UTC+3.
class TestIcsFormat : public QObject
{
    Q_OBJECT
private slots:
    void refusesWhatIsNotICalendar_data();
    void refusesWhatIsNotICalendar();
    void readsTaskMoments_data();
    void readsTaskMoments();
    void readsTaskTextsAndStates_data();
    void readsTaskTextsAndStates();
    void readsYearlyEvents_data();
    void readsYearlyEvents();
    void skipsBrokenComponentsWithTheirLines();
    void readsBareComponentsAndThoseAfterTheFirstCalendar_data();
    void readsBareComponentsAndThoseAfterTheFirstCalendar();
    void answersToInvitationsMakeNoTasks_data();
    void answersToInvitationsMakeNoTasks();
    void taskKeepsItsOtherLinesWhenADateDoesNotRead_data();
    void taskKeepsItsOtherLinesWhenADateDoesNotRead();
    void everyReasonIsToldInRussian_data();
    void everyReasonIsToldInRussian();
    void brokenTimeZoneIsTheSystemsOfThatName_data();
    void brokenTimeZoneIsTheSystemsOfThatName();
    void readsCorpus_data();
    void readsCorpus();
    void writtenFileReadsBackAsWritten_data();
    void writtenFileReadsBackAsWritten();
    void writesTheFormOtherProgramsRead();
    void refusesFilesPastTheReadersBounds_data();
    void refusesFilesPastTheReadersBounds();
    void readsALongLineWhole();
    void unmatchedYearlyRulesAreToldByTheirParts();
    void timeZoneRulesThatCannotBeExpandedAreNotUsed_data();
    void timeZoneRulesThatCannotBeExpandedAreNotUsed();
    void manyTimeZonesAreExpandedWithinOneBound();
    void momentsPastTheLastYearOfAZoneAreExpandedWithinTheBound();
};

// The second column is a piece of the refusal: either the text does not begin as iCalendar should,
// or it is not UTF-8 text.
void TestIcsFormat::refusesWhatIsNotICalendar_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("empty") << QByteArray() << "BEGIN:VCALENDAR";
    QTest::newRow("plain text") << QByteArray("Купить хлеб\nпозвонить маме\n") << "BEGIN:VCALENDAR";
    QTest::newRow("a vCard") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов\r\nEND:VCARD\r\n")
                             << "BEGIN:VCALENDAR";
    // A bare task or event is accepted without a calendar around it, as a later test shows; an
    // alarm is not.
    QTest::newRow("an alarm without its calendar nor task")
        << QByteArray("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n") << "BEGIN:VCALENDAR";
    QTest::newRow("Windows-1251 text") << calendar("BEGIN:VTODO\r\nSUMMARY:\xCF\xF0\xE8\xE2\xE5\xF2\r\nEND:VTODO\r\n")
                                       << "UTF-8";
    // The length is given because a constructor from a plain C string would stop at the first zero
    // byte. It also takes in the zero that closes the literal. A file with zero bytes gets the
    // same refusal as one in a wrong encoding.
    QTest::newRow("zero bytes") << QByteArray("BEGIN:VCALENDAR\r\n\0\0\0END:VCALENDAR\r\n", 36) << "UTF-8";
    QTest::newRow("a database file") << QByteArray("SQLite format 3\0\x10\0\x01\x01\0@  ", 24) << "UTF-8";
}

void TestIcsFormat::refusesWhatIsNotICalendar()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const IcsParseResult result = ParseIcs(bytes);
    QVERIFY2(result.refusal.contains(refusal), qPrintable(result.refusal));
    // A refusal concerns the whole file, so no items may come with it.
    QVERIFY(result.items.isEmpty());
}

// Moments are expected as wall time at UTC+3. Each row puts different date lines into the same
// task, so the rows together show which line wins and how its zone is applied.
void TestIcsFormat::readsTaskMoments_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("moment");
    QTest::newRow("floating: as written") << QByteArray("DUE:20261222T100507\r\n") << "2026-12-22 10:05:07";
    QTest::newRow("UTC") << QByteArray("DUE:20261222T070507Z\r\n") << "2026-12-22 10:05:07";
    // 22:00 UTC plus three hours is 01:00 of the next day, here also the next year.
    QTest::newRow("UTC into the next day") << QByteArray("DUE:20261231T220000Z\r\n") << "2027-01-01 01:00:00";
    // Berlin is at UTC+1 in winter: 09:00 there is 08:00 UTC and 11:00 in Moscow. In the July row
    // it is at UTC+2, which gives 10:00, so a fixed offset for the zone would fail one of the two.
    QTest::newRow("zone known to the system, winter")
        << QByteArray("DUE;TZID=Europe/Berlin:20260115T090000\r\n") << "2026-01-15 11:00:00";
    QTest::newRow("zone known to the system, summer")
        << QByteArray("DUE;TZID=Europe/Berlin:20260715T090000\r\n") << "2026-07-15 10:00:00";
    QTest::newRow("zone by its Windows name")
        << QByteArray("DUE;TZID=\"W. Europe Standard Time\":20260115T090000\r\n") << "2026-01-15 11:00:00";
    // With no zone to convert from, the digits are kept as if no zone had been named.
    QTest::newRow("zone nobody knows: as written")
        << QByteArray("DUE;TZID=Middle-earth/Shire:20260115T090000\r\n") << "2026-01-15 09:00:00";
    QTest::newRow("a day alone: its midnight") << QByteArray("DUE;VALUE=DATE:20261231\r\n") << "2026-12-31 00:00:00";
    // The order of choice is DUE, DTSTART, CREATED, DTSTAMP, shown by this row and the next two:
    // each gives two of the lines and expects the moment of the stronger one, also where the
    // weaker stands first.
    QTest::newRow("no DUE: DTSTART") << QByteArray("DTSTART:20261201T083000Z\r\nDTSTAMP:20261130T000000Z\r\n")
                                     << "2026-12-01 11:30:00";
    QTest::newRow("DUE before DTSTART") << QByteArray("DTSTART:20261201T083000\r\nDUE:20261203T083000\r\n")
                                        << "2026-12-03 08:30:00";
    QTest::newRow("no DUE nor DTSTART: CREATED")
        << QByteArray("CREATED:20261201T063000Z\r\nDTSTAMP:20261210T120000Z\r\n") << "2026-12-01 09:30:00";
    QTest::newRow("only DTSTAMP") << QByteArray("DTSTAMP:20261210T120000Z\r\n") << "2026-12-10 15:00:00";
    // The lowest and the highest year accepted. A DUE in the year 0 does not read; see the tests
    // on unreadable dates.
    QTest::newRow("year 1") << QByteArray("DUE:00010101T000000\r\n") << "0001-01-01 00:00:00";
    QTest::newRow("year 9999") << QByteArray("DUE:99991231T235959\r\n") << "9999-12-31 23:59:59";
}

void TestIcsFormat::readsTaskMoments()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, moment);
    const IcsParseResult result = ParseIcs(calendar("BEGIN:VTODO\r\nUID:1\r\n" + lines + "SUMMARY:x\r\nEND:VTODO\r\n"));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QCOMPARE(skippedLines(result), QStringList());
    QCOMPARE(dump(result), QStringList{QStringLiteral("T|%1|x|0").arg(moment)});
}

// The text is made of SUMMARY and DESCRIPTION, and the done mark of STATUS and COMPLETED.
void TestIcsFormat::readsTaskTextsAndStates_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("done");
    QTest::newRow("summary alone") << QByteArray("SUMMARY:Купить хлеб\r\n") << "Купить хлеб" << false;
    // A description that already begins with the summary is taken alone, or the first line would
    // appear twice. In the next row it does not, so the summary becomes the first line and the
    // description follows after CRLF.
    QTest::newRow("description that begins with the summary")
        << QByteArray("SUMMARY:Купить хлеб\r\nDESCRIPTION:Купить хлеб\\nи молоко\r\n") << "Купить хлеб\r\nи молоко"
        << false;
    QTest::newRow("description of its own")
        << QByteArray("SUMMARY:Ремонт\r\nDESCRIPTION:обои\\, клей\r\n") << "Ремонт\r\nобои, клей" << false;
    QTest::newRow("description alone") << QByteArray("DESCRIPTION:только описание\r\n") << "только описание" << false;
    QTest::newRow("neither") << QByteArray() << "" << false;
    // After C++ has read the literal the file holds a\,b\;c\\d\Ne. Comma, semicolon and backslash
    // lose their escape, and \N is a line break just as \n is.
    QTest::newRow("escapes") << QByteArray("SUMMARY:a\\,b\\;c\\\\d\\Ne\r\n") << "a,b;c\\d\r\ne" << false;
    // The letter и is D0 B8, and the fold falls between its two bytes. The lines have to be joined
    // as bytes before anything is decoded; decoding each line by itself would spoil the letter.
    QTest::newRow("folded in the middle of a letter")
        << QByteArray("SUMMARY:\xD0\x9F\xD1\x80\xD0\r\n \xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n") << "Привет" << false;
    // Unfolding takes away the line break and one blank; the second blank stays and gives " x". It
    // has to be dropped from the summary and the description alike before the two are compared,
    // and the result is "x", then "y" on a line of its own.
    QTest::newRow("a blank that a folded line brings")
        << QByteArray("SUMMARY:\r\n  x\r\nDESCRIPTION:\r\n  x\\ny\r\n") << "x\r\ny" << false;
    QTest::newRow("emoji") << QByteArray("SUMMARY:\xF0\x9F\x8E\x81 подарок\r\n") << "🎁 подарок" << false;
    // The literal is split before "b" because \x08b would be read as one longer hex escape. The
    // tab is the one control character here that stays.
    QTest::newRow("control characters are left out") << QByteArray("SUMMARY:a\x01\x08"
                                                                   "b\x1F\x7F\tc\r\n")
                                                     << "ab\tc" << false;
    QTest::newRow("an escape libical reads as a control character") << QByteArray("SUMMARY:a\\bc\r\n") << "ac" << false;
    QTest::newRow("completed") << QByteArray("SUMMARY:x\r\nSTATUS:COMPLETED\r\n") << "x" << true;
    // A cancelled task counts as done too: it no longer waits for anybody.
    QTest::newRow("cancelled") << QByteArray("SUMMARY:x\r\nSTATUS:CANCELLED\r\n") << "x" << true;
    QTest::newRow("a completion moment alone")
        << QByteArray("SUMMARY:x\r\nCOMPLETED:20261201T000000Z\r\n") << "x" << true;
    QTest::newRow("needs action") << QByteArray("SUMMARY:x\r\nSTATUS:NEEDS-ACTION\r\n") << "x" << false;
    // Only a finished state counts as done; progress on the way does not change the mark.
    QTest::newRow("in process, 50 %") << QByteArray("SUMMARY:x\r\nSTATUS:IN-PROCESS\r\nPERCENT-COMPLETE:50\r\n") << "x"
                                      << false;
}

void TestIcsFormat::readsTaskTextsAndStates()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, text);
    QFETCH(bool, done);
    const IcsParseResult result =
        ParseIcs(calendar("BEGIN:VTODO\r\nUID:1\r\nDUE:20261222T100000\r\n" + lines + "END:VTODO\r\n"));
    QCOMPARE(skippedLines(result), QStringList());
    QCOMPARE(result.items.size(), 1);
    QCOMPARE(result.items.at(0).text, text);
    QCOMPARE(result.items.at(0).done, done);
}

// An event is taken as a date to remember only if it falls on one and the same day once each year.
// The rows go through rules that say so in different ways, and then through those that do not,
// with a piece of the reason expected for each.
void TestIcsFormat::readsYearlyEvents_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("expected"); // "D|MM-dd|name", or the reason it is skipped
    QTest::newRow("all day, every year") << QByteArray(
                                                "DTSTART;VALUE=DATE:19850412\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Анна\r\n")
                                         << "D|04-12|Анна";
    QTest::newRow("by month and day, as another program writes it")
        << QByteArray("DTSTART;VALUE=DATE:20250308\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=8;BYMONTH=3\r\nSUMMARY:8 марта\r\n")
        << "D|03-08|8 марта";
    // BYMONTHDAY=-1 counts from the month's end. In February that is the 29th in a leap year and
    // the 28th in others, and the program keeps it as 29 February.
    QTest::newRow("29 February as the last day of February")
        << QByteArray("DTSTART;VALUE=DATE:20000229\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\r\nSUMMARY:Касьян\r\n")
        << "D|02-29|Касьян";
    // The rule outweighs DTSTART here: 2001 had no 29 February, so the event starts on the 28th,
    // but the last day of February is still meant.
    QTest::newRow("the last day of February from a year without a 29th")
        << QByteArray("DTSTART;VALUE=DATE:20010228\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\r\nSUMMARY:Касьян\r\n")
        << "D|02-29|Касьян";
    QTest::newRow("29 February in leap years only")
        << QByteArray("DTSTART;VALUE=DATE:20000229\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Касьян\r\n") << "D|02-29|Касьян";
    // SKIP says where the day goes in a year that lacks it. This row and the next two differ only
    // in that, and the date kept is 29 February each time.
    QTest::newRow("29 February moved to 1 March in other years (RSCALE, SKIP=FORWARD)")
        << QByteArray("DTSTART;VALUE=DATE:20000229\r\nRRULE:FREQ=YEARLY;RSCALE=GREGORIAN;SKIP=FORWARD\r\n"
                      "SUMMARY:Касьян\r\n")
        << "D|02-29|Касьян";
    QTest::newRow("29 February moved to 28 February in other years (SKIP=BACKWARD)")
        << QByteArray("DTSTART;VALUE=DATE:20000229\r\nRRULE:RSCALE=GREGORIAN;FREQ=YEARLY;SKIP=BACKWARD\r\n"
                      "SUMMARY:Касьян\r\n")
        << "D|02-29|Касьян";
    QTest::newRow("29 February in leap years only (SKIP=OMIT)")
        << QByteArray("DTSTART;VALUE=DATE:20040229\r\nRRULE:RSCALE=GREGORIAN;FREQ=YEARLY;SKIP=OMIT\r\n"
                      "SUMMARY:Касьян\r\n")
        << "D|02-29|Касьян";
    // The counterpart to the rows above: SKIP=FORWARD alone must not make 1 March into 29 February
    // when DTSTART itself is 1 March.
    QTest::newRow("1 March stays 1 March with SKIP=FORWARD")
        << QByteArray("DTSTART;VALUE=DATE:20010301\r\nRRULE:FREQ=YEARLY;RSCALE=GREGORIAN;SKIP=FORWARD\r\n"
                      "SUMMARY:x\r\n")
        << "D|03-01|x";
    // A year of the Hebrew calendar does not come back on the same Gregorian day, so there is no
    // fixed month and day to keep.
    QTest::newRow("every year by another calendar")
        << QByteArray("DTSTART;VALUE=DATE:20000405\r\nRRULE:RSCALE=HEBREW;FREQ=YEARLY\r\nSUMMARY:x\r\n")
        << "RSCALE=HEBREW";
    // Without BYMONTHDAY=-1 the 28th is just the 28th, unlike the rule for the last day of
    // February.
    QTest::newRow("28 February stays 28")
        << QByteArray("DTSTART;VALUE=DATE:20000228\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:x\r\n") << "D|02-28|x";
    // The day is taken as written, with no conversion of zones. In Moscow 23:30 in Berlin is
    // already 00:30 of 16 September, yet the 15th is expected.
    QTest::newRow("a yearly meeting at a time of day")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20250915T233000\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:x\r\n")
        << "D|09-15|x";
    // An end date is ignored as long as the event does repeat each year; compare the row with
    // COUNT=1, where no repetition is left.
    QTest::newRow("ending some day")
        << QByteArray("DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=YEARLY;UNTIL=20300101\r\nSUMMARY:x\r\n")
        << "D|01-01|x";
    QTest::newRow("once") << QByteArray("DTSTART;VALUE=DATE:20250402\r\nSUMMARY:x\r\n") << "нет RRULE";
    QTest::newRow("weekly") << QByteArray("DTSTART;VALUE=DATE:20250402\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:x\r\n")
                            << "FREQ=YEARLY";
    QTest::newRow("monthly") << QByteArray("DTSTART;VALUE=DATE:20250402\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:x\r\n")
                             << "FREQ=YEARLY";
    QTest::newRow("every other year")
        << QByteArray("DTSTART;VALUE=DATE:20000612\r\nRRULE:FREQ=YEARLY;INTERVAL=2\r\nSUMMARY:x\r\n") << "не раз в год";
    // The third Monday falls between the 15th and the 21st, on a different day from year to year.
    QTest::newRow("third Monday of January")
        << QByteArray("DTSTART;VALUE=DATE:20250120\r\nRRULE:FREQ=YEARLY;BYMONTH=1;BYDAY=3MO\r\nSUMMARY:x\r\n")
        << "не в один и тот же день";
    QTest::newRow("twice a year")
        << QByteArray("DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY;BYMONTH=1,7\r\nSUMMARY:x\r\n")
        << "не в один и тот же день";
    QTest::newRow("only once after all")
        << QByteArray("DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY;COUNT=1\r\nSUMMARY:x\r\n")
        << "не повторяется каждый год";
    QTest::newRow("two rules")
        << QByteArray(
               "DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY\r\nRRULE:FREQ=YEARLY;BYMONTH=7\r\nSUMMARY:x\r\n")
        << "несколько правил";
    QTest::newRow("no name") << QByteArray("DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY\r\n") << "нет названия";
    QTest::newRow("a blank name") << QByteArray("DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:  \r\n")
                                  << "нет названия";
    QTest::newRow("no date") << QByteArray("RRULE:FREQ=YEARLY\r\nSUMMARY:x\r\n") << "нет даты";
    QTest::newRow("30 February") << QByteArray(
                                        "DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\n"
                                        "SUMMARY:x\r\n")
                                 << "ни разу";
    // The rule gives only the month, so the day comes from DTSTART: the 31st of April, which does
    // not exist.
    QTest::newRow("31 April, the day from DTSTART")
        << QByteArray("DTSTART;VALUE=DATE:20250331\r\nRRULE:FREQ=YEARLY;BYMONTH=4\r\nSUMMARY:x\r\n") << "ни разу";
    // February has 29 days at most, so counting 30 back from its end gives no day in any year.
    QTest::newRow("the 30th day from the end of February")
        << QByteArray("DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-30\r\nSUMMARY:x\r\n")
        << "ни разу";
    // Under FREQ=YEARLY a BYMONTHDAY without BYMONTH applies to each month, which makes twelve
    // days a year although DTSTART is 8 March.
    QTest::newRow("the 8th of every month")
        << QByteArray("DTSTART;VALUE=DATE:20250308\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=8\r\nSUMMARY:x\r\n")
        << "не в один и тот же день";
    // Two hours give two occurrences on the same day. The last row of the table has a single hour,
    // and that is accepted.
    QTest::newRow("twice a day") << QByteArray(
                                        "DTSTART:20250308T090000\r\nRRULE:FREQ=YEARLY;BYHOUR=9,18\r\nSUMMARY:x\r\n")
                                 << "несколько раз в день";
    // Counting by four from 2025 gives 2029, 2033 and so on, always an odd year and so never a
    // leap one. The interval is what the reason names, without a search for a 29 February.
    QTest::newRow("every fourth year from a year without a 29 February")
        << QByteArray("DTSTART;VALUE=DATE:20250101\r\nRRULE:FREQ=YEARLY;INTERVAL=4;BYMONTH=2;BYMONTHDAY=29\r\n"
                      "SUMMARY:x\r\n")
        << "не раз в год";
    QTest::newRow("at one hour of the day")
        << QByteArray("DTSTART:20250308T090000\r\nRRULE:FREQ=YEARLY;BYHOUR=9\r\nSUMMARY:x\r\n") << "D|03-08|x";
}

void TestIcsFormat::readsYearlyEvents()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, expected);
    const IcsParseResult result =
        ParseIcs(calendar("BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n"));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    // The prefix "D|" tells the two kinds of row apart: with it `expected` is a whole item,
    // without it a piece of the reason for skipping.
    if (expected.startsWith(QLatin1String("D|"))) {
        QCOMPARE(skippedLines(result), QStringList());
        QCOMPARE(dump(result), QStringList{expected});
    } else {
        QCOMPARE(dump(result), QStringList());
        QCOMPARE(result.skipped.size(), 1);
        // The component is named by its BEGIN line, the first after the three lines of calendar(),
        // and not by the line that made it unusable.
        QCOMPARE(result.skipped.at(0).line, 4);
        QVERIFY2(result.skipped.at(0).reason.contains(expected), qPrintable(result.skipped.at(0).reason));
    }
}

void TestIcsFormat::skipsBrokenComponentsWithTheirLines()
{
    // Lines:  1 BEGIN:VCALENDAR, 4 a good task, 9 a DUE that is no moment,
    // 14 a line that is no property, 19 a rule that is no rule, 26 a good date.
    const QByteArray text = calendar("BEGIN:VTODO\r\n"
                                     "UID:1\r\n"
                                     "DUE:20261222T100000\r\n"
                                     "SUMMARY:первая\r\n"
                                     "END:VTODO\r\n"
                                     "BEGIN:VTODO\r\n"
                                     "UID:2\r\n"
                                     "DUE:завтра\r\n"
                                     "SUMMARY:вторая\r\n"
                                     "END:VTODO\r\n"
                                     "BEGIN:VTODO\r\n"
                                     "UID:3\r\n"
                                     "DUE:20261222T100000\r\n"
                                     "просто текст\r\n"
                                     "END:VTODO\r\n"
                                     "BEGIN:VEVENT\r\n"
                                     "UID:4\r\n"
                                     "DTSTART;VALUE=DATE:20000101\r\n"
                                     "RRULE:FREQ=SOMETIMES\r\n"
                                     "SUMMARY:\r\n"
                                     " сложенное имя\r\n"
                                     "END:VEVENT\r\n"
                                     "BEGIN:VEVENT\r\n"
                                     "UID:5\r\n"
                                     "DTSTART;VALUE=DATE:20000101\r\n"
                                     "RRULE:FREQ=YEARLY\r\n"
                                     "SUMMARY:Новый год\r\n"
                                     "END:VEVENT\r\n");
    const IcsParseResult result = ParseIcs(text);
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QCOMPARE(dump(result), (QStringList{"T|2026-12-22 10:00:00|первая|0", "D|01-01|Новый год"}));
    QCOMPARE(itemLines(result), (QList<int>{4, 26}));
    QCOMPARE(result.skipped.size(), 3);
    QCOMPARE(result.skipped.at(0).line, 9);
    QCOMPARE(result.skipped.at(0).what, QString("задача «вторая»"));
    // Skipped because nothing can stand in for the broken DUE; with a DTSTART or DTSTAMP beside it
    // the task would be kept with a note. The name in `what` is still read from the rest of the
    // component.
    QCOMPARE(result.skipped.at(0).reason, QString("строка DUE не читается: «завтра», а других дат у задачи нет"));
    QCOMPARE(result.skipped.at(1).line, 14);
    QCOMPARE(result.skipped.at(1).reason, QString("строка «просто текст» не читается: в ней нет имени свойства"));
    QCOMPARE(result.skipped.at(2).line, 19);
    // The blank that marks the fold is gone from the name, and SUMMARY may be empty on its first
    // line.
    QCOMPARE(result.skipped.at(2).what, QString("событие «сложенное имя»"));
    QCOMPARE(result.skipped.at(2).reason, QString("строка RRULE не читается: «FREQ=SOMETIMES»"));
}

// The parser has to find components without a calendar around them and go on past the first
// END:VCALENDAR. Here a task takes 5 lines, an event 6 and a journal 4, and the expected numbers
// run on through the whole text without starting anew at each calendar.
void TestIcsFormat::readsBareComponentsAndThoseAfterTheFirstCalendar_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("skipped"); // "line: reason"
    const QByteArray task = "BEGIN:VTODO\r\nUID:1\r\nDUE:20261222T100000\r\nSUMMARY:задача\r\nEND:VTODO\r\n";
    const QByteArray date = "BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20000412\r\nRRULE:FREQ=YEARLY\r\n"
                            "SUMMARY:Анна\r\nEND:VEVENT\r\n";
    const QByteArray journal = "BEGIN:VJOURNAL\r\nUID:3\r\nSUMMARY:заметка\r\nEND:VJOURNAL\r\n";
    const QString taskRow = "T|2026-12-22 10:00:00|задача|0";
    const QString dateRow = "D|04-12|Анна";
    const QString journalSkipped = "это не задача и не событие";

    QTest::newRow("one task, as a program saves a component")
        << task << QStringList{taskRow} << QList<int>{1} << QStringList();
    QTest::newRow("one event with LF line ends")
        << QByteArray(date).replace("\r\n", "\n") << QStringList{dateRow} << QList<int>{1} << QStringList();
    QTest::newRow("a task, an event and a journal") << task + date + journal << QStringList{taskRow, dateRow}
                                                    << QList<int>{1, 6} << QStringList{"12: " + journalSkipped};
    QTest::newRow("a time zone first, the task in it")
        << QByteArray("BEGIN:VTIMEZONE\r\nTZID:Asia/Yekaterinburg\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                      "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                      "BEGIN:VTODO\r\nUID:1\r\nDUE;TZID=Asia/Yekaterinburg:20261222T120000\r\nSUMMARY:задача\r\n"
                      "END:VTODO\r\n")
        << QStringList{taskRow} << QList<int>{9} << QStringList();
    QTest::newRow("two files joined, each with its byte order mark")
        << "\xEF\xBB\xBF" + calendar(task) + "\xEF\xBB\xBF" + calendar(date) << QStringList{taskRow, dateRow}
        << QList<int>{4, 13} << QStringList();
    QTest::newRow("a calendar, then bare components")
        << calendar(task) + date + journal << QStringList{taskRow, dateRow} << QList<int>{4, 10}
        << QStringList{"16: " + journalSkipped};
    QTest::newRow("the next calendar on the line of the first one's end")
        << calendar(task).chopped(2) + calendar(date) << QStringList{taskRow, dateRow} << QList<int>{4, 12}
        << QStringList();
    QTest::newRow("three calendars") << calendar(task) + calendar(journal) + calendar(date)
                                     << QStringList{taskRow, dateRow} << QList<int>{4, 21}
                                     << QStringList{"13: " + journalSkipped};
}

void TestIcsFormat::readsBareComponentsAndThoseAfterTheFirstCalendar()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, skipped);
    const IcsParseResult result = ParseIcs(text);
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QCOMPARE(dump(result), items);
    QCOMPARE(itemLines(result), lines);
    QCOMPARE(skippedLines(result), skipped);
}

// METHOD says what a calendar is sent for. The three that answer or ask back about somebody's
// invitation carry only a shadow of the task, which must not become a row of its own.
void TestIcsFormat::answersToInvitationsMakeNoTasks_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("read");
    QTest::newRow("a reply") << QByteArray("REPLY") << false;
    QTest::newRow("a request to send it again") << QByteArray("REFRESH") << false;
    QTest::newRow("a counter-proposal declined") << QByteArray("DECLINECOUNTER") << false;
    QTest::newRow("published") << QByteArray("PUBLISH") << true;
    QTest::newRow("an invitation") << QByteArray("REQUEST") << true;
}

void TestIcsFormat::answersToInvitationsMakeNoTasks()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, read);
    // As a calendar program answers: the organiser's UID, the attendee, the
    // stamp; no text of its own.
    const IcsParseResult result =
        ParseIcs("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//RU\r\nMETHOD:" + method +
                 "\r\n"
                 "BEGIN:VTODO\r\nUID:task-1@example.org\r\nDTSTAMP:20261210T120000Z\r\n"
                 "ORGANIZER:mailto:boss@example.org\r\n"
                 "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org\r\nEND:VTODO\r\n"
                 "BEGIN:VEVENT\r\nUID:event-1@example.org\r\nDTSTAMP:20261210T120000Z\r\n"
                 "DTSTART;VALUE=DATE:20000412\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Анна\r\n"
                 "ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.org\r\nEND:VEVENT\r\n"
                 "END:VCALENDAR\r\n");
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    if (read) {
        // The task has no SUMMARY and still makes an item, with an empty text and the moment from
        // DTSTAMP: 12:00 UTC, 15:00 in Moscow.
        QCOMPARE(dump(result), (QStringList{"T|2026-12-10 15:00:00||0", "D|04-12|Анна"}));
        QCOMPARE(skippedLines(result), QStringList());
        return;
    }
    QCOMPARE(dump(result), QStringList());
    const QString reason = "это ответ на приглашение (METHOD:" + QString(method) + "), а не сама задача или событие";
    QCOMPARE(skippedLines(result), (QStringList{"5: " + reason, "11: " + reason}));
}

// A date line that cannot be read does not cost the task as long as another one gives a moment;
// the note then names each broken line and the line that was used. If none is left, the task is
// skipped and the same wording becomes the reason.
void TestIcsFormat::taskKeepsItsOtherLinesWhenADateDoesNotRead_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("moment"); // "" when the task is skipped
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("said"); // the note, or the reason it is skipped
    QTest::newRow("DUE, DTSTART taken") << QByteArray("DUE:завтра\r\nDTSTART:20261201T083000\r\n")
                                        << "2026-12-01 08:30:00" << false
                                        << "строка DUE не читается: «завтра», срок взят из DTSTART";
    QTest::newRow("DUE and DTSTART, DTSTAMP taken")
        << QByteArray("DUE:2026-12-05 в обед\r\nDTSTART:вчера\r\nDTSTAMP:20261210T120000Z\r\n") << "2026-12-10 15:00:00"
        << false
        << "строка DUE не читается: «2026-12-05 в обед»; строка DTSTART не читается: «вчера», срок взят из DTSTAMP";
    // The digits have the right form, but the year is 0, below the lowest year accepted, so the
    // line counts as unreadable and CREATED takes its place: 06:30 UTC, 09:30 in Moscow.
    QTest::newRow("DUE in the year 0, CREATED taken")
        << QByteArray("DUE:00000115T100000\r\nCREATED:20261201T063000Z\r\nDTSTAMP:20261210T120000Z\r\n")
        << "2026-12-01 09:30:00" << false << "строка DUE не читается: «00000115T100000», срок взят из CREATED";
    // Nothing was lost that the task needs: DUE gives the moment, so the broken stamps are passed
    // over without a note.
    QTest::newRow("a stamp that does not read, DUE taken")
        << QByteArray("DUE:20261222T100000\r\nDTSTAMP:сегодня\r\nLAST-MODIFIED:x\r\n") << "2026-12-22 10:00:00" << false
        << "";
    // A readable COMPLETED alone would make the task done. This one says nothing certain, so
    // STATUS decides, and the note says so.
    QTest::newRow("COMPLETED, STATUS says done")
        << QByteArray("DUE:20261222T100000\r\nSTATUS:COMPLETED\r\nCOMPLETED:когда-то\r\n") << "2026-12-22 10:00:00"
        << true << "строка COMPLETED не читается: «когда-то», выполнена ли задача, сказал только STATUS";
    QTest::newRow("no moment reads") << QByteArray("DUE:завтра\r\nDTSTAMP:сегодня\r\n") << "" << false
                                     << "строка DUE не читается: «завтра»; строка DTSTAMP не читается: «сегодня», "
                                        "а других дат у задачи нет";
    // Being lenient is limited to date lines. A broken line of another kind still drops the whole
    // task, even though its DUE is good.
    QTest::newRow("another line that does not read: the task is skipped")
        << QByteArray("DUE:20261222T100000\r\nGEO:дома\r\n") << "" << false << "строка GEO не читается: «дома»";
}

void TestIcsFormat::taskKeepsItsOtherLinesWhenADateDoesNotRead()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, moment);
    QFETCH(bool, done);
    QFETCH(QString, said);
    const IcsParseResult result =
        ParseIcs(calendar("BEGIN:VTODO\r\nUID:1\r\nSUMMARY:Купить хлеб\r\n" + lines + "END:VTODO\r\n"));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    // An empty moment marks a row whose task is skipped; `said` is then the reason for skipping
    // instead of the note.
    if (moment.isEmpty()) {
        QCOMPARE(dump(result), QStringList());
        QCOMPARE(skippedLines(result), QStringList{"4: " + said});
        QCOMPARE(result.skipped.at(0).what, QString("задача «Купить хлеб»"));
        return;
    }
    QCOMPARE(skippedLines(result), QStringList());
    QCOMPARE(dump(result), QStringList{QStringLiteral("T|%1|Купить хлеб|%2").arg(moment).arg(done ? 1 : 0)});
    // Compares the whole note. An empty `said` demands that there be none at all.
    QCOMPARE(notes(result), said.isEmpty() ? QStringList() : QStringList{"4: " + said});
}

// Each row breaks a component in a different way, with English in the file's own values. That
// English may be quoted in the reason, but the words around it must be Russian.
void TestIcsFormat::everyReasonIsToldInRussian_data()
{
    QTest::addColumn<QByteArray>("component");
    QTest::newRow("a moment") << QByteArray("BEGIN:VTODO\r\nDUE:tomorrow\r\nSUMMARY:x\r\nEND:VTODO\r\n");
    QTest::newRow("a line without a name")
        << QByteArray("BEGIN:VTODO\r\nDUE:20261222T100000\r\njust some text\r\nEND:VTODO\r\n");
    QTest::newRow("a name with a blank") << QByteArray(
        "BEGIN:VTODO\r\nDUE:20261222T100000\r\nSUM MARY:x\r\nEND:VTODO\r\n");
    QTest::newRow("a parameter without a value")
        << QByteArray("BEGIN:VTODO\r\nDUE:20261222T100000\r\nSUMMARY;LANGUAGE:x\r\nEND:VTODO\r\n");
    QTest::newRow("a value of an unknown type")
        << QByteArray("BEGIN:VTODO\r\nDTSTART;VALUE=FOO:20261222\r\nSUMMARY:x\r\nEND:VTODO\r\n");
    QTest::newRow("a rule") << QByteArray("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20000101\r\nRRULE:FREQ=SOMETIMES\r\n"
                                          "SUMMARY:x\r\nEND:VEVENT\r\n");
    QTest::newRow("an event's start") << QByteArray("BEGIN:VEVENT\r\nDTSTART:someday\r\nRRULE:FREQ=YEARLY\r\n"
                                                    "SUMMARY:x\r\nEND:VEVENT\r\n");
    QTest::newRow("a place") << QByteArray("BEGIN:VTODO\r\nDUE:20261222T100000\r\nGEO:at home\r\nEND:VTODO\r\n");
}

void TestIcsFormat::everyReasonIsToldInRussian()
{
    QFETCH(QByteArray, component);
    const IcsParseResult result = ParseIcs(calendar(component));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    // Each component has to be skipped, with no item made from it, or there would be no reason to
    // check.
    QCOMPARE(result.items.size(), 0);
    QCOMPARE(result.skipped.size(), 1);
    QVERIFY2(toldInRussian(result.skipped.at(0).reason), qPrintable(result.skipped.at(0).reason));
}

// A VTIMEZONE that cannot be used is replaced by the zone the system knows under that name, and if
// there is none, the time stays as written. Two moments, one in winter and one in summer, tell a
// real zone from a fixed offset.
void TestIcsFormat::brokenTimeZoneIsTheSystemsOfThatName_data()
{
    QTest::addColumn<QByteArray>("zone"); // the VTIMEZONE's TZID
    QTest::addColumn<QByteArray>("observances");
    QTest::addColumn<QString>("moment"); // of DUE;TZID=zone:20260115T090000, and of 20260715T090000
    const QByteArray noStart = "BEGIN:STANDARD\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n";
    const QByteArray noStarts = "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                                "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n";
    // The observance says +0100 all year round. Taken at its word it would give 11:00 for July
    // too; the expected 10:00 shows that the system's Berlin, with its summer time, was used.
    QTest::newRow("offsets without DTSTART, an IANA name")
        << QByteArray("Europe/Berlin") << noStart << "2026-01-15 11:00:00|2026-07-15 10:00:00";
    QTest::newRow("winter and summer without DTSTART")
        << QByteArray("Europe/Berlin") << noStarts << "2026-01-15 11:00:00|2026-07-15 10:00:00";
    QTest::newRow("no observances at all")
        << QByteArray("Europe/Berlin") << QByteArray() << "2026-01-15 11:00:00|2026-07-15 10:00:00";
    QTest::newRow("offsets without DTSTART, a Windows name")
        << QByteArray("W. Europe Standard Time") << noStart << "2026-01-15 11:00:00|2026-07-15 10:00:00";
    QTest::newRow("offsets without DTSTART, a name nobody knows: as written")
        << QByteArray("Middle-earth/Shire") << noStart << "2026-01-15 09:00:00|2026-07-15 09:00:00";
    // A complete description is enough by itself, though the system has no such zone: 09:00 at
    // UTC+5 is 04:00 UTC and 07:00 in Moscow, in both seasons.
    QTest::newRow("a whole zone of its own name is the file's")
        << QByteArray("Middle-earth/Shire")
        << QByteArray("BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\n"
                      "END:STANDARD\r\n")
        << "2026-01-15 07:00:00|2026-07-15 07:00:00";
}

void TestIcsFormat::brokenTimeZoneIsTheSystemsOfThatName()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, observances);
    QFETCH(QString, moment);
    // A Windows name with blanks goes in quotes as a parameter of DUE, while in the zone's own
    // TZID line it stands without them.
    const QByteArray tzid = zone.contains(' ') ? '"' + zone + '"' : zone;
    const IcsParseResult result = ParseIcs(calendar("BEGIN:VTIMEZONE\r\nTZID:" + zone + "\r\n" + observances +
                                                    "END:VTIMEZONE\r\n" + "BEGIN:VTODO\r\nUID:1\r\nDUE;TZID=" + tzid +
                                                    ":20260115T090000\r\nSUMMARY:x\r\nEND:VTODO\r\n"
                                                    "BEGIN:VTODO\r\nUID:2\r\nDUE;TZID=" +
                                                    tzid + ":20260715T090000\r\nSUMMARY:x\r\nEND:VTODO\r\n"));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QCOMPARE(skippedLines(result), QStringList());
    // `moment` holds the winter and the summer result around a bar, and section() takes them
    // apart.
    QCOMPARE(dump(result),
             (QStringList{"T|" + moment.section('|', 0, 0) + "|x|0", "T|" + moment.section('|', 1, 1) + "|x|0"}));
}

// For files kept on disk the expected items are given in full and the reasons only in part.
// Editing one of those files shifts the line numbers here.
void TestIcsFormat::readsCorpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("skipped"); // "line: a piece of the reason"

    QTest::newRow("a desktop calendar's export: its own time zone, an alarm, a journal")
        << "desktop-export.ics"
        << QStringList{"T|2026-12-15 11:30:00|Позвонить в ЖЭК\r\nспросить про счётчики, воду; отопление|0",
                       "T|2026-07-10 19:00:00|Отправить отчёт за второй квартал бухгалтерии: таблицы продаж по всем "
                       "филиалам, сводку расходов и пояснительную записку\r\nпроверить подписи|1",
                       "D|04-12|День рождения Анны"}
        << QList<int>{24, 42, 55} << QStringList{"70: FREQ=YEARLY", "78: не задача и не событие"};
    QTest::newRow("a mail program on Windows: zones by Windows names, 29 February, rules by month and day")
        << "windows-export.ics"
        << QStringList{"D|03-08|Международный женский день", "D|02-29|Годовщина свадьбы", "D|09-15|Продлить домен",
                       "T|2026-01-20 18:00:00|Продлить полис ОСАГО|0"}
        << QList<int>{14, 37, 47, 72} << QStringList{"56: не в один и тот же день", "64: нет RRULE"};
    QTest::newRow("tasks from a phone: LF line ends, no DUE, a broken moment that DTSTAMP stands in for")
        << "phone-tasks.ics"
        << QStringList{"T|2026-12-01 09:30:00|Купить молоко, хлеб; яйца|0",
                       "T|2026-12-31 00:00:00|Новогодние подарки 🎁\r\nМаме — шарф\r\nПапе — книгу\r\nфото в "
                       "C:\\Users\\Фото|0",
                       "T|2026-12-05 18:00:00|Оплатить интернет|1", "T|2026-12-10 15:00:00|Сломанная задача|0"}
        << QList<int>{4, 10, 18, 26} << QStringList{"32: нет срока"};
    QTest::newRow("two calendars one after the other")
        << "two-calendars.ics" << QStringList{"D|01-01|Новый год", "D|06-12|День России"} << QList<int>{4, 22}
        << QStringList{"15: не раз в год"};
}

void TestIcsFormat::readsCorpus()
{
    QFETCH(QString, file);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, skipped);
    const IcsParseResult result = ParseIcs(readCorpus(file));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QCOMPARE(dump(result), items);
    QCOMPARE(itemLines(result), lines);
    const QStringList got = skippedLines(result);
    // Has to stand before the loop: a mismatch ends the test here, so skipped.at(i) stays within
    // its list.
    QCOMPARE(got.size(), skipped.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        const QString line = skipped.at(i).section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ");
        const QString reason = skipped.at(i).section(QStringLiteral(": "), 1);
        QVERIFY2(got.at(i).startsWith(line) && got.at(i).contains(reason), qPrintable(got.at(i)));
    }
}

// The second column differs from the first where the way through the file changes a text: outer
// blanks go, control characters go, and each line break becomes CRLF.
void TestIcsFormat::writtenFileReadsBackAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack"); // the text as read back: line breaks as the programs keep them
    QTest::newRow("one line") << "Купить хлеб"
                              << "Купить хлеб";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("lines with commas, semicolons, backslashes") << "Список:\r\nмолоко, хлеб; яйца\r\nC:\\Users\\Фото\\"
                                                                << "Список:\r\nмолоко, хлеб; яйца\r\nC:\\Users\\Фото\\";
    // LF and CR are each a line break of their own here, and both come back as CRLF.
    QTest::newRow("lone LF and CR") << "a\nb\rc"
                                    << "a\r\nb\r\nc";
    // Letters of two bytes and emoji of four in a long line make the folds fall at many different
    // places among them.
    QTest::newRow("emoji and a long line to fold")
        << QString("🎁🎄✨") + QString(" Длинная строка с кириллицей и эмодзи 😀").repeated(8)
        << QString("🎁🎄✨") + QString(" Длинная строка с кириллицей и эмодзи 😀").repeated(8);
    QTest::newRow("blanks at the start and the end are dropped") << " \tс пробелами по краям  \t"
                                                                 << "с пробелами по краям";
    QTest::newRow("blanks inside stay") << "строка  \r\n  вторая"
                                        << "строка  \r\n  вторая";
    // The literal is broken up after each hex escape because b and c are hex digits and would
    // otherwise become part of it.
    QTest::newRow("control characters, which iCalendar cannot hold") << "a\x01"
                                                                        "b\x1F\x7F"
                                                                        "c"
                                                                     << "abc";
    QTest::newRow("a tab and quotes") << "\"в кавычках\"\tи «ёлочках»"
                                      << "\"в кавычках\"\tи «ёлочках»";
    // Only blanks are dropped at the start, not line breaks: the empty first line stays, though it
    // leaves SUMMARY with nothing to say.
    QTest::newRow("first line empty") << "\r\nвторая строка"
                                      << "\r\nвторая строка";
}

void TestIcsFormat::writtenFileReadsBackAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    // The moment given here is the stamp of the file, in UTC; the due moments below are local wall
    // time without a zone.
    IcsWriter writer(QDateTime(QDate(2026, 12, 22), QTime(10, 0), QTimeZone::utc()));
    // The same text goes into five components, so each text is tried as a task, pending and done,
    // and as a yearly date. The moments take in the end of the year 9999, the last that can be
    // read, and 29 February.
    writer.addTask("task-1@morvane", QDate(2026, 12, 22), QTime(10, 5, 7), text, false);
    writer.addTask("task-2@morvane", QDate(1999, 2, 28), QTime(0, 0, 0), text, true);
    writer.addTask("task-3@morvane", QDate(9999, 12, 31), QTime(23, 59, 59), text, false);
    writer.addYearly("date-1@morvane", QDate(2000, 2, 29), text);
    writer.addYearly("date-2@morvane", QDate(2000, 12, 31), text);
    const IcsParseResult result = ParseIcs(writer.text());
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QStringList expected{QStringLiteral("T|2026-12-22 10:05:07|%1|0").arg(readBack),
                         QStringLiteral("T|1999-02-28 00:00:00|%1|1").arg(readBack),
                         QStringLiteral("T|9999-12-31 23:59:59|%1|0").arg(readBack)};
    // A date to remember always has a name; one without is skipped.
    const bool named = !readBack.trimmed().isEmpty();
    if (named) {
        expected << QStringLiteral("D|02-29|%1").arg(readBack) << QStringLiteral("D|12-31|%1").arg(readBack);
    }
    QCOMPARE(dump(result), expected);
    // In the row with an empty text both yearly dates are skipped for want of a name, while the
    // three tasks are kept, as a task may be empty.
    QCOMPARE(result.skipped.size(), named ? 0 : 2);
}

// The round trip above would also pass if writer and reader shared a mistake. This test looks at
// the bytes and lines themselves, which other programs have to understand.
void TestIcsFormat::writesTheFormOtherProgramsRead()
{
    IcsWriter writer(QDateTime(QDate(2026, 12, 22), QTime(10, 0), QTimeZone::utc()));
    writer.addTask("task-7@morvane", QDate(2026, 12, 22), QTime(10, 5, 7),
                   QString("Первая строка\r\n") + QString("вторая, длинная; строка ").repeated(6), true);
    writer.addTask("task-8@morvane", QDate(2026, 12, 23), QTime(9, 0), "ещё", false);
    writer.addYearly("date-3@morvane", QDate(2000, 2, 29), "Касьян");
    writer.addYearly("birthday-4@morvane", QDate(2000, 4, 12), "День рождения у Анны");
    const QByteArray text = writer.text();

    // CRLF everywhere, and no line longer than 75 octets.
    QVERIFY(!text.contains("\n\n"));
    // Equal counts mean that each LF has its CR before it.
    QCOMPARE(text.count("\n"), text.count("\r\n"));
    for (const QByteArray& line : text.split('\n')) {
        // Sizes are in bytes, so a Cyrillic letter counts as two. Splitting at LF leaves the CR on
        // the line, which makes the limit 75 + 1.
        QVERIFY2(line.size() <= 76, line.constData()); // 75 and the CR
    }
    // The text is decoded while still folded. A fold inside a letter would turn it into
    // replacement characters, and the lines looked for below would not be found.
    const QString unfolded = QString::fromUtf8(text).replace("\r\n ", "");
    const QStringList lines = unfolded.split("\r\n");
    // Each entry must be a whole unfolded line. DUE has no Z, so it is local time as written,
    // while DTSTAMP is in UTC. DTEND is the day after, 1 March for 29 February, because the end
    // day does not belong to the event. 29 February is written as the last day of February and so
    // recurs in each year; 12 April needs only FREQ=YEARLY.
    for (const char* wanted :
         {"BEGIN:VCALENDAR", "VERSION:2.0", "UID:task-7@morvane", "DTSTAMP:20261222T100000Z", "DUE:20261222T100507",
          "SUMMARY:Первая строка", "STATUS:COMPLETED", "STATUS:NEEDS-ACTION", "UID:date-3@morvane",
          "DTSTART;VALUE=DATE:20000229", "DTEND;VALUE=DATE:20000301", "RRULE:FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2",
          "DTSTART;VALUE=DATE:20000412", "RRULE:FREQ=YEARLY", "SUMMARY:День рождения у Анны", "END:VCALENDAR"}) {
        QVERIFY2(lines.contains(QString::fromUtf8(wanted)), wanted);
    }
    // DESCRIPTION repeats the first line and then gives the rest, with the line break, commas and
    // semicolons escaped. A reader that shows only SUMMARY still has the first line, and ParseIcs
    // drops the repetition. The blank at the very end is expected in the file too.
    QVERIFY(lines.contains("DESCRIPTION:Первая строка\\n" + QString("вторая\\, длинная\\; строка ").repeated(6)));
}

namespace {

// A calendar of `count` components one in another, each a task.
QByteArray nested(int count)
{
    return calendar(QByteArray("BEGIN:VTODO\r\nDUE:20261222T100000\r\n").repeated(count) +
                    QByteArray("END:VTODO\r\n").repeated(count));
}

QByteArray taskWith(const QByteArray& lines)
{
    return calendar("BEGIN:VTODO\r\nDUE:20261222T100000\r\nSUMMARY:x\r\n" + lines + "END:VTODO\r\n");
}

// "CATEGORIES:c0,c1,...\r\n", `count` of them on one line.
QByteArray categories(int count)
{
    QByteArray line = "CATEGORIES:";
    for (int i = 0; i < count; ++i) {
        // A comma goes before each name but the first, so a count of 3 gives
        // "CATEGORIES:c0,c1,c2", a single line however many names there are.
        line += (i > 0 ? "," : "") + QByteArray("c") + QByteArray::number(i);
    }
    return line + "\r\n";
}

} // namespace

// Each bound is tried at its last accepted value and just past it, so a change of either kind
// shows. An empty second column means that the file has to be read.
void TestIcsFormat::refusesFilesPastTheReadersBounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty: read
    // The calendar and 31 tasks; the 32nd is one level too deep.
    QTest::newRow("32 levels") << nested(31) << "";
    QTest::newRow("33 levels") << nested(32) << "на строке 66 компоненты вложены друг в друга глубже 32 уровней";
    QTest::newRow("10,000 levels") << nested(10000) << "на строке 66 компоненты вложены друг в друга глубже 32 уровней";
    QTest::newRow("components begun as libical reads them too")
        << calendar(QByteArray("begin;X-A=1:VTODO\r\n").repeated(40) + QByteArray("END:VTODO\r\n").repeated(40))
        << "на строке 35 компоненты вложены";
    // Sixty components in all, but never more than 20 open at once, 21 with the calendar. The
    // count has to go down at each END.
    QTest::newRow("levels closed again do not add up")
        << calendar((QByteArray("BEGIN:VTODO\r\nDUE:20261222T100000\r\n").repeated(20) +
                     QByteArray("END:VTODO\r\n").repeated(20))
                        .repeated(3))
        << "";
    // The one long line libical's own reader of a string took minutes over.
    QTest::newRow("a 40 MB line") << taskWith("DESCRIPTION:" + QByteArray(40 << 20, 'x') + "\r\n")
                                  << "строка 7 длиннее 32 МБ";
    // Each piece is short: CRLF, a blank and 72 letters. Joined, the pieces come to about 40 MB
    // again, so the bound holds for the unfolded line, and the number named is that of the line
    // where it begins.
    QTest::newRow("a 40 MB line folded")
        << taskWith("DESCRIPTION:x" + QByteArray("\r\n " + QByteArray(72, 'y')).repeated((40 << 20) / 72) + "\r\n")
        << "строка 7 длиннее 32 МБ";
    // 9,998 lines and the task's own DUE and SUMMARY make exactly 10,000; the next row has one
    // more.
    QTest::newRow("10,000 lines in a task") << taskWith(QByteArray("X-A:1\r\n").repeated(10000 - 2)) << "";
    QTest::newRow("10,001 lines in a task")
        << taskWith(QByteArray("X-A:1\r\n").repeated(10000 - 1)) << "в компоненте на строке 4 больше 10000 строк";
    // One line may hold any number of categories, so the limit on lines would not stop them; they
    // have a count of their own.
    QTest::newRow("10,000 categories") << taskWith(categories(10000)) << "";
    QTest::newRow("10,001 categories on one line")
        << taskWith(categories(10001)) << "в компоненте на строке 4 больше 10000 категорий (CATEGORIES)";
    // 5,000 + 5,000 + 1 over three lines: the categories are added up for the whole component and
    // not line by line.
    QTest::newRow("10,001 categories over many lines")
        << taskWith(categories(5000) + categories(5000) + "CATEGORIES:a\r\n")
        << "в компоненте на строке 4 больше 10000 категорий (CATEGORIES)";
}

void TestIcsFormat::refusesFilesPastTheReadersBounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const IcsParseResult result = ParseIcs(bytes);
    if (refusal.isEmpty()) {
        QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
        QVERIFY(!result.items.isEmpty());
    } else {
        QVERIFY2(result.refusal.startsWith(refusal), qPrintable(result.refusal));
        QVERIFY(result.items.isEmpty());
        // A refused file gives neither items nor skipped components, not even those read before
        // the bound was passed.
        QVERIFY(result.skipped.isEmpty());
    }
}

void TestIcsFormat::readsALongLineWhole()
{
    // 4 MB on one line (a task of 2 million letters, as the planner keeps
    // them), which libical's own reader of a string took a second over.
    const QByteArray text = QByteArray("0123456789абвгд").repeated(((4 << 20) - 100) / 20);
    const IcsParseResult result = ParseIcs(taskWith("DESCRIPTION:x" + text + "\r\n"));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QCOMPARE(result.items.size(), 1);
    // taskWith() gives the summary "x" and the description begins with the same "x", so the
    // description is taken alone and the text can be compared as one piece.
    QCOMPARE(result.items.at(0).text, QStringLiteral("x") + QString::fromUtf8(text));
}

void TestIcsFormat::unmatchedYearlyRulesAreToldByTheirParts()
{
    // libical looks for a day that never comes through the centuries: 65 ms
    // an event, over two minutes for these.
    QByteArray events;
    // Even numbers start on 31 March with BYMONTH=4, so their day, 31, comes from DTSTART; odd
    // ones name 30 February outright. Neither day exists, and both kinds have to be recognised
    // from the rule's parts without searching year after year.
    for (int i = 0; i < 2000; ++i) {
        events += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nDTSTART;VALUE=DATE:2025" +
                  (i % 2 ? "0101" : "0331") + "\r\nRRULE:FREQ=YEARLY;BYMONTH=" + (i % 2 ? "2;BYMONTHDAY=30" : "4") +
                  "\r\nSUMMARY:x\r\nEND:VEVENT\r\n";
    }
    const IcsParseResult result = ParseIcs(calendar(events));
    QCOMPARE(result.items.size(), 0);
    QCOMPARE(result.skipped.size(), 2000);
    // Event 0 is an even one: BYMONTHDAY=31 in the reason is not in its rule but was filled in
    // from DTSTART. Event 1999 is odd and shows the day it names itself.
    QCOMPARE(result.skipped.at(0).reason,
             QStringLiteral("событие не повторяется ни разу: такого дня в году нет (BYMONTH=4, BYMONTHDAY=31)"));
    QCOMPARE(result.skipped.at(1999).reason,
             QStringLiteral("событие не повторяется ни разу: такого дня в году нет (BYMONTH=2, BYMONTHDAY=30)"));
}

namespace {

// A task due at 9:00 on 15 January 2026 in the zone "Europe/Berlin" as the
// file describes it: UTC+5, by one observance with `rule`. Read by the file's
// zone it is due at 7:00 in Moscow; by the system's Berlin, at 11:00.
QByteArray taskInZone(const QByteArray& rule)
{
    // Both offsets are +0500, so the rule never changes the time of the task. It only decides
    // whether the file's zone is used at all, and the two possible answers, 07:00 and 11:00,
    // cannot be confused. `rule` brings its own line break or is empty.
    return calendar("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n" + rule +
                    "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                    "BEGIN:VTODO\r\nDUE;TZID=Europe/Berlin:20260115T090000\r\nSUMMARY:x\r\nEND:VTODO\r\n");
}

} // namespace

// A zone's rule is used only if it gives about one change a year on a day that exists; otherwise
// the system's zone of that name takes over.
void TestIcsFormat::timeZoneRulesThatCannotBeExpandedAreNotUsed_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("moment");
    const QString byTheFile = QStringLiteral("2026-01-15 07:00:00");
    const QString byTheSystem = QStringLiteral("2026-01-15 11:00:00");
    QTest::newRow("no rule") << QByteArray() << byTheFile;
    QTest::newRow("yearly on the last Sunday of October")
        << QByteArray("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n") << byTheFile;
    // The seven days from 25 to 31 October hold exactly one Sunday, so this is one change a year,
    // the same as the last Sunday of the month.
    QTest::newRow("yearly on the Sunday of a week of days")
        << QByteArray("RRULE:FREQ=YEARLY;BYMONTH=10;BYMONTHDAY=25,26,27,28,29,30,31;BYDAY=SU\r\n") << byTheFile;
    // libical expanded this one until memory ran out.
    QTest::newRow("every second") << QByteArray("RRULE:FREQ=SECONDLY\r\n") << byTheSystem;
    QTest::newRow("every minute") << QByteArray("RRULE:FREQ=MINUTELY\r\n") << byTheSystem;
    QTest::newRow("every day") << QByteArray("RRULE:FREQ=DAILY\r\n") << byTheSystem;
    QTest::newRow("every month") << QByteArray("RRULE:FREQ=MONTHLY\r\n") << byTheSystem;
    // Yearly in name, but twelve hours on one day make twelve changes a year.
    QTest::newRow("yearly, every hour of a day")
        << QByteArray("RRULE:FREQ=YEARLY;BYMONTH=10;BYMONTHDAY=1;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11\r\n") << byTheSystem;
    // The rule names the first five days of the year, and five changes a year are already too many
    // for it to be used.
    QTest::newRow("yearly on every day of the year")
        << QByteArray("RRULE:FREQ=YEARLY;BYYEARDAY=1,2,3,4,5\r\n") << byTheSystem;
    QTest::newRow("yearly on 30 February, which never comes")
        << QByteArray("RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\n") << byTheSystem;
    // October has 31 days and so at most five Sundays; the sixth never comes.
    QTest::newRow("yearly on the sixth Sunday")
        << QByteArray("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=6SU\r\n") << byTheSystem;
}

void TestIcsFormat::timeZoneRulesThatCannotBeExpandedAreNotUsed()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, moment);
    const IcsParseResult result = ParseIcs(taskInZone(rule));
    QVERIFY2(result.refusal.isEmpty(), qPrintable(result.refusal));
    QCOMPARE(skippedLines(result), QStringList());
    QCOMPARE(dump(result), QStringList{QStringLiteral("T|%1|x|0").arg(moment)});
    // The report says why, when the zone of the file was not taken.
    if (moment.endsWith(QLatin1String("07:00:00"))) {
        // With the file's own zone in use nothing was replaced, so there is nothing to tell.
        QCOMPARE(notes(result), QStringList());
    } else {
        // A different zone can shift the due time by hours, here by four, so the task carries a
        // note that names the zone and says why the file's description was not used.
        QCOMPARE(notes(result).size(), 1);
        QVERIFY2(notes(result).at(0).contains(QStringLiteral("часовой пояс «Europe/Berlin» из файла не взят: ")),
                 qPrintable(notes(result).at(0)));
        QVERIFY2(toldInRussian(notes(result).at(0)), qPrintable(notes(result).at(0)));
    }
}

void TestIcsFormat::manyTimeZonesAreExpandedWithinOneBound()
{
    // Each zone from the year 1: some two thousand changes a zone up to the
    // years a moment of 2026 needs. Those past the bound of the whole file
    // are read as zones it does not describe: the time as written.
    constexpr int kZones = 100;
    QByteArray zones, tasks;
    // The three letters are the number written in base 26 with a as zero: 27 gives "abb". Each
    // zone gets a name of its own and a task that uses it.
    for (int i = 0; i < kZones; ++i) {
        // Letters only: a name with digits the system may read as an offset.
        const QByteArray name =
            QByteArray("Middle-earth/") + char('a' + i / 26 / 26) + char('a' + i / 26 % 26) + char('a' + i % 26);
        // One change a year from the year 1 to 2026 is some two thousand. With a bound of 50,000
        // for the file, about 24 zones of the 100 can be expanded.
        zones += "BEGIN:VTIMEZONE\r\nTZID:" + name +
                 "\r\nBEGIN:STANDARD\r\nDTSTART:00010101T000000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                 "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
        tasks += "BEGIN:VTODO\r\nDUE;TZID=" + name + ":20260115T090000\r\nSUMMARY:x\r\nEND:VTODO\r\n";
    }
    const IcsParseResult result = ParseIcs(calendar(zones + tasks));
    // Running into the bound costs no task: each is kept, and only the zone of the later ones is
    // given up.
    QCOMPARE(result.items.size(), kZones);
    QCOMPARE(dump(result).first(), QStringLiteral("T|2026-01-15 07:00:00|x|0"));
    // The system has no zone of this name either, so the last task keeps 09:00 as written, where
    // the first was converted from UTC+5 to 07:00.
    QCOMPARE(dump(result).last(), QStringLiteral("T|2026-01-15 09:00:00|x|0"));
    const int byTheFile = int(dump(result).count(QStringLiteral("T|2026-01-15 07:00:00|x|0")));
    // Leaves room around the expected 24 or so, since the exact number depends on how far past
    // 2026 libical expands a zone. Both extremes are ruled out: almost none expanded, and all of
    // them.
    QVERIFY2(byTheFile >= 20 && byTheFile < kZones, qPrintable(QString::number(byTheFile)));
    QVERIFY2(result.items.last().note.contains(QStringLiteral("у поясов файла вместе больше 50000 смен времени")),
             qPrintable(result.items.last().note));
}

void TestIcsFormat::momentsPastTheLastYearOfAZoneAreExpandedWithinTheBound()
{
    // libical expands a zone again from its start for every moment after the
    // last year it goes to: each time counts.
    constexpr int kTasks = 300;
    // A single zone this time, so the bound can be passed only by expanding it repeatedly. With
    // 300 tasks that happens once an expansion counts for more than 166 changes.
    const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Middle-earth/Shire\r\nBEGIN:STANDARD\r\n"
                            "DTSTART:19700101T000000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                            "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // The year 9999 lies past the last year to which libical expands a zone, so each of these
    // tasks sets off another expansion.
    const QByteArray task = "BEGIN:VTODO\r\nDUE;TZID=Middle-earth/Shire:99990115T090000\r\nSUMMARY:x\r\nEND:VTODO\r\n";
    const IcsParseResult result = ParseIcs(calendar(zone + task.repeated(kTasks)));
    QCOMPARE(result.items.size(), kTasks);
    QCOMPARE(dump(result).first(), QStringLiteral("T|9999-01-15 07:00:00|x|0"));
    // The first tasks are converted and the last are not, although they are identical: once the
    // bound is used up, the zone counts as not described. The note on the last task has to say
    // this, as the time alone would not show it.
    QCOMPARE(dump(result).last(), QStringLiteral("T|9999-01-15 09:00:00|x|0"));
    QVERIFY2(result.items.last().note.contains(QStringLiteral("у поясов файла вместе больше 50000 смен времени")),
             qPrintable(result.items.last().note));
}

// Starts a QCoreApplication and no GUI, so the tests run on a machine without a display.
QTEST_GUILESS_MAIN(TestIcsFormat)
#include "TestIcsFormat.moc"
