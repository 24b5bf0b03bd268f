// The vCard and CSV formats on their own: reading the shapes of the three
// vCard versions (folding, quoted-printable, charsets, escapes), writing
// cards that other readers take (75 octets, CRLF, whole characters), and the
// encodings and separators of CSV.
#include "ContactMapping.h"
#include "Csv.h"
#include "TextDecoding.h"
#include "VCard.h"

#include <QTest>

namespace {

// The value of the first property `name` of the only card of `bytes`.
QString valueOf(const QByteArray& bytes, const QByteArray& name)
{
    const QList<VCard> cards = ReadVCards(bytes);
    if (cards.size() != 1) {
        return QStringLiteral("<%1 cards>").arg(cards.size());
    }
    if (!cards.first().error.isEmpty()) {
        return QStringLiteral("<error: %1>").arg(cards.first().error);
    }
    for (const VCardProperty& p : cards.first().properties) {
        if (p.name == name) {
            return p.value;
        }
    }
    return QStringLiteral("<none>");
}

QByteArray card(const QByteArray& body)
{
    return "BEGIN:VCARD\r\n" + body + "END:VCARD\r\n";
}

} // namespace

class TestVCardFormat : public QObject
{
    Q_OBJECT
private slots:
    void readsValues_data();
    void readsValues();
    void unescapesAndSplits_data();
    void unescapesAndSplits();
    void writtenLinesAreFoldedAtWholeCharacters();
    void windows1251TableAgreesWithIconv();
    void fileDatesAndMoments_data();
    void fileDatesAndMoments();
    void csvFindsEncodingAndSeparator_data();
    void csvFindsEncodingAndSeparator();
    void csvKeepsQuotedLineBreaksAndReportsAnOpenQuote();
};

void TestVCardFormat::readsValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("2.1 quoted-printable UTF-8")
        << card("VERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9C=D0=B8=D1=80\r\n") << QByteArray("FN")
        << "Мир";
    QTest::newRow("2.1 soft line break inside a letter")
        << card("VERSION:2.1\r\nFN;CHARSET=UTF-8;QUOTED-PRINTABLE:=D0=9C=D0=\r\n=B8=D1=80\r\n") << QByteArray("FN")
        << "Мир";
    QTest::newRow("2.1 quoted-printable Windows-1251")
        << card("VERSION:2.1\r\nFN;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=CC=E8=F0\r\n") << QByteArray("FN")
        << "Мир";
    QTest::newRow("2.1 KOI8-R through iconv")
        << card("VERSION:2.1\r\nFN;CHARSET=KOI8-R;ENCODING=QUOTED-PRINTABLE:=ED=C9=D2\r\n") << QByteArray("FN")
        << "Мир";
    QTest::newRow("no charset, not UTF-8: Windows-1251")
        << card("VERSION:2.1\r\nFN:\xCC\xE8\xF0\r\n") << QByteArray("FN") << "Мир";
    QTest::newRow("quoted-printable line breaks")
        << card("VERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0Ac\r\n") << QByteArray("NOTE") << "a\nb\nc";
    QTest::newRow("a lone '=' stays") << card("VERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:1+1=2\r\n")
                                      << QByteArray("NOTE") << "1+1=2";
    QTest::newRow("3.0 folded inside a letter")
        << card("VERSION:3.0\r\nFN:\xD0\x9C\xD0\r\n \xB8\xD1\x80\r\n") << QByteArray("FN") << "Мир";
    QTest::newRow("3.0 folded with a tab")
        << card("VERSION:3.0\r\nNOTE:one\r\n\t two\r\n") << QByteArray("NOTE") << "one two";
    QTest::newRow("CR CR LF line ends") << QByteArray("BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:Мир\r\r\nEND:VCARD\r\r\n")
                                        << QByteArray("FN") << "Мир";
    QTest::newRow("bare LF line ends") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:Мир\nEND:VCARD\n")
                                       << QByteArray("FN") << "Мир";
    QTest::newRow("lower-case names and a group")
        << card("version:3.0\r\nitem1.fn:Мир\r\n") << QByteArray("FN") << "Мир";
    QTest::newRow("a quoted parameter with ':'")
        << card("VERSION:4.0\r\nADR;LABEL=\"a:b;c\":;;ул.;;;;\r\n") << QByteArray("ADR") << ";;ул.;;;;";
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + card("FN:Мир\r\n") << QByteArray("FN") << "Мир";
    // Files joined one after the other, each with its byte order mark.
    QTest::newRow("a BOM before a card further on")
        << "NOTE:не карточка\r\n\xEF\xBB\xBF" + card("FN:Мир\r\n") << QByteArray("FN") << "Мир";
    // A value that begins with U+FEFF keeps it (Qt's decoding drops it there).
    QTest::newRow("a value that begins with U+FEFF") << card("FN:\xEF\xBB\xBF" "Мир\r\n") << QByteArray("FN")
                                                     << QString(QChar(0xFEFF)) + "Мир";
    QTest::newRow("the same with CHARSET=UTF-8")
        << card("FN;CHARSET=UTF-8:\xEF\xBB\xBF" "Мир\r\n") << QByteArray("FN") << QString(QChar(0xFEFF)) + "Мир";
    QTest::newRow("a BOM before a property") << card("VERSION:3.0\r\n\xEF\xBB\xBF" "FN:Мир\r\n") << QByteArray("FN")
                                             << "Мир";
}

void TestVCardFormat::readsValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, name);
    QFETCH(QString, value);
    QCOMPARE(valueOf(bytes, name), value);
}

void TestVCardFormat::unescapesAndSplits_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("escapes") << R"(a\,b\;c\nd\Ne\\f)"
                             << "" << QStringList{"a,b;c\nd\ne\\f"};
    QTest::newRow("leftover escapes of quotes") << R"(\"Вектор\" it\'s)"
                                                << "" << QStringList{"\"Вектор\" it's"};
    QTest::newRow("an unknown escape keeps its backslash") << R"(C:\temp)"
                                                           << "" << QStringList{"C:\\temp"};
    QTest::newRow("structured") << R"(Иванов;Иван\;Иванович;;)"
                                << ";" << QStringList{"Иванов", "Иван;Иванович", "", ""};
    QTest::newRow("list") << R"(a\,b,c)"
                          << "," << QStringList{"a,b", "c"};
    QTest::newRow("escaped backslash before a separator") << R"(a\\;b)"
                                                          << ";" << QStringList{"a\\", "b"};
}

void TestVCardFormat::unescapesAndSplits()
{
    QFETCH(QString, value);
    QFETCH(QString, separator);
    QFETCH(QStringList, parts);
    if (separator.isEmpty()) {
        QCOMPARE(QStringList{UnescapeText(value)}, parts);
    } else {
        QCOMPARE(SplitValue(value, separator.at(0)), parts);
    }
}

void TestVCardFormat::writtenLinesAreFoldedAtWholeCharacters()
{
    ContactFields fields;
    fields.fullName = QString(100, QChar(0x0416)) + QStringLiteral("😀😀😀") + QString(50, QLatin1Char('a'));
    fields.kommentary = QStringLiteral("строка 1\nstroka; 2, \\ три\r\nчетыре");
    QByteArray out;
    WriteVCard(VCardOfContact(fields, QStringLiteral("Группа, с запятой")), out);
    QVERIFY(out.endsWith("END:VCARD\r\n"));
    QVERIFY(!out.replace("\r\n", "").contains('\n'));
    QByteArray again;
    WriteVCard(VCardOfContact(fields, QStringLiteral("Группа, с запятой")), again);
    const QList<QByteArray> lines = again.split('\n');
    for (const QByteArray& raw : lines) {
        if (raw.isEmpty()) {
            continue;
        }
        QVERIFY2(raw.endsWith('\r'), raw.constData());
        const QByteArray line = raw.chopped(1);
        QVERIFY2(line.size() <= 75, line.constData());
        // A line holds whole characters: it is valid UTF-8 on its own.
        QVERIFY2(IsUtf8(line), line.toHex().constData());
    }
    const QList<VCard> cards = ReadVCards(again);
    QCOMPARE(cards.size(), 1);
    const ImportedContact back = ContactFromVCard(cards.first());
    QCOMPARE(back.fields.fullName, fields.fullName);
    QCOMPARE(back.fields.kommentary, fields.kommentary);
    QCOMPARE(back.group, QStringLiteral("Группа, с запятой"));
}

void TestVCardFormat::windows1251TableAgreesWithIconv()
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98) {
            continue; // no character in Windows-1251
        }
        const QByteArray byte(1, char(b));
        const std::optional<QString> iconv = DecodeText(byte, "CP1251-via-iconv");
        QVERIFY(!iconv.has_value()); // an unknown charset is refused, not guessed
        const std::optional<QString> reference = DecodeText(byte, "MS-CYRL"); // iconv's name of it
        QVERIFY(reference.has_value());
        QCOMPARE(DecodeWindows1251(byte), *reference);
    }
}

void TestVCardFormat::fileDatesAndMoments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date"); // "" when it is no date
    QTest::addColumn<bool>("hasYear");
    QTest::addColumn<QString>("time");
    QTest::newRow("ISO date") << "1985-03-05"
                              << "1985-03-05" << true << "";
    QTest::newRow("basic date") << "19850305"
                                << "1985-03-05" << true << "";
    QTest::newRow("no year, 4.0") << "--0229"
                                  << "2000-02-29" << false << "";
    QTest::newRow("no year, extended") << "--02-29"
                                       << "2000-02-29" << false << "";
    QTest::newRow("Russian") << "05.03.1985"
                             << "1985-03-05" << true << "";
    QTest::newRow("Outlook English") << "3/5/1985"
                                     << "1985-03-05" << true << "";
    QTest::newRow("UTC moment to Moscow") << "2020-06-15T22:30:00Z"
                                          << "2020-06-16" << true << "01:30";
    QTest::newRow("UTC moment in Moscow's summer time of 2010") << "2010-06-15T22:30:00Z"
                                                                << "2010-06-16" << true << "02:30";
    QTest::newRow("zoned moment") << "20150820T150000+0200"
                                  << "2015-08-20" << true << "16:00";
    QTest::newRow("floating moment") << "2015-08-20T15:00:00"
                                     << "2015-08-20" << true << "15:00";
    QTest::newRow("30 February") << "1985-02-30"
                                 << "" << false << "";
    QTest::newRow("text") << "весной"
                          << "" << false << "";
}

void TestVCardFormat::fileDatesAndMoments()
{
    QFETCH(QString, text);
    QFETCH(QString, date);
    QFETCH(bool, hasYear);
    QFETCH(QString, time);
    const std::optional<FileDate> parsed = ParseFileDate(text);
    if (date.isEmpty()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(parsed->date.toString(Qt::ISODate), date);
    QCOMPARE(parsed->hasYear, hasYear);
    QCOMPARE(parsed->hasTime ? parsed->time.toString(QStringLiteral("HH:mm")) : QString(), time);
}

void TestVCardFormat::csvFindsEncodingAndSeparator_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("firstCell");
    QTest::newRow("UTF-8, comma") << QByteArray("Имя,Фамилия\n") << "UTF-8"
                                  << ","
                                  << "Имя";
    QTest::newRow("UTF-8 BOM, semicolon") << QByteArray("\xEF\xBB\xBFИмя;Фамилия\n") << "UTF-8 с BOM"
                                          << ";"
                                          << "Имя";
    QTest::newRow("Windows-1251, semicolon")
        << QByteArray("\xC8\xEC\xFF;\xD4\xE0\xEC\xE8\xEB\xE8\xFF\r\n") << "Windows-1251"
        << ";"
        << "Имя";
    QTest::newRow("semicolons inside quotes do not count") << QByteArray("\"a;b;c\",d\n") << "UTF-8"
                                                           << ","
                                                           << "a;b;c";
    QTest::newRow("tab") << QByteArray("Name\tPhone\n") << "UTF-8"
                         << "\t"
                         << "Name";
}

void TestVCardFormat::csvFindsEncodingAndSeparator()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, separator);
    QFETCH(QString, firstCell);
    const CsvTable table = ReadCsv(bytes);
    QCOMPARE(table.encoding, encoding);
    QCOMPARE(QString(table.separator), separator);
    QVERIFY(!table.records.isEmpty());
    QCOMPARE(table.records.first().cells.first(), firstCell);
}

void TestVCardFormat::csvKeepsQuotedLineBreaksAndReportsAnOpenQuote()
{
    const CsvTable table = ReadCsv("a,b\r\n\"1\r\n2\",\"x \"\"y\"\"\"\r\n3,4\r\n\"open,5\r\n6\r\n");
    QCOMPARE(table.records.size(), 4);
    QCOMPARE(table.records.at(1).cells, (QStringList{"1\r\n2", "x \"y\""})); // as written
    QCOMPARE(table.records.at(1).line, 2);
    QCOMPARE(table.records.at(2).cells, (QStringList{"3", "4"}));
    QCOMPARE(table.records.at(2).line, 4);
    QCOMPARE(table.records.at(3).line, 5);
    QVERIFY(table.records.at(3).error.contains("не закрыта"));
}

QTEST_GUILESS_MAIN(TestVCardFormat)
#include "TestVCardFormat.moc"
