// Importing contacts: what each file of the corpus (shapes of the files that
// phones and address books write) must give, row by row; the import as one
// transaction; a second import of the same file; files of no known format.
#include "ContactExchange.h"
#include "Database.h"
#include "FileContents.h"
#include "SqlError.h"
#include "TempDatabase.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <ctime>

namespace {

// The folder comes from the environment variable CORPUS, which whoever runs the test has to set;
// without it the path would start at the root of the file system.
QString corpus(const QString& name)
{
    return qEnvironmentVariable("CORPUS") + QLatin1Char('/') + name;
}

// Every contact by ID: the seven fields with line breaks shown as "⏎", then
// the group's name ("-" for the root).
QStringList contactRows(TempDatabase& db)
{
    // The LEFT JOIN keeps contacts at the root, whose IDPARENT matches no folder, and coalesce
    // gives them "-". A missing birthday becomes an empty text. Ordering by ID gives the order in
    // which the contacts were stored, which the tables below rely on.
    return db.rows("SELECT p.FULLNAME, replace(p.PHONE, char(10), '⏎'), replace(p.ADRESS, char(10), '⏎'), "
                   "replace(p.WORKPHONE, char(10), '⏎'), replace(p.INTERNET, char(10), '⏎'), "
                   "replace(p.KOMMENTARY, char(10), '⏎'), coalesce(p.BIRTHDAY, ''), coalesce(f.FULLNAME, '-') "
                   "FROM TBL_PRIVATE p LEFT JOIN TBL_FOLDERS f ON f.ID = p.IDPARENT ORDER BY p.ID");
}

// The first card has no group and the second asks for "Работа". The test of a failed import
// refuses the second card, so that the first has already gone in by then; the test of repeated
// contacts uses the pair as its first file.
const QByteArray kTwoCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов Иван\r\nTEL;TYPE=CELL:+7 916 111-22-33\r\n"
                             "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петров Пётр\r\nTEL:+7 495 000-00-00\r\n"
                             "CATEGORIES:Работа\r\nEND:VCARD\r\n";

} // namespace

// Each test makes its own TempDatabase, so no contact or group passes from one table row to the
// next. What they share is the program's open connection, which cleanup() closes.
class TestContactImport : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void corpusFileGivesItsRows_data();
    void corpusFileGivesItsRows();
    void unreadableCardIsSkippedWithItsLine_data();
    void unreadableCardIsSkippedWithItsLine();
    void categoryFindsAnExistingTopLevelGroup();
    void failedImportLeavesTheFileAsItWas();
    void cancelledImportLeavesTheFileAsItWas();
    void cancelWhileALargeFileIsReadLeavesTheFileAsItWas_data();
    void cancelWhileALargeFileIsReadLeavesTheFileAsItWas();
    void cancelWhileCardsAreMadeWritesNothing();
    void sameContactTwiceIsSkipped_data();
    void sameContactTwiceIsSkipped();
    void oddLinesCostNoCard_data();
    void oddLinesCostNoCard();
    void birthdayKeepsItsWrittenDayInEveryZone_data();
    void birthdayKeepsItsWrittenDayInEveryZone();
    void utf16FileIsRead_data();
    void utf16FileIsRead();
    void singleByteFileIsStoredAsItReads_data();
    void singleByteFileIsStoredAsItReads();
    void fileOfNoKnownFormatIsRefused_data();
    void fileOfNoKnownFormatIsRefused();
};

// Qt Test calls this after each test function and each of its data rows, also when a check has
// failed and left the function early, so the next connect() does not meet a database still open.
void TestContactImport::cleanup()
{
    CloseDatabase();
}

void TestContactImport::corpusFileGivesItsRows_data()
{
    QTest::addColumn<QString>("file");
    // The counts expected in the report: contacts not stored, and the report's binarySkipped. The
    // latter costs no contact: android21.vcf has 1 of them and still gives three rows with nothing
    // skipped.
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("binary");
    QTest::addColumn<QStringList>("rows");

    // Neighbouring literals without a comma are one row; a comma starts the next contact. The
    // birth year moves to the comment, after the notes, and the day is stored under the year 2000.
    QTest::newRow("old Android, 2.1 quoted-printable")
        << "android21.vcf" << 0 << 1
        << QStringList{"Михайлов Сергей Петрович|моб. +7 916 111-22-33⏎дом. 8 (495) 123-45-67||раб. +7 495 765-43-21|"
                       "sergey@example.ru|Сосед по даче⏎Звонить вечером⏎Год рождения: 1979|2000-11-23|-",
                       "Аня|моб. 89031234567⏎моб. 89037654321||||||-", "Служба спасения|моб. 112||||||-"};
    // A label that is no known kind of number, "Дача", is written before the number as it stands,
    // where known kinds get a short form such as "моб." or "осн.".
    QTest::newRow("iOS 3.0 with labels")
        << "ios30.vcf" << 0 << 1
        << QStringList{"Ольга Кузнецова|моб. +7 (926) 555-00-11⏎Дача +7 495 222-33-44|"
                       "дом. ул. Садовая, д. 5, кв. 12, Москва, 101000, Россия|"
                       "ООО «Ромашка», Бухгалтерия⏎Главный бухгалтер⏎раб. +7 495 987-65-43|"
                       "olga@romashka.example⏎https://romashka.example|Псевдоним: Оля|2000-05-17|-",
                       "Такси «Быстрое»|осн. +7 495 100-00-00||||||-"};
    // One contact of this file is not stored, so the two rows are not its whole contents. The
    // first category becomes the group "Коллеги" and the others are listed in the comment. 2000 is
    // a leap year, so a birthday on 29 February can be stored.
    QTest::newRow("folded 3.0 with notes and categories")
        << "thunderbird30.vcf" << 1 << 0
        << QStringList{"Петров Пётр Петрович|моб. +7 999 000-11-22⏎дом. факс +7 495 333-44-55|"
                       "раб. Ленинский проспект, 45, офис 301, Москва, 119334, Россия|раб. моб. +7 903 777-88-99|"
                       "petrov@example.org|Познакомились на конференции в Казани; обещал прислать статью, с "
                       "таблицами.⏎Вторая строка заметки: путь C:\\Документы\\статья.doc⏎Третья.⏎"
                       "Год рождения: 1970⏎Годовщина: 15.06.2010 22:00⏎Другие группы: Конференции, Казань|"
                       "2000-01-01|Коллеги",
                       "Сидорова Анна|+7 912 345-67-89|||||2000-02-29|Коллеги"};
    // Details without a field of their own, here the anniversary and the sex, go to the comment
    // under a caption instead of being dropped.
    QTest::newRow("4.0 card")
        << "card40.vcf" << 0 << 1
        << QStringList{"Алексей Смирнов|моб. +7-921-000-12-34|дом. Невский пр., 1, Санкт-Петербург, 191025, Россия|"
                       "раб. +7-812-555-66-77 доб. 123|alexey@example.net⏎xmpp:alexey@example.net|"
                       "Годовщина: 20.08.2015 16:00⏎Пол: M|2000-02-29|Друзья"};
    // In the work field the order is organisation, title, phones, just as for cards. The line
    // break in the notes stays a line break, as the comment field may have several lines.
    QTest::newRow("Google CSV")
        << "google.csv" << 0 << 1
        << QStringList{"Волкова Мария Ивановна|моб. +7 915 123-45-67⏎моб. +7 915 765-43-21|"
                       "дом. ул. Тверская, 7, Москва 125009|ООО \"Вектор\"⏎Инженер⏎раб. +7 495 111-22-33|"
                       "maria@example.com|Любит чай.⏎Звонить после 18:00⏎Псевдоним: Маша⏎Год рождения: 1992|"
                       "2000-07-14|Семья",
                       "Smith John|дом. +1 555 0100|||john@example.com⏎https://example.com/john||2000-12-25|-"};
    // This file differs from the one above in both encoding and separator. Values from columns
    // such as "Хобби" are kept in the comment with their caption.
    QTest::newRow("Outlook CSV, Windows-1251, semicolons")
        << "outlook1251.csv" << 0 << 0
        << QStringList{"Фёдоров Николай Иванович|моб. +7 922 100-20-30|"
                       "раб. ул. Промышленная, 3, Екатеринбург, Свердловская обл., 620000, Россия|"
                       "ЗАО «Север», Снабжение⏎Менеджер⏎раб. факс +7 343 200-00-01⏎раб. +7 343 200-00-00|"
                       "fedorov@sever.example|Поставщик труб; скидка 5%⏎Год рождения: 1968⏎Пол: Мужской⏎"
                       "Хобби: Рыбалка|2000-04-12|Поставщики",
                       "Орлова Елена|дом. +7 342 210-10-10|дом. ул. Лесная, 10, Пермь, 614000, Россия|||||-"};
}

void TestContactImport::corpusFileGivesItsRows()
{
    QFETCH(QString, file);
    QFETCH(int, skipped);
    QFETCH(int, binary);
    QFETCH(QStringList, rows);
    for (QString& row : rows) {
        row.replace(QLatin1String("|-"), QLatin1String("|-")); // the table's spacing for rows with no birthday
    }
    TempDatabase db;
    db.connect();
    // Goes through a path on disk, whereas most tests below hand their bytes straight to
    // ImportContacts.
    const ImportReport report = ImportContactsFile(corpus(file));
    QCOMPARE(contactRows(db), rows);
    QCOMPARE(report.imported, int(rows.size()));
    QCOMPARE(int(report.skipped.size()), skipped);
    QCOMPARE(report.binarySkipped, binary);
    QVERIFY(!report.cancelled);
}

void TestContactImport::unreadableCardIsSkippedWithItsLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Lines count from 1 over the whole file, not within a card.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("stored");
    // Reported at its own BEGIN line, not at the next card's.
    QTest::newRow("no END, the next card starts")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Первый\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Второй\r\n"
                      "END:VCARD\r\n")
        << 1 << "карточка не закончена строкой END:VCARD" << QStringList{"Второй"};
    QTest::newRow("no END, two cards follow")
        << QByteArray("BEGIN:VCARD\r\nFN:Первый\r\nBEGIN:VCARD\r\nFN:Второй\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nFN:Третий\r\nEND:VCARD\r\n")
        << 1 << "карточка не закончена строкой END:VCARD" << QStringList{"Второй", "Третий"};
    // Here the line is that of the NOTE, the fourth, and not the card's BEGIN. The readable FN
    // does not save the card. The encoding is judged anew for the next card, whose name reads as
    // Windows-1251.
    QTest::newRow("text in no encoding")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ivan\r\nNOTE:Ivan\x81\x8D Petrov\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nFN:\xC8\xE2\xE0\xED\r\nEND:VCARD\r\n")
        << 4
        << "кодировка текста не указана и не распознана: он не читается ни как UTF-8, ни как Windows-1251, "
           "KOI8-R, Windows-1252, Windows-1250 или Shift_JIS"
        << QStringList{"Иван"};
    QTest::newRow("cut off at the end of the file")
        << QByteArray("BEGIN:VCARD\r\nFN:Целый\r\nEND:VCARD\r\n\r\nBEGIN:VCARD\r\nFN:Обрезанный\r\nTEL:+7") << 5
        << "карточка не закончена строкой END:VCARD" << QStringList{"Целый"};
}

void TestContactImport::unreadableCardIsSkippedWithItsLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QFETCH(QStringList, stored);
    TempDatabase db;
    db.connect();
    const ImportReport report = ImportContacts(bytes);
    QCOMPARE(report.skipped.size(), 1);
    QCOMPARE(report.skipped.first().line, line);
    // The reason is compared whole, since it is the text the report gives for the card.
    QCOMPARE(report.skipped.first().reason, reason);
    // Never in part: the card that could not be read leaves no row at all.
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"), stored);
}

void TestContactImport::oddLinesCostNoCard_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("noted"); // "line: name" of each contact stored with a note

    const QByteArray begin = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const QByteArray end = "END:VCARD\r\n";
    // FN has no value here, so the name is made from N, last name first. The bare word is passed
    // over without a note.
    QTest::newRow("a name alone, without a colon")
        << begin + "FN\r\nN:Иванов;Иван;;;\r\nTEL;TYPE=CELL:+7 916 1\r\n" + end
        << QStringList{"Иванов Иван|моб. +7 916 1||||||-"} << QStringList{};
    // The second comment has a colon and starts with "note", yet it must become neither a NOTE nor
    // a continuation of the FN before it: the expected comment field is empty.
    QTest::newRow("comment lines") << "# записная книжка\r\n" + begin + "FN:Иванов\r\n# note: not a property\r\n" +
                                          "TEL:+7 1\r\n" + end
                                   << QStringList{"Иванов|+7 1||||||-"} << QStringList{};
    // The backslash at the end of the line joins the next line to the address, and the break turns
    // into ", ": "ул. Ленина, 5, кв. 7". The empty region and country leave no stray commas.
    QTest::newRow("an address continued after a backslash")
        << begin + "FN:Иванов\r\nADR;TYPE=HOME:;;ул. Ленина\\, 5\\\r\nкв. 7;Москва;;101000;\r\nTEL:+7 1\r\n" + end
        << QStringList{"Иванов|+7 1|дом. ул. Ленина, 5, кв. 7, Москва, 101000|||||-"} << QStringList{};
    // The second line has a colon but does not begin with a property's name, so it continues the
    // note as a new line. TEL after it is read as usual.
    QTest::newRow("a line break the writer did not fold")
        << begin + "FN:Иванов\r\nNOTE:первая строка\r\nвторая: строка\r\nTEL:+7 1\r\n" + end
        << QStringList{"Иванов|+7 1||||первая строка⏎вторая: строка||-"} << QStringList{};
    // A BEGIN after an empty AGENT opens a card within the card and does not cut the outer one
    // off. TEL and EMAIL after the inner END belong to the outer card again, and the outer card is
    // stored first although it is finished last.
    QTest::newRow("a card inside another")
        << begin + "FN:Начальник\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:Секретарь\r\nTEL:+7 2\r\n" + end +
               "TEL:+7 1\r\nEMAIL:boss@example.org\r\n" + end
        << QStringList{"Начальник|+7 1|||boss@example.org|||-", "Секретарь|+7 2||||||-"} << QStringList{};
    // The headers look like properties, with a name and a colon, but stand before any BEGIN. They
    // are passed over and not reported.
    QTest::newRow("mail headers before the first card")
        << "From: a@example.org\r\nSubject: контакты\r\nContent-Type: text/x-vcard\r\n\r\n" + begin + "FN:Иванов\r\n" +
               end
        << QStringList{"Иванов|||||||-"} << QStringList{};
    // One stray byte: that value as far as it reads, U+FFFD in the byte's
    // place, the rest of the card whole, and a note at its line.
    QTest::newRow("UTF-8 with a stray byte")
        << begin + "FN:Иванов Иван\r\nNOTE:Звонить \xFF вечером\r\nTEL:+7 1\r\n" + end
        << QStringList{"Иванов Иван|+7 1||||Звонить \uFFFD вечером||-"} << QStringList{"4: Иванов Иван"};
    // 0xC3 opens a two-byte sequence that 0x28 cannot continue. It alone becomes U+FFFD and 0x28
    // stays as "(". The damaged value is the name itself, so the note carries the name with the
    // mark in it.
    QTest::newRow("CHARSET=UTF-8 with a stray byte")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8:Петров\xC3\x28\r\nTEL:+7 1\r\n" + end
        << QStringList{"Петров\uFFFD(|+7 1||||||-"} << QStringList{"3: Петров\uFFFD("};
    // The declared charset is kept even though one byte means nothing in it: that byte becomes
    // U+FFFD and the letters around it still read as Windows-1250.
    QTest::newRow("Windows-1250 with a byte it has no letter for")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=windows-1250:P\xF8\x81\xEDli\x9A\r\nTEL:+7 1\r\n" + end
        << QStringList{"Př\uFFFDíliš|+7 1||||||-"} << QStringList{"3: Př\uFFFDíliš"};
    // An unknown charset name is ignored and the bytes are read by what they are, here valid
    // UTF-8. Nothing is replaced, so there is no note.
    QTest::newRow("a charset nobody knows")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=X-NONE:Иванов\r\nTEL:+7 1\r\n" + end
        << QStringList{"Иванов|+7 1||||||-"} << QStringList{};
    // Single-byte text is no damaged UTF-8: it is read whole, without a note.
    QTest::newRow("Windows-1251 without a charset")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:\xCB\xB8\xED\xFF \xCA\xEE\xF2\xEE\xE2\r\n" + end
        << QStringList{"Лёня Котов|||||||-"} << QStringList{};
    // Nothing silently lost.
    QTest::newRow("three organisations with their titles")
        << begin +
               "FN:Иванов\r\nORG:ООО «Альфа»;Отдел продаж\r\nTITLE:Менеджер\r\nORG:ЗАО «Бета»\r\n"
               "TITLE:Консультант\r\nitem3.ORG:НИИ «Гамма»\r\nitem3.TITLE:Эксперт\r\nTEL;TYPE=WORK:+7 3\r\n" +
               end
        << QStringList{"Иванов|||ООО «Альфа», Отдел продаж⏎Менеджер⏎ЗАО «Бета»⏎Консультант⏎НИИ «Гамма»⏎Эксперт⏎"
                       "раб. +7 3||||-"}
        << QStringList{};
    // The n-th TITLE without a group is the n-th ORG's, wherever it stands.
    QTest::newRow("an organisation's own card with a second one")
        << begin + "FN:\r\nORG:ООО «Альфа»\r\nORG:ЗАО «Бета»\r\nTITLE:Дилер\r\nTITLE:Партнёр\r\n" + end
        << QStringList{"ООО «Альфа»|||Дилер⏎ЗАО «Бета»⏎Партнёр||||-"} << QStringList{};
    // In the file these are a backslash and a quote. The backslash goes and the quote stays, for
    // double and single quotes alike.
    QTest::newRow("leftover escapes of quotes")
        << begin + "FN:Иванов\r\nORG:ООО \\\"Вектор\\\"\r\nNOTE:it\\'s \\\"ok\\\"\r\n" + end
        << QStringList{"Иванов|||ООО \"Вектор\"||it's \"ok\"||-"} << QStringList{};
    // CR CR LF is one line end. The item prefix ties a label to its number, and the label comes
    // after the number, so the kind is known only once both are read. The label also picks the
    // field: home fax, mobile and pager go to the phones, assistant and work fax to the work
    // field.
    QTest::newRow("an Apple label group ending CR CR LF")
        << QByteArray("BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:Иванов\r\r\nitem1.TEL:+7 495 1\r\r\n"
                      "item1.X-ABLabel:_$!<AssistantPhone>!$_\r\r\nitem2.TEL:+7 495 "
                      "2\r\r\nitem2.X-ABLabel:_$!<HomeFAX>!$_\r\r\n"
                      "item3.TEL:+7 916 3\r\r\nitem3.X-ABLabel:_$!<Mobile>!$_\r\r\nitem4.TEL:+7 4\r\r\n"
                      "item4.X-ABLabel:_$!<Pager>!$_\r\r\nitem5.TEL:+7 5\r\r\nitem5.X-ABLabel:_$!<WorkFAX>!$_\r\r\n"
                      "item6.X-ABRELATEDNAMES:Анна\r\r\nitem6.X-ABLabel:_$!<Spouse>!$_\r\r\nEND:VCARD\r\r\n")
        << QStringList{"Иванов|дом. факс +7 495 2⏎моб. +7 916 3⏎пейджер +7 4||раб. помощник +7 495 1⏎раб. факс +7 5||"
                       "Связь (супруг(а)): Анна||-"}
        << QStringList{};
}

void TestContactImport::oddLinesCostNoCard()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, noted);
    TempDatabase db;
    db.connect();
    const ImportReport report = ImportContacts(bytes);
    // Checked first: whatever is odd in these files, it may lead to a note but not to a lost card.
    QCOMPARE(report.skipped.size(), 0);
    QCOMPARE(contactRows(db), rows);
    QStringList notes;
    for (const SkippedContact& n : report.noted) {
        notes << QStringLiteral("%1: %2").arg(n.line).arg(n.name);
        // The reason must show the mark U+FFFD. It is printed on failure because the list compared
        // below holds just the line and the name.
        QVERIFY2(n.reason.contains(QChar(0xFFFD)), qPrintable(n.reason));
    }
    QCOMPARE(notes, noted);
}

void TestContactImport::birthdayKeepsItsWrittenDayInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("bday");
    // The stored birthday and the comment, joined with "|".
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("csv"); // the same text in a CSV birthday column
    // Zones on both sides of UTC, so a conversion to local time would move some day either way:
    // 23:10 UTC on 15 October is already the 16th in Moscow, and midnight UTC on 19 July is still
    // the 18th in Honolulu.
    const QList<QByteArray> zones{"Pacific/Honolulu", "America/Los_Angeles", "UTC", "Europe/Moscow",
                                  "Pacific/Kiritimati"};
    for (const QByteArray& zone : zones) {
        QTest::addRow("%s, late in the day in UTC", zone.constData())
            << zone << QByteArray("19531015T231000Z") << "2000-10-15|Год рождения: 1953" << false;
        QTest::addRow("%s, midnight UTC", zone.constData())
            << zone << QByteArray("1955-07-19T00:00:00Z") << "2000-07-19|Год рождения: 1955" << false;
        // In UTC this moment is 10:30 on 31 December 1959, so a conversion would change the year
        // in the comment as well as the day.
        QTest::addRow("%s, with an offset", zone.constData())
            << zone << QByteArray("1960-01-01T00:30:00+14:00") << "2000-01-01|Год рождения: 1960" << false;
        QTest::addRow("%s, a date", zone.constData())
            << zone << QByteArray("1970-12-31") << "2000-12-31|Год рождения: 1970" << false;
        // The text of the midnight row once more, as CSV has its own way to the birthday and must
        // come to the same result.
        QTest::addRow("%s, CSV, midnight UTC", zone.constData())
            << zone << QByteArray("1955-07-19T00:00:00Z") << "2000-07-19|Год рождения: 1955" << true;
    }
}

void TestContactImport::birthdayKeepsItsWrittenDayInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, bday);
    QFETCH(QString, row);
    QFETCH(bool, csv);
    const QByteArray before = qgetenv("TZ");
    // The C library takes up a new TZ after tzset(), so the two calls belong together, here and
    // where the zone is put back.
    qputenv("TZ", zone);
    tzset();
    TempDatabase db;
    db.connect();
    const ImportReport report =
        ImportContacts(csv ? "Name,Birthday\r\nИванов," + bday + "\r\n"
                           : "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов\r\nBDAY:" + bday + "\r\nEND:VCARD\r\n");
    const QStringList rows = db.rows("SELECT coalesce(BIRTHDAY, '') || '|' || KOMMENTARY FROM TBL_PRIVATE");
    // The zone is put back before the checks: a failed QCOMPARE leaves the function at once, and
    // the tests after it would then run in this row's zone.
    qputenv("TZ", before);
    tzset();
    QCOMPARE(report.imported, 1);
    QCOMPARE(rows, QStringList{row});
}

void TestContactImport::categoryFindsAnExistingTopLevelGroup()
{
    TempDatabase db;
    // Written in lower case, while the card says "Работа": the group has to be found without
    // regard to case, in Cyrillic too.
    const qint64 work = db.addGroup("работа");
    const qint64 nested = db.addGroup("Друзья", work); // not at the top: not the category's group
    db.connect();
    const ImportReport report =
        ImportContacts("BEGIN:VCARD\r\nFN:А\r\nCATEGORIES:Работа\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Б\r\n"
                       "CATEGORIES:Друзья\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:В\r\nCATEGORIES:друзья\r\nEND:VCARD\r\n");
    QCOMPARE(report.imported, 3);
    // One group for two cards: "Друзья" is made at the top for the second card, and "друзья" of
    // the third finds it although it was made during the same import.
    QCOMPARE(report.groupsCreated, 1);
    // IDPARENT 0 is the top level. SQLite's "=" minds the case, so this also checks that the new
    // group is spelled as in the card that caused it.
    const qint64 made = db.value("SELECT ID FROM TBL_FOLDERS WHERE FULLNAME = 'Друзья' AND IDPARENT = 0").toLongLong();
    QVERIFY(made != nested);
    QCOMPARE(db.rows("SELECT FULLNAME, IDPARENT FROM TBL_PRIVATE ORDER BY ID"),
             (QStringList{QStringLiteral("А|%1").arg(work), QStringLiteral("Б|%1").arg(made),
                          QStringLiteral("В|%1").arg(made)}));
}

void TestContactImport::failedImportLeavesTheFileAsItWas()
{
    TempDatabase db;
    db.addContact(0, "Был до импорта");
    db.connect();
    // The engine refuses the second contact halfway through the file. (Made
    // once the file is open: the opening refuses a file that holds a trigger.)
    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON TBL_PRIVATE WHEN NEW.FULLNAME = 'Петров Пётр' "
            "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    // Taken after the trigger is made, because making it changes the file too.
    const QByteArray before = fileHash(db.path());
    bool threw = false;
    try {
        ImportContacts(kTwoCards);
    } catch (const SqlError& e) {
        threw = true;
        // The text is checked so that some other database error cannot pass for the refusal this
        // test provokes.
        QVERIFY2(e.description.contains("refused by the test"), qPrintable(e.description));
    }
    QVERIFY(threw);
    QCOMPARE(fileHash(db.path()), before);
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE"), QStringList{"Был до импорта"});
    // The refused contact's group "Работа" must not stay behind either: groups and contacts belong
    // to one transaction.
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS").toInt(), 0);
    // The connection stays usable.
    QCOMPARE(ImportContacts("BEGIN:VCARD\r\nFN:После\r\nEND:VCARD\r\n").imported, 1);
}

// Stops the import while contacts are being stored, when part of them has gone into the
// transaction.
void TestContactImport::cancelledImportLeavesTheFileAsItWas()
{
    TempDatabase db;
    db.connect();
    QByteArray many;
    // The names all differ, so no card is dropped as a repeat, and the total in the storing stage
    // is exactly 1000.
    for (int i = 0; i < 1000; ++i) {
        many += "BEGIN:VCARD\r\nFN:Контакт " + QByteArray::number(i) + "\r\nCATEGORIES:Группа\r\nEND:VCARD\r\n";
    }
    const QByteArray before = fileHash(db.path());
    qint64 calls = 0;
    // Returning false stops the import. The total is compared with 1000 so that calls from the
    // reading stage, which count something else, let it go on; the stop comes at the first call
    // with done at 500 or more.
    const ImportReport report = ImportContacts(many, [&calls](qint64 done, qint64 total) {
        ++calls;
        return !(done >= 500 && total == 1000);
    });
    QVERIFY(report.cancelled);
    // The report counts what remains in the file, not what was stored before the stop.
    QCOMPARE(report.imported, 0);
    // Halfway through, the caller must have heard of the progress several times, not just at the
    // stop.
    QVERIFY(calls >= 6);
    QCOMPARE(fileHash(db.path()), before);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS").toInt(), 0);
}

void TestContactImport::cancelWhileALargeFileIsReadLeavesTheFileAsItWas_data()
{
    QTest::addColumn<QByteArray>("file");
    QByteArray cards;
    // The same contacts as CSV, in one loop with the cards, because the two formats are read by
    // different code and both must be stoppable.
    QByteArray rows = "Name,Phone 1 - Value,Group Membership\r\n";
    for (int i = 0; i < 20000; ++i) {
        const QByteArray n = QByteArray::number(i);
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Контакт " + n + "\r\nTEL;TYPE=CELL:+7 916 " + n +
                 "\r\nNOTE:строка\\nещё одна\r\nCATEGORIES:Группа\r\nEND:VCARD\r\n";
        rows += "Контакт " + n + ",+7 916 " + n + ",Группа\r\n";
    }
    QTest::newRow("vCard") << cards;
    QTest::newRow("CSV") << rows;
}

// A large file takes a while to read before the first contact is stored:
// the caller hears of the reading in steps and can stop it there.
void TestContactImport::cancelWhileALargeFileIsReadLeavesTheFileAsItWas()
{
    QFETCH(QByteArray, file);
    TempDatabase db;
    // A group from before the import: the count of 1 below shows that the table was left alone,
    // where 0 would mean it was emptied.
    db.addGroup("Было до импорта");
    db.connect();
    const QByteArray before = fileHash(db.path());
    qint64 readingCalls = 0;
    qint64 storingCalls = 0;
    // The total tells the stages apart: above 0 while contacts are stored, not above 0 while the
    // file is still read and the number of contacts is not known.
    const ImportReport report = ImportContacts(file, [&](qint64 done, qint64 total) {
        if (total > 0) {
            ++storingCalls;
            return true;
        }
        ++readingCalls;
        return done < 5000; // a quarter of the way through the file
    });
    QVERIFY(report.cancelled);
    QCOMPARE(report.imported, 0);
    // Ten calls on the way to 5000 mean steps of some 500 on average, so a cancel does not wait
    // long.
    QVERIFY2(readingCalls >= 10, qPrintable(QString::number(readingCalls)));
    // After the refusal in the reading stage the storing must not even begin.
    QCOMPARE(storingCalls, 0);
    QCOMPARE(fileHash(db.path()), before);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS").toInt(), 1);
    // Not stopped, the same file is read and stored whole.
    QCOMPARE(ImportContacts(file, [](qint64, qint64) { return true; }).imported, 20000);
}

// The export's cards are made side by side; the caller hears how many are
// made and can stop there, and then no file is written.
void TestContactImport::cancelWhileCardsAreMadeWritesNothing()
{
    // Enough contacts that the cards are reported in more than one step; with a single step the
    // stop below could not come before the last card.
    constexpr int kContacts = 20000;
    TempDatabase db;
    const qint64 group = db.addGroup("Группа");
    // The recursive query counts from 0 to 19999, that is kContacts - 1, and so adds 20000
    // contacts in one statement. The IDs follow that count, which the check of the order at the
    // end uses.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, KOMMENTARY) "
                           "SELECT %2, 'Контакт ' || i, 'моб. +7 916 ' || i, 'строка' || char(10) || 'ещё' FROM n")
                .arg(kContacts - 1)
                .arg(group));
    db.connect();
    const QString path = db.path() + ".vcf";
    QList<qint64> made;
    // An empty result means the export was cancelled, otherwise it is the number of contacts
    // written. Calls whose total is not above 0 come from before the cards and are let through.
    const std::optional<int> count =
        ExportContacts(ExportFormat::VCard, std::nullopt, path, [&made](qint64 done, qint64 total) {
            if (total > 0) {
                made << done;
                return false; // at the first word of the cards
            }
            return true;
        });
    QVERIFY(!count);
    QVERIFY(!QFile::exists(path));
    // One entry: once the callback has returned false it is not called again for the cards.
    QCOMPARE(made.size(), 1);
    // The stop has to come while cards are still to be made; a first call at 20000 would leave
    // nothing to cancel.
    QVERIFY2(made.constFirst() < kContacts, qPrintable(QString::number(made.constFirst())));
    // Not stopped: every card is made, in order, and the file written.
    made.clear();
    QCOMPARE(ExportContacts(ExportFormat::VCard, std::nullopt, path,
                            [&made](qint64 done, qint64 total) {
                                if (total > 0) {
                                    made << done;
                                }
                                return true;
                            }),
             kContacts);
    QVERIFY2(made.size() >= 2, qPrintable(QString::number(made.size())));
    // Cards made side by side may be finished in another order, but the numbers the caller hears
    // must not go back, and the last one is the full count.
    QVERIFY(std::is_sorted(made.cbegin(), made.cend()));
    QCOMPARE(made.constLast(), kContacts);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The count shows that no card is lost or doubled where the separately made pieces are joined;
    // the next check, that the first contact comes before the last.
    QCOMPARE(text.count("BEGIN:VCARD"), kContacts);
    QVERIFY(text.indexOf("FN:Контакт 0\r\n") < text.indexOf("FN:Контакт 19999\r\n"));
}

void TestContactImport::sameContactTwiceIsSkipped_data()
{
    QTest::addColumn<QByteArray>("second");
    // How many cards of the second file are new. The others must be reported as repeats.
    QTest::addColumn<int>("imported");
    QTest::newRow("the same file") << kTwoCards << 0;
    // Against "Иванов Иван" with +7 916 111-22-33 the case, the extra spaces and the brackets do
    // not count: same name and same digits, so the same contact.
    QTest::newRow("case, spaces and the phone's punctuation differ")
        << QByteArray("BEGIN:VCARD\r\nFN:  иванов   ИВАН \r\nTEL;TYPE=CELL:+7(916)1112233\r\nEND:VCARD\r\n") << 0;
    // One digit differs, 34 for 33, and that is enough for another contact even under the same
    // name.
    QTest::newRow("the same name with another number")
        << QByteArray("BEGIN:VCARD\r\nFN:Иванов Иван\r\nTEL;TYPE=CELL:+7 916 111-22-34\r\nEND:VCARD\r\n") << 1;
    // The same digits in the work field are not the same phone: the kind of number is part of the
    // comparison.
    QTest::newRow("the number as a work number")
        << QByteArray("BEGIN:VCARD\r\nFN:Иванов Иван\r\nTEL;TYPE=WORK:+7 916 111-22-33\r\nEND:VCARD\r\n") << 1;
    // With name and phone empty the other fields decide: a@ and b@ are stored, the third card
    // repeats b@ and is skipped, which gives 2.
    QTest::newRow("no name and no number: other addresses are other contacts")
        << QByteArray("BEGIN:VCARD\r\nFN:\r\nEMAIL:a@example.com\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:\r\n"
                      "EMAIL:b@example.com\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:\r\nEMAIL:b@example.com\r\nEND:VCARD\r\n")
        << 2;
    // The second card repeats one that this very import has just stored, so the comparison must
    // take in new contacts as well as those from before.
    QTest::newRow("twice within the second file")
        << QByteArray("BEGIN:VCARD\r\nFN:Новый\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:новый\r\nEND:VCARD\r\n") << 1;
}

void TestContactImport::sameContactTwiceIsSkipped()
{
    QFETCH(QByteArray, second);
    QFETCH(int, imported);
    TempDatabase db;
    db.connect();
    QCOMPARE(ImportContacts(kTwoCards).imported, 2);
    const ImportReport report = ImportContacts(second);
    QCOMPARE(report.imported, imported);
    const int cards = int(second.count("BEGIN:VCARD"));
    // A card is either stored or reported, so the two numbers add up to the cards in the file.
    QCOMPARE(int(report.skipped.size()), cards - imported);
    for (const SkippedContact& s : report.skipped) {
        QCOMPARE(s.reason, QStringLiteral("такой контакт уже есть в справочнике"));
    }
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 2 + imported);
    // The one group is "Работа" from the first import. Importing the same card again must not make
    // a second one.
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS").toInt(), 1);
}

void TestContactImport::utf16FileIsRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("mark"); // a byte order mark first
    const QString vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Юлия\r\nTEL:+7 1\r\nEND:VCARD\r\n";
    // The last name is left empty so that the CSV gives the same name as the card and one expected
    // value serves both.
    const QString csv = "Имя;Фамилия;Мобильный телефон\r\nЮлия;;+7 1\r\n";
    QTest::newRow("vCard, little-endian with a mark") << vcard << false << true;
    QTest::newRow("vCard, big-endian with a mark") << vcard << true << true;
    QTest::newRow("vCard, little-endian without a mark") << vcard << false << false;
    QTest::newRow("vCard, big-endian without a mark") << vcard << true << false;
    QTest::newRow("Outlook CSV, little-endian with a mark") << csv << false << true;
    QTest::newRow("Outlook CSV, little-endian without a mark") << csv << false << false;
    QTest::newRow("Outlook CSV, big-endian without a mark") << csv << true << false;
}

void TestContactImport::utf16FileIsRead()
{
    QFETCH(QString, text);
    QFETCH(bool, bigEndian);
    QFETCH(bool, mark);
    TempDatabase db;
    db.connect();
    // The mark is added as a character, before the text becomes bytes, so the swap below turns it
    // around along with the rest.
    if (mark) {
        text.prepend(QChar(0xFEFF));
    }
    // utf16() gives the units in the machine's own byte order, so the bytes are little-endian on a
    // little-endian machine. Twice the size covers the text without its closing zero.
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    if (bigEndian) {
        // Swapping the two bytes of each unit makes the text big-endian.
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            std::swap(bytes[i], bytes[i + 1]);
        }
    }
    QCOMPARE(ImportContacts(bytes).imported, 1);
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_PRIVATE").toString(), QStringLiteral("Юлия"));
}

void TestContactImport::singleByteFileIsStoredAsItReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("stored");
    // No charset is named anywhere in these files, so the encoding has to be found from the bytes;
    // a wrong choice would still store a name, but with other letters.
    QTest::newRow("CSV in Windows-1250")
        << QByteArray("Name,E-mail Address\r\nPawe\xB3 Wi\x9Cniewski,pawel@example.pl\r\n"
                      "Ji\xF8\xED Dvo\xF8\xE1k,jiri@example.cz\r\nZofia Ja\xF1ska,zofia@example.pl\r\n")
        << QStringList{"Paweł Wiśniewski", "Jiří Dvořák", "Zofia Jańska"};
    QTest::newRow("CSV in Latin-1") << QByteArray("Name,E-mail Address\r\nH\xE9l\xE8ne Dupr\xE9,helene@example.fr\r\n"
                                                  "J\xFCrgen Gro\xDF,j@example.de\r\n")
                                    << QStringList{"Hélène Dupré", "Jürgen Groß"};
    // The literal is cut after \x93 because a hex escape takes in all hex digits that follow, and
    // the "c" would become part of it.
    QTest::newRow("CSV in Shift_JIS") << QByteArray("Name,Mobile Phone\r\n\x8ER\x93"
                                                    "c\x91\xBE\x98Y,090-1234-5678\r\n"
                                                    "\x97\xE9\x96\xD8\x88\xEA\x98Y,090-0000-0000\r\n")
                                      << QStringList{"山田太郎", "鈴木一郎"};
    // The header is in Windows-1251 as well, so the text must be decoded before the columns can be
    // recognised. The first name's column comes first, yet the stored name begins with the last
    // name.
    QTest::newRow("CSV in Windows-1251")
        << QByteArray("\xC8\xEC\xFF;\xD4\xE0\xEC\xE8\xEB\xE8\xFF\r\n\xDE\xEB\xE8\xFF;\xCF\xE5\xF2\xF0\xEE\xE2\xE0\r\n")
        << QStringList{"Петрова Юлия"};
    // FN is used as it stands; N would have given the last name first. The address literal is cut
    // before the "d" because that letter would otherwise join the hex escape.
    QTest::newRow("vCard 2.1 in Windows-1250 without CHARSET")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Wi\x9Cniewski;Pawe\xB3\r\nFN:Pawe\xB3 Wi\x9Cniewski\r\n"
                      "ADR;HOME:;;ul. D\xB3uga 5;\xA3\xF3"
                      "d\x9F;;;\r\nEND:VCARD\r\n")
        << QStringList{"Paweł Wiśniewski"};
}

void TestContactImport::singleByteFileIsStoredAsItReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, stored);
    TempDatabase db;
    db.connect();
    const ImportReport report = ImportContacts(bytes);
    // Reading by a guessed encoding is not a reason to skip a contact.
    QVERIFY(report.skipped.isEmpty());
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"), stored);
}

void TestContactImport::fileOfNoKnownFormatIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The beginning of the message; the test does not compare what may follow it.
    const QString notContacts = "Файл не является файлом контактов";
    // An empty file is refused as well, not taken for a file with no contacts in it.
    QTest::newRow("empty") << QByteArray() << notContacts;
    QTest::newRow("plain text") << QByteArray("Список покупок:\nхлеб\nмолоко\n") << notContacts;
    // The length is given because the data holds a zero byte, at which the constructor would
    // otherwise stop.
    QTest::newRow("random bytes") << QByteArray("\x01\x02\xFF\xFE\x00\x10", 6) << notContacts;
    // It is well-formed CSV, but without a single known column name it does not count as contacts.
    QTest::newRow("CSV with unknown columns") << QByteArray("a,b,c\n1,2,3\n") << notContacts;
    QTest::newRow("CSV in no encoding")
        << QByteArray("Name,E-mail Address\r\nIvan,ivan@example.com\r\nPetr\x81\x8D,petr@example.com\r\n")
        << "Кодировка файла не распознана: строка 3 не читается ни как UTF-8, ни как Windows-1251";
    QTest::newRow("a calendar") << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n")
                                << "Это файл iCalendar";
    QTest::newRow("a task without its calendar")
        << QByteArray("BEGIN:VTODO\r\nUID:1\r\nSUMMARY:Купить хлеб\r\nEND:VTODO\r\n") << "Это файл iCalendar";
    // The blank line before it and the lower-case BEGIN must not hide what the file is.
    QTest::newRow("an event without its calendar")
        << QByteArray("\r\nbegin:vevent\r\nUID:2\r\nDTSTART:20270101\r\nEND:VEVENT\r\n") << "Это файл iCalendar";
}

// A refusal comes as an ExchangeError thrown out of ImportContacts, not as a report with skipped
// contacts, and it must leave the database file unchanged byte for byte.
void TestContactImport::fileOfNoKnownFormatIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TempDatabase db;
    db.addContact(0, "Был");
    db.connect();
    const QByteArray before = fileHash(db.path());
    bool refused = false;
    try {
        ImportContacts(bytes);
    } catch (const ExchangeError& e) {
        refused = true;
        QVERIFY2(e.message.startsWith(message), qPrintable(e.message));
    }
    // Needed because an import that simply returned would pass through the try block without a
    // failed check.
    QVERIFY(refused);
    QCOMPARE(fileHash(db.path()), before);
}

QTEST_GUILESS_MAIN(TestContactImport)
#include "TestContactImport.moc"
