// One set of rules makes a contact, whether its texts come from a vCard's
// properties or from a CSV row's columns: the same contact in both files
// gives the same seven fields and group.
#include "ContactBuilder.h"
#include "Csv.h"
#include "DescribedContact.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A contact as DescribedContact gives it, its error first when it is not stored.
QString describe(const ImportedContact& c)
{
    const QString described = DescribedContact(c);
    // A refused contact reads as its error, " @", its line and then the fields, so one compare
    // checks the reason, the place and what was still read of the contact. A stored one shows no
    // line, as the same contact stands at different lines in the two files.
    return c.error.isEmpty() ? described : c.error + u" @"_s + QString::number(c.line) + u' ' + described;
}

QByteArray card(const QByteArray& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot of the same name once for each
// row of its table.
class TestContactBuilder : public QObject
{
    Q_OBJECT
private slots:
    void sameContactThroughCsvAndVCard_data();
    void sameContactThroughCsvAndVCard();
    void ownExportKeepsAGroupOfAGooglesName_data();
    void ownExportKeepsAGroupOfAGooglesName();
    void textsGoOnOneLine_data();
    void textsGoOnOneLine();
};

void TestContactBuilder::sameContactThroughCsvAndVCard_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("vcard");
    // Eight parts divided by "|": name, phones, addresses, work, internet, comment, birthday,
    // group. "⏎" stands for a line break inside a field; "-" for no birthday or for the root.
    QTest::addColumn<QString>("contact");

    // The organisations and titles open the work field, its phones follow.
    QTest::newRow("a title without an organisation, before the work phones")
        << QByteArray("Name,Job Title,Business Phone,Business Phone 2\r\nИванов,Инженер,+7 1,+7 2\r\n")
        << card("FN:Иванов\r\nTITLE:Инженер\r\nTEL;TYPE=WORK:+7 1\r\nTEL;TYPE=WORK:+7 2\r\n")
        << u"Иванов|||Инженер⏎раб. +7 1⏎раб. +7 2|||-|-"_s;
    // The name is given here, so the organisation stays in the work field even though it has the
    // same text.
    QTest::newRow("an organisation and its title after a name of the same words")
        << QByteArray("Name,Company,Job Title,Business Phone\r\nРомашка,Ромашка,Директор,+7 1\r\n")
        << card("FN:Ромашка\r\nORG:Ромашка\r\nTITLE:Директор\r\nTEL;TYPE=WORK:+7 1\r\n")
        << u"Ромашка|||Ромашка⏎Директор⏎раб. +7 1|||-|-"_s;
    // Without a name the organisation and its department become the name, "ООО Вектор, Снабжение",
    // and are not repeated in the work field, which therefore opens with the title.
    QTest::newRow("an organisation's own contact: its title first")
        << QByteArray("Company,Department,Job Title,Business Phone,E-mail Address\r\n"
                      "ООО Вектор,Снабжение,Менеджер,+7 1,info@vector.example\r\n")
        << card("ORG:ООО Вектор;Снабжение\r\nTITLE:Менеджер\r\nTEL;TYPE=WORK:+7 1\r\nEMAIL:info@vector.example\r\n")
        << u"ООО Вектор, Снабжение|||Менеджер⏎раб. +7 1|info@vector.example||-|-"_s;
    // Each line of the work field is one entry. The break inside the organisation, a real one in
    // the quoted CSV cell and \n in the card, becomes ", " so that it does not read as two
    // entries.
    QTest::newRow("an organisation written on two lines")
        << QByteArray("Name,Company\r\nИванов,\"ООО\r\nВектор\"\r\n") << card("FN:Иванов\r\nORG:ООО\\nВектор\r\n")
        << u"Иванов|||ООО, Вектор|||-|-"_s;
    // The parts go in the order last name, first name, suffix, whatever the order of the CSV
    // columns. The escaped comma in N is text and does not split the last name.
    QTest::newRow("a name of parts, one with a comma")
        << QByteArray("First Name,Last Name,Suffix\r\nJohn,\"Smith, Sr.\",PhD\r\n")
        << card("N:Smith\\, Sr.;John;;;PhD\r\n") << u"Smith, Sr. John PhD||||||-|-"_s;
    QTest::newRow("a name on two lines") << QByteArray("Name,Notes\r\n\"Иванов\r\nИван\",\r\n")
                                         << card("FN:Иванов\\nИван\r\n") << u"Иванов, Иван||||||-|-"_s;
    QTest::newRow("a phone written on two lines")
        << QByteArray("Name,Mobile Phone\r\nИванов,\"+7 916\r\n111\"\r\n")
        << card("FN:Иванов\r\nTEL;TYPE=CELL:+7 916\\n111\r\n") << u"Иванов|моб. +7 916, 111|||||-|-"_s;
    // Two notes are two notes: none is lost.
    QTest::newRow("two notes") << QByteArray("Name,Notes,Comments\r\nИванов,Сосед,Звонить вечером\r\n")
                               << card("FN:Иванов\r\nNOTE:Сосед\r\nNOTE:Звонить вечером\r\n")
                               << u"Иванов|||||Сосед⏎Звонить вечером|-|-"_s;
    // The first birthday is split: 1985-03-05 is stored as 2000-03-05 and its year goes to the
    // comment. The second is kept whole as a comment line.
    QTest::newRow("a second birthday goes to the comment")
        << QByteArray("Name,Birthday,Date of Birth\r\nИванов,1985-03-05,1990-07-01\r\n")
        << card("FN:Иванов\r\nBDAY:1985-03-05\r\nBDAY:1990-07-01\r\n")
        << u"Иванов|||||Год рождения: 1985⏎День рождения: 1990-07-01|2000-03-05|-"_s;
    // 1604 counts as no year: the day becomes 2000-03-05 and the comment gets no "Год рождения"
    // line.
    QTest::newRow("iOS's year of a birthday without one")
        << QByteArray("Name,Birthday\r\nИванов,1604-03-05\r\n") << card("FN:Иванов\r\nBDAY:1604-03-05\r\n")
        << u"Иванов||||||2000-03-05|-"_s;
    // Google's own groups, as its CSV and its cards write them, are no groups.
    QTest::newRow("Google's own groups left out, the others after the first")
        << QByteArray("Name,Group Membership\r\nИванов,* myContacts ::: starred ::: Семья ::: Дача ::: Семья\r\n")
        << card("FN:Иванов\r\nCATEGORIES:myContacts,* starred,Семья,Дача,Семья\r\n")
        << u"Иванов|||||Другие группы: Дача|-|Семья"_s;
    // With or without the asterisk both names are dropped. Nothing is left to be the group, nor to
    // make a "Другие группы" line.
    QTest::newRow("only Google's own groups: the root")
        << QByteArray("Name,Labels\r\nИванов,myContacts ::: * starred\r\n")
        << card("FN:Иванов\r\nCATEGORIES:* myContacts,starred\r\n") << u"Иванов||||||-|-"_s;
    // The names g0 to g1000 are all different, one more than the 1000 that the message allows.
    // "%1" keeps the place of the line, which differs between the two files, and also marks the
    // row as a refusal for the test.
    QTest::newRow("1001 groups: not stored, named in the report") << "Name,Labels\r\nИванов,\"" + [] {
        QByteArray labels;
        for (int i = 0; i < 1001; ++i) {
            labels += (i ? " ::: g" : "g") + QByteArray::number(i);
        }
        return labels;
    }() + "\"\r\n" << card("FN:Иванов\r\nCATEGORIES:" + [] {
        QByteArray labels;
        for (int i = 0; i < 1001; ++i) {
            labels += (i ? ",g" : "g") + QByteArray::number(i);
        }
        return labels;
    }() + "\r\n") << u"больше 1000 разных категорий (групп) @%1 Иванов||||||-|-"_s;
}

void TestContactBuilder::sameContactThroughCsvAndVCard()
{
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, vcard);
    QFETCH(QString, contact);

    QString refusal;
    // A file refused as a whole gives no list and puts the reason in refusal, so this is checked
    // before rows is used. A single refused contact is still in the list, with its error set.
    const std::optional<QList<ImportedContact>> rows = ContactsFromCsv(csv, refusal);
    QVERIFY2(rows, qPrintable(refusal));
    QCOMPARE(rows->size(), 1);
    const QList<VCard> cards = ReadVCards(vcard);
    QCOMPARE(cards.size(), 1);

    // A contact that is refused is reported where its row starts, or at the
    // card's line that passed the bound.
    const bool refused = contact.contains(u"%1"_s);
    QCOMPARE(describe(rows->first()), refused ? contact.arg(2) : contact);
    QCOMPARE(describe(ContactFromVCard(cards.first())), refused ? contact.arg(4) : contact);
}

// Google's own names are left out of other programs' files only: a group
// of the directory that bears one reads back from our own export.
void TestContactBuilder::ownExportKeepsAGroupOfAGooglesName_data()
{
    QTest::addColumn<QString>("group");
    QTest::newRow("starred") << u"starred"_s;
    QTest::newRow("myContacts") << u"myContacts"_s;
    QTest::newRow("a label marked as Google's") << u"* Важные"_s;
}

void TestContactBuilder::ownExportKeepsAGroupOfAGooglesName()
{
    QFETCH(QString, group);
    ContactFields fields;
    fields.fullName = u"Иванов"_s;
    FillEmptyTexts(fields);

    // The header goes first and the row is appended to the same buffer; together they are the file
    // that is read back.
    QByteArray csv = CsvHeader();
    AppendCsvRow(fields, group, csv);
    QString refusal;
    const std::optional<QList<ImportedContact>> rows = ContactsFromCsv(csv, refusal);
    QVERIFY2(rows, qPrintable(refusal));
    QCOMPARE(rows->size(), 1);
    // Compared as written: "* Важные" has to come back with its asterisk.
    QCOMPARE(rows->first().group, group);

    // The same round trip through a card, since cards are read by other functions than CSV rows.
    QByteArray vcard;
    WriteVCard(VCardOfContact(fields, group), vcard);
    const QList<VCard> cards = ReadVCards(vcard);
    QCOMPARE(cards.size(), 1);
    QCOMPARE(ContactFromVCard(cards.first()).group, group);
}

void TestContactBuilder::textsGoOnOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("one line, trimmed") << u"  ООО Вектор "_s << u"ООО Вектор"_s;
    QTest::newRow("LF") << u"ул. Лесная, 1\nкв. 5"_s << u"ул. Лесная, 1, кв. 5"_s;
    // The text is cut at its line breaks, the pieces are trimmed, the empty ones dropped and the
    // rest joined with ", ": "a", "", "  b " and "" give "a, b".
    QTest::newRow("CR LF, blank lines left out") << u"a\r\n\r\n  b \r\n"_s << u"a, b"_s;
    QTest::newRow("a lone CR") << u"a\rb"_s << u"a, b"_s;
    // No piece is left, so there is no separator either. QCOMPARE takes a null and an empty
    // QString as equal.
    QTest::newRow("blanks only") << u" \r\n\t"_s << QString();
}

void TestContactBuilder::textsGoOnOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(OnOneLine(text), line);
}

// The guiless main makes a QCoreApplication, so the test needs no display. The .moc include below
// is required because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestContactBuilder)
#include "TestContactBuilder.moc"
