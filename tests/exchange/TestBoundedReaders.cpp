// Files made to hurt the contact readers: cards nested without end, lines and
// values of many megabytes, a card of countless properties or categories, a
// CSV row of countless cells or labels. Each is made here by a generator. A
// bound passed skips that card or row with a reason that names the bound and
// stores nothing of it; the other cards and rows of the file are stored.
#include "ContactExchange.h"
#include "Database.h"
#include "TempDatabase.h"

#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Generator = std::function<QByteArray()>;

// Carries no CATEGORIES, and neither does kAfter, so a group found after the import can only have
// come from the hostile card. Its four lines fix the line numbers that the test rows expect.
const QByteArray kBefore = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Перед\r\nEND:VCARD\r\n"; // lines 1-4
const QByteArray kAfter = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:После\r\nEND:VCARD\r\n";

// A card between kBefore and kAfter: its BEGIN at line 5, its FN at line 6,
// `body` from line 7 on.
QByteArray hostileCard(const QByteArray& body)
{
    // `body` must end with its own line break, or END:VCARD would run on from its last line.
    return kBefore + "BEGIN:VCARD\r\nFN:Враг\r\n" + body + "END:VCARD\r\n" + kAfter;
}

// Reserves the full size first, so that pieces added by the hundred thousand do not make the array
// grow again and again.
QByteArray repeated(const QByteArray& piece, qsizetype n)
{
    QByteArray out;
    out.reserve(piece.size() * n);
    for (qsizetype i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// The separator stands only between items: numbered("g", 3, ",") gives "g0,g1,g2". All items
// differ, which the bounds on different categories depend on.
QByteArray numbered(const char* prefix, int n, const char* separator)
{
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        out += (i > 0 ? separator : "") + QByteArray(prefix) + QByteArray::number(i);
    }
    return out;
}

// Cards nested `depth` deep, each named by its level, each ended.
QByteArray nested(int depth)
{
    QByteArray out = kBefore;
    for (int level = 1; level <= depth; ++level) {
        out += "BEGIN:VCARD\r\nFN:Уровень " + QByteArray::number(level) + "\r\n";
    }
    out += repeated("END:VCARD\r\n", depth);
    return out + kAfter;
}

// The names that nested() gives its cards, both ends included, from the outermost inwards.
QStringList levels(int from, int to)
{
    QStringList names;
    for (int level = from; level <= to; ++level) {
        names << u"Уровень %1"_s.arg(level);
    }
    return names;
}

const QByteArray kCsvHeader = "Name,Phone 1 - Value,Group Membership\r\n"; // line 1
// The empty third cell keeps this row out of any group, so the count of groups stays 0 unless the
// hostile row leaves one.
const QByteArray kCsvBefore = "Перед,+7 1,\r\n";                           // line 2, the hostile row at 3
const QByteArray kCsvAfter = "После,+7 2,\r\n";

QByteArray hostileRow(const QByteArray& row)
{
    return kCsvHeader + kCsvBefore + row + "\r\n" + kCsvAfter;
}

// The no-break spaces are part of the expected reason, which is compared character for character.
const QString kMillion = u"1\u00A0000\u00A0000"_s;

} // namespace

Q_DECLARE_METATYPE(Generator)

class TestBoundedReaders : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    // Qt Test takes the rows for a test from the slot of the same name ending in _data, so the two
    // must be renamed together.
    void boundPassedSkipsThatCardOrRowAlone_data();
    void boundPassedSkipsThatCardOrRowAlone();
    void repeatedCategoriesGiveOneGroup_data();
    void repeatedCategoriesGiveOneGroup();
    void cardsAtTheDepthBoundAreAllRead();
};

// Qt Test calls this after each data row, also when a failed check has left the test early, so the
// next row does not start on an open connection.
void TestBoundedReaders::cleanup()
{
    CloseDatabase();
}

void TestBoundedReaders::boundPassedSkipsThatCardOrRowAlone_data()
{
    // A row holds the generator, not its bytes: all rows are built before the first one runs, and
    // the inputs of many megabytes would otherwise be in memory together.
    QTest::addColumn<Generator>("make");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("name"); // the skipped card or row, named in the report

    const QString tooDeep = u"карточки вложены одна в другую глубже 32 уровней: эта карточка и все, что начаты "
                            "внутри неё, не прочитаны"_s;
    // 300,000 levels; level 33 begins at line 5 + 2 * 32. Level 32 holds it
    // and is skipped; the levels around it are cards of their own.
    QTest::newRow("cards nested 300,000 deep")
        << Generator([] { return nested(300000); }) << 69 << tooDeep
        << (QStringList{u"Перед"_s} + levels(1, 31) + QStringList{u"После"_s}) << u"Уровень 32"_s;
    // kAfter comes first because, with no END, a card placed last would be just one more level.
    // Level 33 still begins at 4 + 1 + 2 * 32 = 69. The unended cards store nothing, and the test
    // leaves out the reports that say only that.
    QTest::newRow("cards nested 300,000 deep, never ended")
        << Generator([] { return kAfter + repeated("BEGIN:VCARD\r\nFN:x\r\n", 300000); }) << 69 << tooDeep
        << QStringList{u"После"_s} << u"x"_s;

    const QString tooLong = u"строка со всеми её продолжениями длиннее 16 МБ"_s;
    // 17,000 pieces of 1,000 characters are 17,000,000, over 16 * 1024 * 1024 = 16,777,216 even
    // without the folds' spaces and line breaks. The value is over a million characters too, but
    // the reason expected is the line's, at the line where the property begins.
    QTest::newRow("a note of 17 MB in folds")
        << Generator([] { return hostileCard("NOTE:x\r\n" + repeated(" " + QByteArray(1000, 'y') + "\r\n", 17000)); })
        << 7 << tooLong << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    QTest::newRow("a note of 17 MB on one line")
        << Generator([] { return hostileCard("NOTE:" + QByteArray(17 * 1024 * 1024, 'y') + "\r\n"); }) << 7 << tooLong
        << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    // Each "=" at a line's end joins the next line without a leading space; the final "x" has
    // none, so END:VCARD stays a line of its own.
    QTest::newRow("a quoted-printable note of 17 MB in soft line breaks") << Generator([] {
        return hostileCard("NOTE;ENCODING=QUOTED-PRINTABLE:" + repeated(QByteArray(1000, 'y') + "=\r\n", 17000) +
                           "x\r\n");
    }) << 7 << tooLong << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    QTest::newRow("an address of 17 MB going on after backslashes")
        << Generator([] { return hostileCard("ADR:;;" + repeated(QByteArray(1000, 'y') + "\\\r\n", 17000) + "z\r\n"); })
        << 7 << tooLong << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;

    // "ж" takes two bytes in UTF-8: the value is 2,000,002 bytes but 1,000,001 characters, one
    // over the bound, and the line stays far below 16 MB.
    QTest::newRow("a note of a million characters and one")
        << Generator([] { return hostileCard("NOTE:" + repeated("ж", 1000001) + "\r\n"); }) << 7
        << u"значение NOTE длиннее %1 знаков"_s.arg(kMillion) << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    // "a" and then lines of 11 characters, each 13 with the line break:
    // the 76,924th line would make it 1,000,001.
    QTest::newRow("a note going on on 200,000 unfolded lines")
        << Generator([] { return hostileCard("NOTE:a\r\n" + repeated("продолжение\r\n", 200000)); }) << 7 + 76924
        << u"значение NOTE длиннее %1 знаков"_s.arg(kMillion) << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    // FN and 9,999 phones make 10,000 properties: the next phone is one too many.
    QTest::newRow("20,000 phones") << Generator([] { return hostileCard(repeated("TEL:+7 916 000-00-00\r\n", 20000)); })
                                   << 7 + 9999 << u"в карточке больше 10\u00A0000 свойств"_s
                                   << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    // About 8 MB on one line, so the bound on parameters is met and not the one on the line's
    // length.
    QTest::newRow("a phone of 4,000,000 parameters")
        << Generator([] { return hostileCard("TEL" + repeated(";A", 4000000) + ":+7 1\r\n"); }) << 7
        << u"у свойства TEL больше 1000 параметров и их значений"_s << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    // A single TYPE parameter with 1,000 times CELL and one HOME: the values count, not only the
    // parameters. The reason names the property with its "item1." prefix.
    QTest::newRow("a phone of 1001 types")
        << Generator([] { return hostileCard("item1.TEL;TYPE=" + repeated("CELL,", 1000) + "HOME:+7 1\r\n"); }) << 7
        << u"у свойства item1.TEL больше 1000 параметров и их значений"_s << QStringList{u"Перед"_s, u"После"_s}
        << u"Враг"_s;
    QTest::newRow("1001 different categories")
        << Generator([] { return hostileCard("TEL:+7 1\r\nCATEGORIES:" + numbered("g", 1001, ",") + "\r\n"); }) << 8
        << u"больше 1000 разных категорий (групп)"_s << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
    QTest::newRow("300,000 different categories on 300 lines") << Generator([] {
        QByteArray body;
        for (int i = 0; i < 300; ++i) {
            body += "CATEGORIES:" + numbered(QByteArray("g" + QByteArray::number(i) + "-"), 1000, ",") + "\r\n";
        }
        return hostileCard(body);
    }) << 8 << u"больше 1000 разных категорий (групп)"_s << QStringList{u"Перед"_s, u"После"_s}
                                                               << u"Враг"_s;

    // Name, phone and an empty third cell, then 998 more: 1,001 cells. The report is expected to
    // give no name for this row.
    QTest::newRow("CSV: a row of 1001 cells")
        << Generator([] { return hostileRow("Враг,+7 3," + repeated(",x", 998)); }) << 3
        << u"в строке больше 1000 столбцов"_s << QStringList{u"Перед"_s, u"После"_s} << QString();
    QTest::newRow("CSV: a quoted cell of a million characters and one")
        << Generator([] { return hostileRow("Враг,\"" + repeated("7", 1000001) + "\","); }) << 3
        << u"значение в столбце 2 длиннее %1 знаков"_s.arg(kMillion) << QStringList{u"Перед"_s, u"После"_s}
        << QString();
    // The cell starts with a space and "x", so the quotes after it are plain characters and do not
    // open a quoted cell. With "x" they make 1,000,001, whether or not the space counts.
    QTest::newRow("CSV: an unquoted cell of a million quotes and one")
        << Generator([] { return hostileRow("Враг,+7 3, x" + QByteArray(1000000, '"')); }) << 3
        << u"значение в столбце 3 длиннее %1 знаков"_s.arg(kMillion) << QStringList{u"Перед"_s, u"После"_s}
        << QString();
    // Only three cells, all within their length, so the labels alone pass a bound; here the report
    // does name the contact.
    QTest::newRow("CSV: 2000 different labels")
        << Generator([] { return hostileRow("Враг,+7 3,\"" + numbered("g", 2000, " ::: ") + "\""); }) << 3
        << u"больше 1000 разных категорий (групп)"_s << QStringList{u"Перед"_s, u"После"_s} << u"Враг"_s;
}

void TestBoundedReaders::boundPassedSkipsThatCardOrRowAlone()
{
    QFETCH(Generator, make);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QFETCH(QStringList, stored);
    QFETCH(QString, name);
    TempDatabase db;
    db.connect();
    // ImportContacts is given only the bytes, so the database must be connected before the call.
    const ImportReport report = ImportContacts(make());
    QStringList skipped;
    for (const SkippedContact& s : report.skipped) {
        // Cards left without an END have a report of their own; dropping those leaves the one
        // report about the bound, which must then match in number, line, name and reason.
        if (s.reason != u"карточка не закончена строкой END:VCARD"_s) {
            skipped << QString::number(s.line) + u": "_s + s.name + u": "_s + s.reason;
        }
    }
    QCOMPARE(skipped, QStringList{QString::number(line) + u": "_s + name + u": "_s + reason});
    QCOMPARE(report.imported, int(stored.size()));
    // Nothing of the skipped card or row: no contact, no group.
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"), stored);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS").toInt(), 0);
}

void TestBoundedReaders::repeatedCategoriesGiveOneGroup_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("comment");
    // 300,000 labels in 599,999 characters: below the bound on a value's length, so only a count
    // that took repeats for different categories could refuse it.
    const QByteArray many = repeated("Я,", 299999) + "Я";
    QTest::newRow("vCard, 300,000 on one line")
        << QByteArray("BEGIN:VCARD\r\nFN:Иванов\r\nCATEGORIES:" + many + "\r\nEND:VCARD\r\n") << QString();
    // "Я" and g0 to g998 make exactly 1,000 different categories, and the repeats on the next line
    // must add none. The first category becomes the group; the other 999 are expected in the
    // comment, in their order.
    QTest::newRow("vCard, 1000 different, then 300,000 repeated")
        << QByteArray("BEGIN:VCARD\r\nFN:Иванов\r\nCATEGORIES:Я," + numbered("g", 999, ",") + "\r\nCATEGORIES:" + many +
                      "\r\nEND:VCARD\r\n")
        << u"Другие группы: "_s + QString::fromLatin1(numbered("g", 999, ", "));
    QTest::newRow("CSV, 300,000 labels") << QByteArray(kCsvHeader + "Иванов,+7 1,\"" + repeated("Я;", 299999) +
                                                       "Я\"\r\n")
                                         << QString();
}

void TestBoundedReaders::repeatedCategoriesGiveOneGroup()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, comment);
    TempDatabase db;
    db.connect();
    const ImportReport report = ImportContacts(bytes);
    QCOMPARE(report.imported, 1);
    QVERIFY(report.skipped.isEmpty());
    QCOMPARE(report.groupsCreated, 1);
    // Columns are joined with "|", so an empty comment leaves the line ending in "|". The inner
    // join would lose a contact whose IDPARENT matches no folder.
    QCOMPARE(db.rows("SELECT p.FULLNAME, f.FULLNAME, p.KOMMENTARY FROM TBL_PRIVATE p "
                     "JOIN TBL_FOLDERS f ON f.ID = p.IDPARENT"),
             QStringList{u"Иванов|Я|"_s + comment});
}

// The bound is no lower than it says: 32 cards inside one another are all read.
void TestBoundedReaders::cardsAtTheDepthBoundAreAllRead()
{
    TempDatabase db;
    db.connect();
    const ImportReport report = ImportContacts(nested(32));
    // Every level is ended here, so no report is filtered out: the list must be quite empty, and
    // all 34 contacts stored from the outermost card inwards.
    QVERIFY(report.skipped.isEmpty());
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"),
             QStringList{u"Перед"_s} + levels(1, 32) + QStringList{u"После"_s});
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBoundedReaders)
#include "TestBoundedReaders.moc"
