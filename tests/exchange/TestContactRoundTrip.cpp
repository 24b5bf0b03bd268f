// What is exported is read back field for field: 10,000 generated contacts
// with every kind of text, through vCard and through CSV, into an empty
// file; and the export of a group takes its subgroups and nothing else.
#include "ContactExchange.h"
#include "Database.h"
#include "DirectoryStore.h"
#include "TempDatabase.h"
#include "VCard.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Each piece holds something that vCard or CSV could mangle: separators, quotes, backslashes,
// spaces at the edges, a tab, lines that look like vCard syntax. The last is 90 two-byte letters,
// 180 bytes in UTF-8, so it exceeds the 75 octets at which vCard folds a line. No piece contains a
// real line break; text() adds those.
const QStringList kPieces{
    QStringLiteral("Иванов Иван Иванович"),
    QStringLiteral("O'Brien \"Билли\""),
    QStringLiteral("a;b;c"),
    QStringLiteral("1,2,3"),
    QStringLiteral("C:\\путь\\файл"),
    QStringLiteral("\\n не перевод строки"),
    QStringLiteral("😀👨‍👩‍👧 эмодзи"),
    QStringLiteral("  пробелы по краям  "),
    QStringLiteral("таб\tуляция"),
    QStringLiteral("моб. +7 916 111-22-33"),
    QStringLiteral("раб. +7 (495) 123-45-67"),
    QStringLiteral("дом. ул. Ленина, 1"),
    QStringLiteral("END:VCARD"),
    QStringLiteral("BEGIN:VCARD"),
    QStringLiteral("=D0=9C=D0=B8"),
    QStringLiteral("Год рождения: 1985"),
    QStringLiteral("mail@example.com"),
    QStringLiteral("https://example.com/a?b=c;d"),
    QStringLiteral("item1.TEL:+1"),
    QStringLiteral(" "),
    QStringLiteral("Ёлкин Ё."),
    QStringLiteral("ООО «Кавычки», отдел; №5"),
    QStringLiteral("x: y"),
    QString(90, QChar(0x0416)),
};

// Joins 0 to maxLines pieces with line feeds, then may alter the line ends. The limit is not
// strict: case 1 below appends one more line, even to an empty text.
QString text(QRandomGenerator& random, int maxLines)
{
    const int lines = int(random.bounded(maxLines + 1));
    QStringList parts;
    for (int i = 0; i < lines; ++i) {
        // About one line in eight is empty, so blank lines turn up at the start, in the middle and
        // at the end of a text.
        parts << (random.bounded(8) == 0 ? QString() : kPieces.at(int(random.bounded(int(kPieces.size())))));
    }
    QString result = parts.join(QLatin1Char('\n'));
    switch (random.bounded(12)) {
    case 0:
        result += QLatin1Char('\n'); // a line break at the end
        break;
    case 1:
        result += QStringLiteral("\r\nс возвратом каретки");
        break;
    case 2:
    case 3:
        // The pieces hold no carriage return, so each lone line feed becomes exactly one CR LF
        // pair and never CR CR LF.
        result.replace(QLatin1Char('\n'), QLatin1String("\r\n")); // as the earlier programs wrote lines
        break;
    default:
        break;
    }
    return result;
}

ContactFields generated(QRandomGenerator& random, int i)
{
    ContactFields f;
    // Every contact its own name or number: the import would take two alike as one.
    f.fullName = i % 50 == 0 ? QString() : text(random, 2) + QStringLiteral(" №%1").arg(i);
    // Every fiftieth contact has no name, and its number goes into the phone instead: contact 50
    // has an empty name and a phone ending in "\n50", contact 51 a name ending in " №51".
    f.phone = text(random, 3) + (i % 50 == 0 ? QStringLiteral("\n%1").arg(i) : QString());
    f.adress = text(random, 2);
    f.workPhone = text(random, 2);
    f.internet = text(random, 2);
    f.kommentary = text(random, 4);
    // About a quarter have no birthday and a quarter have 29 February. The rest fall anywhere in
    // 2000, a leap year: offsets 0 to 365 run from 1 January to 31 December.
    switch (random.bounded(4)) {
    case 0:
        break;
    case 1:
        f.birthday = QDate(2000, 2, 29);
        break;
    default:
        f.birthday = QDate(2000, 1, 1).addDays(random.bounded(366));
    }
    return f;
}

// Every contact of the connected file, exactly, with its group's name; sorted.
QStringList everyContact()
{
    const DirectoryStore store;
    // Groups are compared by name because their ids need not be the same in another file. A
    // contact in the root finds no entry here and gets an empty name.
    QHash<qint64, QString> groups;
    for (const GroupRecord& g : store.groups()) {
        groups.insert(g.id, g.fullName);
    }
    QStringList all;
    store.forEachContact(QStringLiteral("FULLNAME"), [&](const ContactRecord& c) {
        const ContactFields& f = c.fields;
        // The separator 0x1F occurs in no generated text, so text that moved from one field to its
        // neighbour still shows as a difference.
        all << QStringList{f.fullName,
                           f.phone,
                           f.adress,
                           f.workPhone,
                           f.internet,
                           f.kommentary,
                           f.birthday ? f.birthday->toString(Qt::ISODate) : QStringLiteral("none"),
                           groups.value(c.idParent)}
                   .join(QChar(0x1F));
    });
    // Sorting makes the comparison independent of the order in which the contacts were stored.
    all.sort();
    return all;
}

// Fills the connected file: groups "Семья" and "Работа" at the top, "Коллеги,
// отдел 😀" under "Работа", the rest in the root.
QList<qint64> fill(int count, quint32 seed)
{
    const DirectoryStore store;
    WriteTransaction transaction;
    const qint64 family = store.insertGroup(QStringLiteral("Семья"));
    const qint64 work = store.insertGroup(QStringLiteral("Работа"));
    const qint64 colleagues = store.insertGroup(QStringLiteral("Коллеги, отдел 😀"));
    // insertGroup is given only a name, so the subgroup is moved under its parent directly in the
    // table.
    ExecSql(QStringLiteral("UPDATE TBL_FOLDERS SET IDPARENT = %1 WHERE ID = %2").arg(work).arg(colleagues));
    const qint64 groups[] = {0, family, work, colleagues};
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        // Contacts are dealt out in turn to the root and the three groups; a count of 40 puts 10
        // in each.
        store.insertContact(groups[i % 4], generated(random, i));
    }
    transaction.commit();
    return {family, work, colleagues};
}

} // namespace

class TestContactRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void exportReadBackGivesTheSameContacts_data();
    void exportReadBackGivesTheSameContacts();
    void groupExportTakesItsSubgroupsOnly();
};

// Qt Test runs this after every test function and data row, also when a failed check has returned
// early, so the next one starts with no connection.
void TestContactRoundTrip::cleanup()
{
    CloseDatabase();
}

void TestContactRoundTrip::exportReadBackGivesTheSameContacts_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("vCard 3.0") << int(ExportFormat::VCard);
    QTest::newRow("CSV") << int(ExportFormat::Csv);
}

void TestContactRoundTrip::exportReadBackGivesTheSameContacts()
{
    QFETCH(int, format);
    TempDatabase source;
    source.connect();
    fill(10000, 20261222);
    const QStringList before = everyContact();
    QCOMPARE(before.size(), 10000);
    // The generated texts hold what the file format must carry.
    for (const QString& needle : {QStringLiteral("2000-02-29"), QStringLiteral("😀"), QStringLiteral("\r"),
                                  QStringLiteral("\\"), QStringLiteral(";"), QStringLiteral("\"")}) {
        // Without this check the comparison could pass merely because the hard characters were
        // never generated.
        QVERIFY2(!before.filter(needle).isEmpty(), qPrintable(needle));
    }
    int written = 0;
    const QByteArray file = ExportContactsData(ExportFormat(format), std::nullopt, &written);
    QCOMPARE(written, 10000);
    // The store and the exchange functions work on whichever file is connected, so the source is
    // closed before the target is opened.
    CloseDatabase();

    TempDatabase target;
    target.connect();
    const ImportReport report = ImportContacts(file);
    QCOMPARE(report.skipped.size(), 0);
    QCOMPARE(report.imported, 10000);
    const QStringList after = everyContact();
    for (qsizetype i = 0; i < before.size(); ++i) {
        // value() gives an empty string past the end, so a missing contact is reported as a
        // difference. Surplus contacts are caught by the size check after the loop.
        if (before.at(i) != after.value(i)) {
            QFAIL(qPrintable(QStringLiteral("differs:\n%1\n%2")
                                 .arg(before.at(i), after.value(i))
                                 .replace(QChar(0x1F), QLatin1Char('|'))));
        }
    }
    QCOMPARE(after.size(), before.size());
}

void TestContactRoundTrip::groupExportTakesItsSubgroupsOnly()
{
    TempDatabase db;
    db.connect();
    const QList<qint64> groups = fill(40, 7);
    int written = 0;
    const QByteArray work = ExportContactsData(ExportFormat::VCard, groups.at(1), &written);
    QCOMPARE(written, 20); // "Работа" and "Коллеги, отдел 😀" under it
    QCOMPARE(ReadVCards(work).size(), 20);
    // Ten each, not twenty: a contact carries the name of its own group only, not that of the
    // parent. In the second name the comma is escaped, as vCard requires in a list value.
    QCOMPARE(work.count("CATEGORIES:Работа\r\n"), 10);
    QCOMPARE(work.count("CATEGORIES:Коллеги\\, отдел 😀\r\n"), 10);
    // "Семья" has no subgroups, so only its own ten are written. Without a group, the next export
    // also takes the ten in the root: 40.
    ExportContactsData(ExportFormat::Csv, groups.at(0), &written);
    QCOMPARE(written, 10);
    ExportContactsData(ExportFormat::Csv, std::nullopt, &written);
    QCOMPARE(written, 40);
}

QTEST_GUILESS_MAIN(TestContactRoundTrip)
#include "TestContactRoundTrip.moc"
