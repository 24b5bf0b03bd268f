// A large import beside other programs: while it runs (held at a known
// point by its progress callback) another connection reads and writes the
// file without waiting; a stop at any point leaves the file as it was; a
// file read in pieces reports the lines of the whole file; a file past the
// size limit is refused before it is read.
#include "ContactExchange.h"
#include "Database.h"
#include "FileContents.h"
#include "TempDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// `count` cards of about 250 bytes, many megabytes in all: read in several
// pieces, and more changed pages than the engine's cache holds.
QByteArray manyCards(int count)
{
    QByteArray cards;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Контакт " + n + "\r\nTEL;TYPE=CELL:+7 916 " + n +
                 "\r\nNOTE:Заметка о контакте номер " + n +
                 ", длинная настолько, чтобы занять место\r\n"
                 "CATEGORIES:Группа " +
                 QByteArray::number(i % 7) + "\r\nEND:VCARD\r\n";
    }
    return cards;
}

QByteArray manyRows(int count)
{
    QByteArray rows = "Name,Phone 1 - Value,Notes,Group Membership\r\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows += "Контакт " + n + ",+7 916 " + n + ",Заметка о контакте номер " + n +
                " длинная настолько чтобы занять место,Группа " + QByteArray::number(i % 7) + "\r\n";
    }
    return rows;
}

// Another program's connection to the file that never waits for a lock: a
// statement the import's locks would hold up fails at once.
class OtherProgram
{
public:
    explicit OtherProgram(const QString& path)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~OtherProgram()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    }
    // The first value of `sql`, or the engine's failure as text.
    QString run(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql)) {
            return QStringLiteral("failed: ") + query.lastError().text();
        }
        return query.next() ? query.value(0).toString() : QString();
    }

private:
    QSqlDatabase m_db;
};

} // namespace

class TestLargeImport : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void otherProgramReadsAndWritesWhileAnImportRuns_data();
    void otherProgramReadsAndWritesWhileAnImportRuns();
    void stopAtAnyPointLeavesTheFileAsItWas_data();
    void stopAtAnyPointLeavesTheFileAsItWas();
    void linesPastTheFirstPieceAreTheFilesOwn();
    void fileOverTheLimitIsRefusedUnread();
};

void TestLargeImport::cleanup()
{
    CloseDatabase();
}

void TestLargeImport::otherProgramReadsAndWritesWhileAnImportRuns_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("fromDisk");
    // The last of the pieces a vCard file is read in is large enough for a few calls of the progress.
    QTest::newRow("vCard file") << manyCards(28000) << true;
    QTest::newRow("vCard in memory") << manyCards(28000) << false;
    QTest::newRow("CSV file") << manyRows(28000) << true;
}

// Held while it reads the file, the import locks nothing: another program
// reads, and writes (here a contact the file holds too, which the import then
// leaves out). Held after its rows are copied, before they are committed,
// the import still lets readers read the file as it was.
void TestLargeImport::otherProgramReadsAndWritesWhileAnImportRuns()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, fromDisk);
    TempDatabase db;
    db.addContact(0, QStringLiteral("Был до импорта"));
    db.connect();
    OtherProgram other(db.path());
    const QString path = db.folder() + QStringLiteral("/contacts.txt");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();

    QString readWhileReading, wroteWhileReading, readWhileStoring, wroteWhileStoring, readAtCommit;
    // Another program stores a contact the file holds too (same name and
    // phone), one the import has read by then: the import leaves it out.
    const auto storeSameAs = [&other](int card) {
        return other.run(QStringLiteral("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE) VALUES (0, "
                                        "'Контакт %1', '+7 916 %1') RETURNING 'written'")
                             .arg(card));
    };
    const QString firstName = QStringLiteral("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID LIMIT 1");
    const ExchangeProgress progress = [&](qint64 done, qint64 total) {
        if (readWhileReading.isEmpty() && total == 0 && done >= 20000) {
            readWhileReading = other.run(firstName);
            wroteWhileReading = storeSameAs(10);
        }
        if (readWhileStoring.isEmpty() && total > 0 && done < total) {
            readWhileStoring = other.run(firstName);
            wroteWhileStoring = storeSameAs(20);
        }
        if (total > 0 && done == total) {
            readAtCommit = other.run(QStringLiteral("SELECT count(*) FROM TBL_PRIVATE"));
        }
        return true;
    };
    const ImportReport report = fromDisk ? ImportContactsFile(path, progress) : ImportContacts(file, progress);
    QCOMPARE(readWhileReading, QStringLiteral("Был до импорта"));
    QCOMPARE(wroteWhileReading, QStringLiteral("written"));
    QCOMPARE(readWhileStoring, QStringLiteral("Был до импорта"));
    QCOMPARE(wroteWhileStoring, QStringLiteral("written"));
    QCOMPARE(readAtCommit, QStringLiteral("3")); // the rows of the import not there yet, and no wait
    QCOMPARE(report.imported, 27998);
    QCOMPARE(report.skipped.size(), 2);
    QCOMPARE(report.skipped.at(0).name, QStringLiteral("Контакт 10"));
    QCOMPARE(report.skipped.at(1).name, QStringLiteral("Контакт 20"));
    QCOMPARE(report.skipped.at(1).reason, QStringLiteral("такой контакт уже есть в справочнике"));
    QCOMPARE(report.groupsCreated, 7);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 28001);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE WHERE FULLNAME IN ('Контакт 10', 'Контакт 20')").toInt(), 2);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS").toInt(), 7);
    // In the file's order, each in its group.
    QCOMPARE(db.rows("SELECT p.FULLNAME, f.FULLNAME FROM TBL_PRIVATE p JOIN TBL_FOLDERS f ON f.ID = p.IDPARENT "
                     "ORDER BY p.ID LIMIT 3"),
             (QStringList{"Контакт 0|Группа 0", "Контакт 1|Группа 1", "Контакт 2|Группа 2"}));
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID DESC LIMIT 1").toString(),
             QStringLiteral("Контакт 27999"));
    // Nothing of the import is left on the connection.
    QCOMPARE(db.value("SELECT 1").toInt(), 1);
    QSqlQuery list(dbConnection());
    QVERIFY(list.exec(QStringLiteral("PRAGMA database_list")));
    QStringList schemas;
    while (list.next()) {
        schemas << list.value(1).toString();
    }
    QCOMPARE(schemas, QStringList{"main"});
}

void TestLargeImport::stopAtAnyPointLeavesTheFileAsItWas_data()
{
    QTest::addColumn<int>("stopAt"); // the progress call that stops it, from 1
    QTest::addColumn<bool>("lastCall");
    QTest::newRow("reading the first piece") << 2 << false;
    QTest::newRow("storing the first piece") << 20 << false;
    QTest::newRow("reading a later piece") << 160 << false;
    QTest::newRow("rows copied, not committed") << 0 << true;
}

void TestLargeImport::stopAtAnyPointLeavesTheFileAsItWas()
{
    QFETCH(int, stopAt);
    QFETCH(bool, lastCall);
    TempDatabase db;
    db.addGroup(QStringLiteral("Группа 3"));
    db.connect();
    const QString path = db.folder() + QStringLiteral("/contacts.vcf");
    QFile out(path);
    const QByteArray file = manyCards(20000);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    const QByteArray before = fileHash(db.path());
    int calls = 0;
    const ImportReport report = ImportContactsFile(path, [&](qint64 done, qint64 total) {
        ++calls;
        return lastCall ? !(total > 0 && done == total) : calls < stopAt;
    });
    QVERIFY(report.cancelled);
    QCOMPARE(report.imported, 0);
    QVERIFY(lastCall || calls == stopAt);
    QCOMPARE(fileHash(db.path()), before);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS").toInt(), 1);
    // Not stopped, the same file goes in whole.
    const ImportReport whole = ImportContactsFile(path);
    QCOMPARE(whole.imported, 20000);
    QCOMPARE(whole.groupsCreated, 6);
}

// The cards are read a piece at a time; what is reported of a card far into
// the file still names its line in the file.
void TestLargeImport::linesPastTheFirstPieceAreTheFilesOwn()
{
    TempDatabase db;
    db.connect();
    QByteArray file = manyCards(10000);
    const int cardLine = int(file.count('\n')) + 1;
    file += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Без конца\r\nTEL:+7 495 1";
    const QString path = db.folder() + QStringLiteral("/contacts.vcf");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    QVERIFY(file.size() > 2 << 20);
    for (const bool fromDisk : {true, false}) {
        CloseDatabase();
        TempDatabase fresh;
        fresh.connect();
        const ImportReport report = fromDisk ? ImportContactsFile(path) : ImportContacts(file);
        QCOMPARE(report.imported, 10000);
        QCOMPARE(report.skipped.size(), 1);
        QCOMPARE(report.skipped.first().line, cardLine);
    }
}

void TestLargeImport::fileOverTheLimitIsRefusedUnread()
{
    TempDatabase db;
    db.connect();
    const QByteArray before = fileHash(db.path());
    // Sparse: as long as the limit and a byte, without taking the disk.
    const QString path = db.folder() + QStringLiteral("/huge.vcf");
    QFile huge(path);
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.write("BEGIN:VCARD\r\nFN:Огромный\r\nEND:VCARD\r\n") > 0);
    QVERIFY(huge.resize((qint64(1) << 30) + 1));
    huge.close();
    QString message;
    try {
        ImportContactsFile(path);
    } catch (const ExchangeError& e) {
        message = e.message;
    }
    QCOMPARE(message, QStringLiteral("Файл «huge.vcf» не импортирован: в нём 1025 МБ, а импортируются файлы не "
                                     "больше 1024 МБ. Разделите его на несколько файлов."));
    QCOMPARE(fileHash(db.path()), before);
}

QTEST_GUILESS_MAIN(TestLargeImport)
#include "TestLargeImport.moc"
