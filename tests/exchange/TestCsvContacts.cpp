// The contacts of CSV files of other programs: the column sets of mail
// clients and webmail beside those of the address books, lists of addresses
// without names, birthdays written day first, and blank rows.
#include "ContactExchange.h"
#include "Csv.h"
#include "Database.h"
#include "DescribedContact.h"
#include "TempDatabase.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks how CSV contact files are recognised and turned into contacts. Most tests hand bytes
// straight to ContactsFromCsv, which returns a list of contacts or nothing plus a refusal text,
// and compare each contact flattened by DescribedContact with an expected string. The last test
// goes through ImportContacts instead, so it alone needs a connected database and can check the
// skipped lines and the stored rows. Test data comes from the paired _data slots, which Qt Test
// calls before the slot of the same name.
const QByteArray kThunderbirdHeader =
    "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone,Home Phone,"
    "Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home City,Home State,Home ZipCode,"
    "Home Country,Work Address,Work Address 2,Work City,Work State,Work ZipCode,Work Country,Job Title,Department,"
    "Organization,Web Page 1,Web Page 2,Birth Year,Birth Month,Birth Day,Custom 1,Custom 2,Custom 3,Custom 4,"
    "Notes,\r\n";

} // namespace

class TestCsvContacts : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void columnSetsFillTheirFields_data();
    void columnSetsFillTheirFields();
    void headerIsKnownByItsWords_data();
    void headerIsKnownByItsWords();
    void headerWithoutContactColumnsIsRefused_data();
    void headerWithoutContactColumnsIsRefused();
    void blankRowsAreSkippedWithTheirLines();
};

void TestCsvContacts::cleanup()
{
    // Qt Test calls this after each test function and each data row, also after a failed check has
    // returned early, so a connection opened by one test does not reach the next.
    CloseDatabase();
}

// An expected string has eight parts split by "|": name, phones, addresses, work, e-mail and web,
// comment, birthday, group. "⏎" separates entries within a part, and "-" stands for no birthday or
// no group. An empty part must keep its bar, or the later parts shift.
void TestCsvContacts::columnSetsFillTheirFields_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("contacts");

    // The header ends in a comma, so the row does too, giving both a last cell without a name. The
    // work phone is expected in the work part, not among the phones. The birthday 1985,3,4 becomes
    // 2000-03-04, with the real year kept in the comment.
    QTest::newRow("Thunderbird")
        << kThunderbirdHeader +
               "Иван,Петров,Иван Петров,Ваня,ivan@example.ru,ivan.p@example.com,,+7 495 111-22-33,+7 495 222-33-44,"
               "+7 495 333-44-55,,+7 916 000-11-22,\"ул. Лесная, 1\",кв. 5,Москва,,101000,Россия,"
               "\"Ленинский пр., 45\",офис 301,Москва,,119334,Россия,Инженер,Отдел связи,ООО Вектор,"
               "https://vector.example,,1985,3,4,,,,,Старый друг,\r\n"
        << QStringList{"Иван Петров|дом. +7 495 222-33-44⏎факс +7 495 333-44-55⏎моб. +7 916 000-11-22|"
                       "дом. ул. Лесная, 1, кв. 5, Москва, 101000, Россия⏎"
                       "раб. Ленинский пр., 45, офис 301, Москва, 119334, Россия|"
                       "ООО Вектор, Отдел связи⏎Инженер⏎раб. +7 495 111-22-33|"
                       "ivan@example.ru⏎ivan.p@example.com⏎https://vector.example|"
                       "Старый друг⏎Псевдоним: Ваня⏎Год рождения: 1985|2000-03-04|-"};
    // 30 February does not exist, so the whole date goes to the comment as 30.2.1985 and the
    // birthday stays unset. A year alone leaves only the year line.
    QTest::newRow("Thunderbird, a birthday that is no day and one of a year alone")
        << QByteArray("Display Name,Primary Email,Birth Year,Birth Month,Birth Day\r\n"
                      "Пётр,p@example.ru,1985,2,30\r\nОля,o@example.ru,1990,,\r\n")
        << QStringList{"Пётр||||p@example.ru|День рождения: 30.2.1985|-|-",
                       "Оля||||o@example.ru|Год рождения: 1990|-|-"};
    // "День рождения" is also the usual Russian heading for a whole birthday. Here it holds just
    // the day: month 11 and day 23 give 2000-11-23. "Город" says neither home nor work, yet joins
    // the home address.
    QTest::newRow("Thunderbird in Russian: the birthday's day beside its month")
        << QByteArray("Имя,Фамилия,Отображаемое имя,Основной адрес эл. почты,Домашний адрес,Город,Год рождения,"
                      "Месяц рождения,День рождения\r\nПётр,Ким,Пётр Ким,p@example.ru,\"ул. Мира, 1\",Тверь,1979,"
                      "11,23\r\n")
        << QStringList{"Пётр Ким||дом. ул. Мира, 1, Тверь||p@example.ru|Год рождения: 1979|2000-11-23|-"};
    // 04/03/1990 fits both orders and must come out as 4 March, while 4/3/1985 in the Outlook row
    // below must come out as 3 April.
    QTest::newRow("webmail, wide columns, the birthday day first")
        << QByteArray("Name,Given Name,Family Name,Email Home,Email Work,Phone Mobile,Phone Work,Website Home Page,"
                      "Address Home Street,Address Home City,Address Home Postal Code,Birthday,Notes\r\n"
                      "Анна Смирнова,Анна,Смирнова,anna@home.example,anna@work.example,+7 921 000-00-01,"
                      "+7 812 000-00-02,https://anna.example,\"Невский пр., 1\",Санкт-Петербург,191025,04/03/1990,"
                      "Коллега\r\n")
        << QStringList{"Анна Смирнова|моб. +7 921 000-00-01|дом. Невский пр., 1, Санкт-Петербург, 191025|"
                       "раб. +7 812 000-00-02|anna@home.example⏎anna@work.example⏎https://anna.example|"
                       "Коллега⏎Год рождения: 1990|2000-03-04|-"};
    // Without a full-name column the name is put together as last, first, middle: "Doe Jane Q".
    // The ZIP 02134 must stay text, since a number would lose its leading zero.
    QTest::newRow("webmail, the shortest names")
        << QByteArray("First,Middle,Last,Email,Category,Mobile,Alternate Email 1,Personal Website,Work ZIP,Comments\r\n"
                      "Jane,Q,Doe,jane@example.com,Friends,+1 555 0101,jd@example.org,https://jane.example,02134,"
                      "Met in Boston\r\n")
        << QStringList{"Doe Jane Q|моб. +1 555 0101|раб. 02134||jane@example.com⏎jd@example.org⏎https://jane.example|"
                       "Met in Boston|-|Friends"};
    QTest::newRow("Outlook in English: the month first")
        << QByteArray("First Name,Last Name,E-mail Address,Birthday\r\nJohn,Smith,john@example.com,4/3/1985\r\n")
        << QStringList{"Smith John||||john@example.com|Год рождения: 1985|2000-04-03|-"};
    // 25 cannot be a month, so the second row settles the order for the first as well: 04/03 is 4
    // March. The order therefore has to be known for the column before an earlier date is
    // converted.
    QTest::newRow("the column's own dates tell the day first")
        << QByteArray("First Name,Birthday\r\nA,04/03/1985\r\nB,25/12/1990\r\n")
        << QStringList{"A|||||Год рождения: 1985|2000-03-04|-", "B|||||Год рождения: 1990|2000-12-25|-"};
    // Cells are split by semicolons here. The address numbered 2 counts without a first one, and
    // the SMTP type is dropped, not even kept in the comment.
    QTest::newRow("e-mail columns of another program version")
        << QByteArray("Имя;Фамилия;Адрес эл. почты 2;Тип эл. почты 2;Электронная почта\r\n"
                      "Олег;Ким;oleg@example.ru;SMTP;kim@example.ru\r\n")
        << QStringList{"Ким Олег||||oleg@example.ru⏎kim@example.ru||-|-"};
    QTest::newRow("English e-mail variants and their describing columns")
        << QByteArray("Full Name,Email Address 2,E-mail 2 Display Name,Other Email,Email 3 Type\r\n"
                      "Lee,lee@example.com,Lee (lee@example.com),lee@other.example,INTERNET\r\n")
        << QStringList{"Lee||||lee@example.com⏎lee@other.example||-|-"};
    QTest::newRow("a name and an e-mail")
        << QByteArray("Name,Email\r\nИван Петров,ivan@example.ru\r\nМария,maria@example.ru\r\n")
        << QStringList{"Иван Петров||||ivan@example.ru||-|-", "Мария||||maria@example.ru||-|-"};
    QTest::newRow("e-mail columns alone: the address names the contact")
        << QByteArray("Primary Email,Secondary Email\r\nlist@example.org,second@example.org\r\n")
        << QStringList{"list@example.org||||list@example.org⏎second@example.org||-|-"};
    // The organisation that serves as the name is not repeated in the work part, which stays
    // empty.
    QTest::newRow("a name column left empty: the organisation, then the address")
        << QByteArray("Name,Company,E-mail Address\r\n,ООО Вектор,info@vector.example\r\n,,a@example.ru\r\n")
        << QStringList{"ООО Вектор||||info@vector.example||-|-", "a@example.ru||||a@example.ru||-|-"};
}

void TestCsvContacts::columnSetsFillTheirFields()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, contacts);
    QString refusal;
    const std::optional<QList<ImportedContact>> read = ContactsFromCsv(csv, refusal);
    // A refused file has no list, so the test must stop here before the optional is dereferenced
    // below.
    QVERIFY2(read, qPrintable(refusal));
    QStringList described;
    for (const ImportedContact& c : *read) {
        // A file can be accepted while one of its contacts carries an error of its own, so each is
        // checked separately.
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        described << DescribedContact(c);
    }
    // Comparing whole lists also checks the number of contacts and their order.
    QCOMPARE(described, contacts);
}

void TestCsvContacts::headerIsKnownByItsWords_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("contact"); // of the row "Иван,,<value>" under "Name,Notes,<header>"
    // The header text doubles as the name of the data row, so a failure shows which header was
    // misread.
    const auto row = [](const char* header, const char* value, const char* contact) {
        QTest::newRow(header) << QString::fromUtf8(header) << QString::fromUtf8(value) << QString::fromUtf8(contact);
    };
    row("E-mail Address 3", "a@b.ru", "Иван||||a@b.ru||-|-");
    row("Адрес эл. почты 2", "a@b.ru", "Иван||||a@b.ru||-|-");
    // The brackets do not matter, and "Work" leaves no mark on an e-mail, unlike on a phone or an
    // address.
    row("Email (Work)", "a@b.ru", "Иван||||a@b.ru||-|-");
    row("Website Work", "https://b.ru", "Иван||||https://b.ru||-|-");
    row("Личная веб-страница", "https://b.ru", "Иван||||https://b.ru||-|-");
    // Work outweighs mobile: the number goes to the work part with both labels, whereas the home
    // fax below stays among the phones.
    row("Phone Work Mobile", "+7 1", "Иван|||раб. моб. +7 1|||-|-");
    row("Home Fax Number", "+7 2", "Иван|дом. факс +7 2|||||-|-");
    row("Phone", "+7 3", "Иван|+7 3|||||-|-");
    row("Cell", "+7 4", "Иван|моб. +7 4|||||-|-");
    // A city or postal code is enough for an address, without a street.
    row("Work City", "Тверь", "Иван||раб. Тверь||||-|-");
    row("Home ZipCode", "170000", "Иван||дом. 170000||||-|-");
    row("Address Home Postal Code", "170000", "Иван||дом. 170000||||-|-");
    row("Домашний адрес", "ул. Мира, 1", "Иван||дом. ул. Мира, 1||||-|-");
    row("Email Type", "SMTP", "Иван||||||-|-");
    row("E-mail 2 Display Name", "Иван (a@b.ru)", "Иван||||||-|-");
    // A word of no known set: the column stays in the comment.
    row("Code", "A-17", "Иван|||||Code: A-17|-|-");
    // One known word is not enough: "Campaign" keeps the column from being an e-mail, so its value
    // goes to the comment under its own heading.
    row("Email Campaign", "весна", "Иван|||||Email Campaign: весна|-|-");
    // "Home" only qualifies other words, as in "Home Fax Number"; alone it names no field, even
    // with a phone number beneath it.
    row("Home", "+7 5", "Иван|||||Home: +7 5|-|-");
}

void TestCsvContacts::headerIsKnownByItsWords()
{
    QFETCH(QString, header);
    QFETCH(QString, value);
    QFETCH(QString, contact);
    // Header and value are quoted because a value such as "ул. Мира, 1" holds a comma and would
    // split into two cells. A value with a quote in it would need that quote doubled, which is not
    // done here.
    const QByteArray csv = "Name,Notes,\"" + header.toUtf8() + "\"\r\nИван,,\"" + value.toUtf8() + "\"\r\n";
    QString refusal;
    const std::optional<QList<ImportedContact>> read = ContactsFromCsv(csv, refusal);
    QVERIFY2(read, qPrintable(refusal));
    // first() below requires a list that is not empty.
    QCOMPARE(read->size(), 1);
    QCOMPARE(DescribedContact(read->first()), contact);
}

void TestCsvContacts::headerWithoutContactColumnsIsRefused_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::newRow("columns of no known set") << QByteArray("Custom 1,Notes\r\nx,y\r\n");
    QTest::newRow("only a column that describes an e-mail") << QByteArray("Email Type\r\nSMTP\r\n");
    // A name needs another known column beside it: "Name,Notes" with an unknown third column is
    // accepted in the test above, "Name,Colour" is not.
    QTest::newRow("a name alone") << QByteArray("Name,Colour\r\nИван,синий\r\n");
    QTest::newRow("an e-mail word among words of no set") << QByteArray("Email Campaign Result\r\nopened\r\n");
}

void TestCsvContacts::headerWithoutContactColumnsIsRefused()
{
    QFETCH(QByteArray, csv);
    QString refusal;
    QVERIFY(!ContactsFromCsv(csv, refusal));
    // Only the start of the message is compared, so its remaining text may change freely.
    QVERIFY(refusal.startsWith(u"В первой строке файла нет заголовков столбцов контактов"_s));
}

void TestCsvContacts::blankRowsAreSkippedWithTheirLines()
{
    // ImportContacts stores what it reads, so the temporary database has to be connected first.
    TempDatabase db;
    db.connect();
    const QByteArray csv = "Name,E-mail Address\r\nА,a@example.ru\r\n\r\n , \r\n\"Б\",\"b@example.ru\"\r\n\r\n";
    const ImportReport report = ImportContacts(csv);
    QCOMPARE(report.imported, 2);
    QStringList skipped;
    for (const SkippedContact& s : report.skipped) {
        skipped << QString::number(s.line) + u": "_s + s.reason;
    }
    QCOMPARE(skipped, (QStringList{u"3: пустая строка"_s, u"4: пустая строка"_s, u"6: пустая строка"_s}));
    // Ordering by ID shows that the contacts were stored in the order of the file.
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"), (QStringList{u"А"_s, u"Б"_s}));
}

QTEST_GUILESS_MAIN(TestCsvContacts)
#include "TestCsvContacts.moc"
