// The vCard and CSV formats on their own: reading the shapes of the three
// vCard versions (folding, quoted-printable, charsets, escapes), writing
// cards that other readers take (75 octets, CRLF, whole characters), the
// encodings and separators of CSV, and the guess of the encoding of text
// that names none.
#include "ContactMapping.h"
#include "Csv.h"
#include "TextDecoding.h"
#include "VCard.h"

#include <QScopeGuard>
#include <QTest>
#include <iconv.h>

namespace {

// The value of the first property `name` of the only card of `bytes`.
QString valueOf(const QByteArray& bytes, const QByteArray& name)
{
    // Each failure comes back as text in angle brackets, so the QCOMPARE in readsValues prints its
    // cause beside the expected value. The order of the checks matters: first() needs a card, and
    // the properties are looked at only when the card carries no error.
    const QList<VCard> cards = ReadVCards(bytes);
    if (cards.size() != 1) {
        return QStringLiteral("<%1 cards>").arg(cards.size());
    }
    if (!cards.first().error.isEmpty()) {
        return QStringLiteral("<error: %1>").arg(cards.first().error);
    }
    // The names are compared exactly, byte for byte. A row that expects "FN" from a line
    // "item1.fn:" passes only if the reader has dropped the group and upper-cased the name.
    for (const VCardProperty& p : cards.first().properties) {
        if (p.name == name) {
            return p.value;
        }
    }
    return QStringLiteral("<none>");
}

// The body must end its own last line with CRLF, or END:VCARD would run on into the last value. No
// VERSION line is added; a row that needs one writes it in the body.
QByteArray card(const QByteArray& body)
{
    return "BEGIN:VCARD\r\n" + body + "END:VCARD\r\n";
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus "_data": the data slot fills the table
// first, then the test slot runs once for each row and takes the columns by name with QFETCH. The
// class has no fields, so no test depends on what another left behind.
class TestVCardFormat : public QObject
{
    Q_OBJECT
private slots:
    void readsValues_data();
    void readsValues();
    void unescapesAndSplits_data();
    void unescapesAndSplits();
    void writtenLinesAreFoldedAtWholeCharacters();
    void windows1251AgreesWithIconv();
    void singleByteCharsetsAgreeWithIconv_data();
    void singleByteCharsetsAgreeWithIconv();
    void fileDatesAndMoments_data();
    void fileDatesAndMoments();
    void csvFindsEncodingAndSeparator_data();
    void csvFindsEncodingAndSeparator();
    void csvKeepsQuotedLineBreaksAndReportsAnOpenQuote();
    void guessesTheEncodingOfUnmarkedText_data();
    void guessesTheEncodingOfUnmarkedText();
    void valuesOfOneFileAreReadAlike();
    void utf16IsToldByItsZeroBytes_data();
    void utf16IsToldByItsZeroBytes();
};

void TestVCardFormat::readsValues_data()
{
    // The column names and types must match the QFETCH calls in readsValues. A plain literal
    // streamed into a row is stored as a QString, which is why the byte columns are given an
    // explicit QByteArray.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("value");
    // D0 9C, D0 B8 and D1 80 are the UTF-8 pairs of the three letters.
    QTest::newRow("2.1 quoted-printable UTF-8")
        << card("VERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9C=D0=B8=D1=80\r\n") << QByteArray("FN")
        << "Мир";
    // The '=' at the line end is a soft break, and it falls between D0 and B8, the two bytes of
    // "и". The lines must be joined as bytes before the charset is applied. The parameter also
    // stands bare here, without "ENCODING=".
    QTest::newRow("2.1 soft line break inside a letter")
        << card("VERSION:2.1\r\nFN;CHARSET=UTF-8;QUOTED-PRINTABLE:=D0=9C=D0=\r\n=B8=D1=80\r\n") << QByteArray("FN")
        << "Мир";
    QTest::newRow("2.1 quoted-printable Windows-1251")
        << card("VERSION:2.1\r\nFN;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=CC=E8=F0\r\n") << QByteArray("FN")
        << "Мир";
    QTest::newRow("2.1 KOI8-R through iconv")
        << card("VERSION:2.1\r\nFN;CHARSET=KOI8-R;ENCODING=QUOTED-PRINTABLE:=ED=C9=D2\r\n") << QByteArray("FN")
        << "Мир";
    // CC opens a two-byte UTF-8 sequence, but E8 cannot continue one, so the value is not UTF-8
    // and its encoding has to be guessed.
    QTest::newRow("no charset, not UTF-8: Windows-1251")
        << card("VERSION:2.1\r\nFN:\xCC\xE8\xF0\r\n") << QByteArray("FN") << "Мир";
    // Windows-1251 defines these three bytes too and would give "нЙТ", so the guess must weigh how
    // plausible the word is, not only whether the bytes can be decoded.
    QTest::newRow("no charset, KOI8-R") << card("VERSION:2.1\r\nFN:\xED\xC9\xD2\r\n") << QByteArray("FN") << "Мир";
    QTest::newRow("no charset, Windows-1250")
        << card("VERSION:2.1\r\nFN:Pawe\xB3 Wi\x9Cniewski\r\n") << QByteArray("FN") << "Paweł Wiśniewski";
    // The quoted-printable layer must come off before the guess: only then are there bytes E9 and
    // E8 to judge.
    QTest::newRow("no charset, Latin-1 in quoted-printable")
        << card("VERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:H=E9l=E8ne Dupr=E9\r\n") << QByteArray("FN")
        << "Hélène Dupré";
    // The character is the bytes 95 5C, and 5C is also the ASCII backslash. Escapes may be looked
    // for only after decoding, or half of the character would be taken for one. The literal is cut
    // before "c" because a hex escape swallows all hex digits that follow it.
    QTest::newRow("no charset, Shift_JIS, a trail byte that is a backslash")
        << card("VERSION:2.1\r\nFN:\x8ER\x93"
                "c\x91\xBE\x98Y\r\nNOTE:\x95\\\r\n")
        << QByteArray("NOTE") << "表";
    // Both =0D=0A and a lone =0A become a single \n in the value.
    QTest::newRow("quoted-printable line breaks")
        << card("VERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0Ac\r\n") << QByteArray("NOTE") << "a\nb\nc";
    // Only one hex digit follows the '=', so it is no quoted-printable code, and both characters
    // are kept.
    QTest::newRow("a lone '=' stays") << card("VERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:1+1=2\r\n")
                                      << QByteArray("NOTE") << "1+1=2";
    // The fold separates D0 from B8, so unfolding has to work on bytes. Decoding line by line
    // would spoil the letter.
    QTest::newRow("3.0 folded inside a letter")
        << card("VERSION:3.0\r\nFN:\xD0\x9C\xD0\r\n \xB8\xD1\x80\r\n") << QByteArray("FN") << "Мир";
    // Unfolding removes the line break and just one white-space character, here the tab. The space
    // after it belongs to the value and keeps the two words apart.
    QTest::newRow("3.0 folded with a tab")
        << card("VERSION:3.0\r\nNOTE:one\r\n\t two\r\n") << QByteArray("NOTE") << "one two";
    QTest::newRow("CR CR LF line ends") << QByteArray("BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:Мир\r\r\nEND:VCARD\r\r\n")
                                        << QByteArray("FN") << "Мир";
    QTest::newRow("bare LF line ends") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:Мир\nEND:VCARD\n")
                                       << QByteArray("FN") << "Мир";
    QTest::newRow("lower-case names and a group")
        << card("version:3.0\r\nitem1.fn:Мир\r\n") << QByteArray("FN") << "Мир";
    // The value starts at the first ':' outside quotes. A cut at the very first colon would give
    // b;c":;;ул.;;;; instead.
    QTest::newRow("a quoted parameter with ':'")
        << card("VERSION:4.0\r\nADR;LABEL=\"a:b;c\":;;ул.;;;;\r\n") << QByteArray("ADR") << ";;ул.;;;;";
    // If the mark stayed, the first line would not read BEGIN:VCARD and the card would be missed.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + card("FN:Мир\r\n") << QByteArray("FN") << "Мир";
    // Files joined one after the other, each with its byte order mark.
    QTest::newRow("a BOM before a card further on")
        << "NOTE:не карточка\r\n\xEF\xBB\xBF" + card("FN:Мир\r\n") << QByteArray("FN") << "Мир";
    // A value that begins with U+FEFF keeps it (Qt's decoding drops it there).
    QTest::newRow("a value that begins with U+FEFF") << card("FN:\xEF\xBB\xBF"
                                                             "Мир\r\n")
                                                     << QByteArray("FN") << QString(QChar(0xFEFF)) + "Мир";
    QTest::newRow("the same with CHARSET=UTF-8") << card("FN;CHARSET=UTF-8:\xEF\xBB\xBF"
                                                         "Мир\r\n")
                                                 << QByteArray("FN") << QString(QChar(0xFEFF)) + "Мир";
    // At the start of a line the mark is dropped, or it would become part of the name and FN would
    // not be found. After the colon, as in the two rows above, it belongs to the value.
    QTest::newRow("a BOM before a property") << card("VERSION:3.0\r\n\xEF\xBB\xBF"
                                                     "FN:Мир\r\n")
                                             << QByteArray("FN") << "Мир";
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
    // An empty separator selects UnescapeText on the whole value; otherwise its first character
    // goes to SplitValue. The values are raw string literals, so each backslash shown is in the
    // data.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("parts");
    // The escaped comma and semicolon lose their backslash, \n and \N both give a line break, and
    // a doubled backslash gives one.
    QTest::newRow("escapes") << R"(a\,b\;c\nd\Ne\\f)"
                             << "" << QStringList{"a,b;c\nd\ne\\f"};
    QTest::newRow("leftover escapes of quotes") << R"(\"Вектор\" it\'s)"
                                                << "" << QStringList{"\"Вектор\" it's"};
    // \t is not an escape of the format: it must not turn into a tab, nor may the backslash
    // vanish.
    QTest::newRow("an unknown escape keeps its backslash") << R"(C:\temp)"
                                                           << "" << QStringList{"C:\\temp"};
    // The escaped semicolon stays inside its part, and the two at the end give two empty parts.
    // They must not be dropped, since a structured value is read by position.
    QTest::newRow("structured") << R"(Иванов;Иван\;Иванович;;)"
                                << ";" << QStringList{"Иванов", "Иван;Иванович", "", ""};
    QTest::newRow("list") << R"(a\,b,c)"
                          << "," << QStringList{"a,b", "c"};
    // The first backslash escapes the second, so the semicolon does separate. Looking only at the
    // character before it would wrongly take it as escaped.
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
    // The name mixes characters of 2, 4 and 1 octets in UTF-8: 200 + 12 + 50 = 262 octets, so it
    // must be folded several times. Each emoji is also two UTF-16 units, which a fold must not
    // part.
    fields.fullName = QString(100, QChar(0x0416)) + QStringLiteral("😀😀😀") + QString(50, QLatin1Char('a'));
    // The comment holds what has to be escaped: a raw line break would end the property, and a
    // bare backslash could be read as the start of an escape.
    fields.kommentary = QStringLiteral("строка 1\nstroka; 2, \\ три\r\nчетыре");
    QByteArray out;
    WriteVCard(VCardOfContact(fields, QStringLiteral("Группа, с запятой")), out);
    QVERIFY(out.endsWith("END:VCARD\r\n"));
    // replace() changes `out` itself. With each CRLF gone, any \n left would be a bare line feed.
    // This destroys the card, which is why it is written anew into `again` below.
    QVERIFY(!out.replace("\r\n", "").contains('\n'));
    QByteArray again;
    WriteVCard(VCardOfContact(fields, QStringLiteral("Группа, с запятой")), again);
    // Splitting at \n leaves the \r on each line and an empty piece after the last line break,
    // which the loop skips.
    const QList<QByteArray> lines = again.split('\n');
    for (const QByteArray& raw : lines) {
        if (raw.isEmpty()) {
            continue;
        }
        QVERIFY2(raw.endsWith('\r'), raw.constData());
        const QByteArray line = raw.chopped(1);
        // The limit counts octets without the line break, so the \r is cut off first. The leading
        // space of a continuation line does count.
        QVERIFY2(line.size() <= 75, line.constData());
        // A line holds whole characters: it is valid UTF-8 on its own.
        QVERIFY2(IsUtf8(line), line.toHex().constData());
    }
    // The round trip: folding and escaping must be undone exactly by the reader.
    const QList<VCard> cards = ReadVCards(again);
    QCOMPARE(cards.size(), 1);
    const ImportedContact back = ContactFromVCard(cards.first());
    QCOMPARE(back.fields.fullName, fields.fullName);
    QCOMPARE(back.fields.kommentary, fields.kommentary);
    // The comma in the group name must not split it into two groups on the way back.
    QCOMPARE(back.group, QStringLiteral("Группа, с запятой"));
}

void TestVCardFormat::windows1251AgreesWithIconv()
{
    // The lower half is plain ASCII, so only the upper 128 bytes are compared.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98) {
            continue; // no character in Windows-1251
        }
        const QByteArray byte(1, char(b));
        const std::optional<QString> iconv = DecodeText(byte, "CP1251-via-iconv");
        QVERIFY(!iconv.has_value()); // an unknown charset is refused, not guessed
        const std::optional<QString> reference = DecodeText(byte, "MS-CYRL"); // iconv's name of it
        QVERIFY(reference.has_value());
        // The two ways of decoding must agree byte by byte; for example, C0 must give "А" (U+0410)
        // from both.
        QCOMPARE(DecodeWindows1251(byte), *reference);
    }
}

void TestVCardFormat::singleByteCharsetsAgreeWithIconv_data()
{
    QTest::addColumn<QByteArray>("charset");
    for (const char* charset : {"windows-1250", "windows-1252", "windows-1254", "windows-1257", "KOI8-R", "KOI8-U",
                                "ISO-8859-5", "ISO-8859-2", "ISO-8859-15"}) {
        // The charset's name is also the row's name, so a failure tells which code page is
        // concerned.
        QTest::newRow(charset) << QByteArray(charset);
    }
}

// Every byte reads as the system's iconv reads it, and a byte the code page
// leaves undefined is refused as iconv refuses it.
void TestVCardFormat::singleByteCharsetsAgreeWithIconv()
{
    QFETCH(QByteArray, charset);
    // The target names its byte order because plain "UTF-16" may put a byte order mark first, and
    // out[0] would then be the mark instead of the character.
    iconv_t cd = iconv_open("UTF-16LE", charset.constData());
    // iconv_open reports failure as -1 cast to iconv_t, not as null. The check comes before the
    // guard, so that iconv_close gets only a valid descriptor.
    QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
    // QVERIFY and QCOMPARE leave the function when they fail; the guard closes the descriptor on
    // those paths too.
    const auto closed = qScopeGuard([cd] { iconv_close(cd); });
    // The loop starts at 0, so the zero byte is covered: it must come back as a string holding one
    // U+0000, not as an empty string.
    for (int b = 0; b <= 0xFF; ++b) {
        char in = char(b);
        char16_t out[4] = {};
        // iconv moves both pointers and lowers both counters, so they are set afresh for each
        // byte.
        char* from = &in;
        size_t fromLeft = 1;
        char* to = reinterpret_cast<char*>(out);
        size_t toLeft = sizeof(out);
        // A call with null buffers puts the descriptor back into its initial state, so a refused
        // byte cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool defined = iconv(cd, &from, &fromLeft, &to, &toLeft) != size_t(-1);
        const std::optional<QString> text = DecodeText(QByteArray(1, in), charset);
        const QByteArray what = QByteArray::number(b, 16);
        // This checks both directions: a defined byte must decode, and an undefined one, such as
        // 81 in windows-1252, must give nullopt.
        QVERIFY2(text.has_value() == defined, what.constData());
        if (defined) {
            QCOMPARE(*text, QString(QChar(out[0])));
        }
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
    // Without a year, 2000 stands in for it. That is a leap year, so 29 February remains a valid
    // date; hasYear tells the caller to ignore the year.
    QTest::newRow("no year, 4.0") << "--0229"
                                  << "2000-02-29" << false << "";
    QTest::newRow("no year, extended") << "--02-29"
                                       << "2000-02-29" << false << "";
    // With dots the day comes first, with slashes (the next row) the month: 05.03.1985 and
    // 3/5/1985 are both 5 March.
    QTest::newRow("Russian") << "05.03.1985"
                             << "1985-03-05" << true << "";
    QTest::newRow("Outlook English") << "3/5/1985"
                                     << "1985-03-05" << true << "";
    // 22:30 UTC plus 3 hours is 01:30 of the next day, so the date moves along with the time.
    QTest::newRow("UTC moment to Moscow") << "2020-06-15T22:30:00Z"
                                          << "2020-06-16" << true << "01:30";
    // In the summer of 2010 Moscow was 4 hours ahead of UTC, which gives 02:30. The offset must be
    // the one in force on that date, not a fixed one.
    QTest::newRow("UTC moment in Moscow's summer time of 2010") << "2010-06-15T22:30:00Z"
                                                                << "2010-06-16" << true << "02:30";
    // 15:00 at +02:00 is 13:00 UTC, which is 16:00 in Moscow.
    QTest::newRow("zoned moment") << "20150820T150000+0200"
                                  << "2015-08-20" << true << "16:00";
    // Without a zone the time is kept as written.
    QTest::newRow("floating moment") << "2015-08-20T15:00:00"
                                     << "2015-08-20" << true << "15:00";
    // The form is right but the day does not exist; it is refused, not carried over into March.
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
    // The row ends here, because `parsed` is empty and must not be dereferenced. Its other columns
    // are not looked at.
    if (date.isEmpty()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(parsed->date.toString(Qt::ISODate), date);
    QCOMPARE(parsed->hasYear, hasYear);
    // A date without a time is compared as an empty string; QString treats null and empty as
    // equal.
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
    // EA is "ę" in Windows-1250 but "ê" in Windows-1252. The second record, with its "ł" and "ś",
    // helps to settle it, so the guess must look beyond the first cell.
    QTest::newRow("Windows-1250, comma") << QByteArray("Imi\xEA,Nazwisko\r\nPawe\xB3,Wi\x9Cniewski\r\n")
                                         << "Windows-1250"
                                         << ","
                                         << "Imię";
    QTest::newRow("Latin-1, semicolon") << QByteArray("Pr\xE9nom;Nom\r\nH\xE9l\xE8ne;Dupr\xE9\r\n") << "Windows-1252"
                                        << ";"
                                        << "Prénom";
    // KOI8-R keeps small letters where Windows-1251 has capitals and the reverse, so the first
    // cell would read "йНС" there.
    QTest::newRow("KOI8-R, semicolon")
        << QByteArray("\xE9\xCD\xD1;\xE6\xC1\xCD\xC9\xCC\xC9\xD1\r\n\xE0\xCC\xC9\xD1;\xF0\xA3\xD4\xD2\xCF\xD7\xC1\r\n")
        << "KOI8-R"
        << ";"
        << "Имя";
    // Second bytes of Shift_JIS start at 40, above the comma (2C), so a comma byte here is a real
    // separator.
    QTest::newRow("Shift_JIS, comma") << QByteArray("\x96\xBC\x91O,\x93"
                                                    "d\x98"
                                                    "b\r\n\x8ER\x93"
                                                    "c\x91\xBE\x98Y,03-1234\r\n")
                                      << "Shift_JIS"
                                      << ","
                                      << "名前";
    // The length is given because the literal contains zero bytes, and the constructor would
    // otherwise stop at the first one.
    QTest::newRow("UTF-16 LE without a byte order mark")
        << QByteArray("N\0a\0m\0e\0;\0\x2F\x04\r\0\n\0", 16) << "UTF-16"
        << ";"
        << "Name";
    QTest::newRow("UTF-16 BE without a byte order mark")
        << QByteArray("\0N\0a\0m\0e\0;\x04\x2F\0\r\0\n", 16) << "UTF-16"
        << ";"
        << "Name";
    // Counted blindly, the two semicolons would outnumber the one comma.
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
    // first() on the next line needs at least one record.
    QVERIFY(!table.records.isEmpty());
    QCOMPARE(table.records.first().cells.first(), firstCell);
}

void TestVCardFormat::csvKeepsQuotedLineBreaksAndReportsAnOpenQuote()
{
    // By physical lines: 1 is the header, 2 and 3 hold one record with a quoted line break, 4 is
    // "3,4", and 5 opens a quote that is never closed.
    const CsvTable table = ReadCsv("a,b\r\n\"1\r\n2\",\"x \"\"y\"\"\"\r\n3,4\r\n\"open,5\r\n6\r\n");
    QCOMPARE(table.records.size(), 4);
    QCOMPARE(table.records.at(1).cells, (QStringList{"1\r\n2", "x \"y\""})); // as written
    QCOMPARE(table.records.at(1).line, 2);
    QCOMPARE(table.records.at(2).cells, (QStringList{"3", "4"}));
    QCOMPARE(table.records.at(2).line, 4);
    // The open quote swallows the rest of the input, so "6" makes no record of its own, and the
    // error is found at the line where the record starts.
    QCOMPARE(table.records.at(3).line, 5);
    QVERIFY(table.records.at(3).error.contains("не закрыта"));
}

void TestVCardFormat::guessesTheEncodingOfUnmarkedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset"); // empty: no encoding gives plausible words
    QTest::addColumn<QString>("text");
    QTest::newRow("Russian, Windows-1251")
        << QByteArray("\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED, \xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, \xB9"
                      "5")
        << QByteArray("windows-1251") << "Иванов Иван, ул. Ленина, №5";
    // One Latin letter among Cyrillic ones must not rule out the Russian reading; the expected
    // text keeps the Latin "o".
    QTest::newRow("a Latin o typed into a Russian word")
        << QByteArray("\xC8\xE2\xE0\xEDo\xE2 \xC8\xE2\xE0\xED") << QByteArray("windows-1251") << "Иванoв Иван";
    // In KOI8-R these bytes are the small letters "хбюмнб", which is consistent in case too, so
    // here the letters themselves must decide.
    QTest::newRow("Russian capitals, Windows-1251")
        << QByteArray("\xC8\xC2\xC0\xCD\xCE\xC2") << QByteArray("windows-1251") << "ИВАНОВ";
    QTest::newRow("Ukrainian, Windows-1251")
        << QByteArray("\xB2\xE2\xE0\xED \xD4\xF0\xE0\xED\xEA\xEE") << QByteArray("windows-1251") << "Іван Франко";
    QTest::newRow("Russian, KOI8-R") << QByteArray("\xF0\xC5\xD4\xD2\xCF\xD7 \xF0\xA3\xD4\xD2") << QByteArray("KOI8-R")
                                     << "Петров Пётр";
    QTest::newRow("Polish, Windows-1250") << QByteArray("Pawe\xB3 Wi\x9Cniewski, \xA3\xF3"
                                                        "d\x9F")
                                          << QByteArray("windows-1250") << "Paweł Wiśniewski, Łódź";
    // A single byte decides: F1 is "ń" in Windows-1250 and "ñ" in Windows-1252, which would give
    // "Jañski".
    QTest::newRow("Polish ń alone") << QByteArray("Ja\xF1ski") << QByteArray("windows-1250") << "Jański";
    QTest::newRow("Polish ś alone") << QByteArray("Wi\x9Cniewski") << QByteArray("windows-1250") << "Wiśniewski";
    QTest::newRow("Czech ě") << QByteArray("N\xECmec") << QByteArray("windows-1250") << "Němec";
    QTest::newRow("Czech ř") << QByteArray("Ji\xF8\xED Dvo\xF8\xE1k") << QByteArray("windows-1250") << "Jiří Dvořák";
    // E8 is "č" here and "è" in the French row below, so only the neighbouring letters can tell
    // them apart.
    QTest::newRow("Czech č") << QByteArray("Petr Ne\xE8"
                                           "as")
                             << QByteArray("windows-1250") << "Petr Nečas";
    QTest::newRow("French, Latin-1") << QByteArray("H\xE9l\xE8ne Dupr\xE9-Lef\xE8vre") << QByteArray("windows-1252")
                                     << "Hélène Dupré-Lefèvre";
    QTest::newRow("German, Latin-1") << QByteArray("J\xFCrgen Gro\xDF, M\xDCLLER") << QByteArray("windows-1252")
                                     << "Jürgen Groß, MÜLLER";
    // F1 is the Cyrillic "с" in Windows-1251, and P, e and a have Cyrillic twins. The tolerance
    // for a stray Latin letter must not turn this into a Russian word.
    QTest::newRow("Spanish ñ among letters that look Cyrillic") << QByteArray("Pe\xF1"
                                                                              "a")
                                                                << QByteArray("windows-1252") << "Peña";
    QTest::newRow("Spanish ñ") << QByteArray("Jos\xE9 Ib\xE1\xF1"
                                             "ez")
                               << QByteArray("windows-1252") << "José Ibáñez";
    QTest::newRow("Japanese, Shift_JIS") << QByteArray("\x8ER\x93"
                                                       "c\x91\xBE\x98Y")
                                         << QByteArray("Shift_JIS") << "山田太郎";
    QTest::newRow("Japanese with a comma and a space")
        << QByteArray("\x93"
                      "c\x92\x86 \x89\xD4\x8Eq, \x93\x8C\x8B\x9E\x93s\x8F"
                      "a\x92J\x8B\xE6")
        << QByteArray("Shift_JIS") << "田中 花子, 東京都渋谷区";
    // Bytes no encoding defines, or only as signs glued to a Latin word.
    QTest::newRow("undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D") << QByteArray() << QString();
    QTest::newRow("signs inside a name") << QByteArray("Ivan\x81\x8D Petrov") << QByteArray() << QString();
}

void TestVCardFormat::guessesTheEncodingOfUnmarkedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    const GuessedText guess = GuessText(bytes);
    QCOMPARE(guess.charset, charset);
    if (charset.isEmpty()) {
        // The position is that of the word, not of the bad byte: in "Ivan\x81\x8D Petrov" the
        // first bad byte is at 4, yet 0 is expected.
        QCOMPARE(guess.unreadableAt, 0); // the first word is already impossible
    } else {
        QCOMPARE(guess.text, text);
        // The reading agrees with the system's iconv.
        QCOMPARE(DecodeText(bytes, charset).value_or(QString()), text);
    }
}

// One Polish name alone could be Western ("Gêba"); the other cards of the file
// say which it is.
void TestVCardFormat::valuesOfOneFileAreReadAlike()
{
    const QList<VCard> cards =
        ReadVCards(card("VERSION:2.1\r\nFN:Pawe\xB3 Wi\x9Cniewski\r\n") + card("VERSION:2.1\r\nFN:Zofia G\xEA"
                                                                               "ba\r\n"));
    QCOMPARE(cards.size(), 2);
    // FN is expected as the first property although VERSION precedes it in the card, so the
    // version line must not be in the list.
    QCOMPARE(cards.at(1).properties.first().value, QStringLiteral("Zofia Gęba"));
    QCOMPARE(GuessText("Zofia G\xEA"
                       "ba")
                 .text,
             QStringLiteral("Zofia Gêba")); // alone, it reads as Western
}

void TestVCardFormat::utf16IsToldByItsZeroBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf16");
    // The text mixes ASCII, whose high bytes are zero, with Cyrillic and Japanese, whose high
    // bytes are not. Detection must manage with zeros in only part of the units.
    const QString text = QStringLiteral("BEGIN:VCARD\r\nFN:Юлия 山田\r\nEND:VCARD\r\n");
    // utf16() gives the units in the machine's own byte order, so `little` is little-endian only
    // on such a machine. The size is in bytes, two for each unit.
    QByteArray little(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray big = little;
    for (qsizetype i = 0; i + 1 < big.size(); i += 2) {
        std::swap(big[i], big[i + 1]);
    }
    QTest::newRow("little-endian") << little << true;
    QTest::newRow("big-endian") << big << true;
    QTest::newRow("little-endian with a mark") << "\xFF\xFE" + little << true;
    QTest::newRow("big-endian with a mark") << "\xFE\xFF" + big << true;
    QTest::newRow("UTF-8") << text.toUtf8() << false;
    QTest::newRow("Windows-1251") << QByteArray("\xC8\xEC\xFF;\xD4\xE0\xEC\xE8\xEB\xE8\xFF\r\n") << false;
    // Zeros stand at odd offsets (1, 7, 9) and at even ones (2, 4, 6, 10), so they point to
    // neither byte order.
    QTest::newRow("zero bytes on both sides") << QByteArray("a\0\0b\0c\0\0d\0\0e", 12) << false;
    // The added units are D800 and "A": a high surrogate without its low half. This makes the
    // whole text invalid, although its start alone would pass.
    QTest::newRow("a lone surrogate") << little + QByteArray("\x00\xD8"
                                                             "A\0",
                                                             4)
                                      << false;
}

void TestVCardFormat::utf16IsToldByItsZeroBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf16);
    const std::optional<QString> text = Utf16Text(bytes);
    QCOMPARE(text.has_value(), utf16);
    if (utf16) {
        // One expected text serves both byte orders, with and without a mark, so the mark must not
        // show up in the result.
        QCOMPARE(*text, QStringLiteral("BEGIN:VCARD\r\nFN:Юлия 山田\r\nEND:VCARD\r\n"));
    }
}

// No GUI application is created, so the test runs without a display. The moc output is included
// after the class because a Q_OBJECT class defined in a .cpp file needs it in the same file.
QTEST_GUILESS_MAIN(TestVCardFormat)
#include "TestVCardFormat.moc"
