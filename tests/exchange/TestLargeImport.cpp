// A large import beside other programs: while it runs (held at a known
// point by its progress callback) another connection reads and writes the
// file without waiting; a stop at any point leaves the file as it was; a
// file read in pieces reports the lines of the whole file and gives the
// contacts the whole file gives, wherever the pieces are cut; its memory
// grows with what is kept, not with the file; a file past the size limit is
// refused before it is read.
#include "ContactExchange.h"
#include "Database.h"
#include "FileContents.h"
#include "OtherProgram.h"
#include "Schema.h"
#include "TempDatabase.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <malloc.h>

using namespace Qt::StringLiterals;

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

// A file in the encodings Windows and other programs write.
enum class Encoding { Utf8, Utf16LeMark, Utf16Le, Utf16BeMark, Utf16Be, Windows1251 };

QByteArray encoded(const QString& text, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        return text.toUtf8();
    }
    if (encoding == Encoding::Windows1251) {
        QByteArray bytes;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            bytes += u < 0x80 ? char(u) : char(0xC0 + (u - 0x0410)); // А..я only
        }
        return bytes;
    }
    const bool big = encoding == Encoding::Utf16BeMark || encoding == Encoding::Utf16Be;
    const bool mark = encoding == Encoding::Utf16LeMark || encoding == Encoding::Utf16BeMark;
    QByteArray bytes = mark ? QByteArray(big ? "\xFE\xFF" : "\xFF\xFE") : QByteArray();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char high = char(u >> 8);
        const char low = char(u & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

// The text of a CSV table of a few thousand rows with what a reader must
// carry from one piece of a file to the next: quoted cells of two lines with
// doubled quotes, CRLF, a character of two UTF-16 halves (unless `cyrillic`
// asks for letters Windows-1251 has), blank rows, a contact met twice, a
// birthday near the end that tells the day comes first, a cell longer than
// a piece, and a quote left open at the end. `skippedLines` are the lines of the rows not stored.
QString tableText(bool cyrillic, QList<int>& skippedLines)
{
    QString text = u"Name,Phone 1 - Value,Notes,Birthday,Group Membership\r\n"_s;
    int line = 2;
    for (int i = 0; i < 3000; ++i) {
        const QString n = QString::number(i);
        if (i % 500 == 7) {
            text += u"\r\n"_s;
            skippedLines << line++;
        }
        const QString name = u"Контакт "_s + n + (i == 1500 ? (cyrillic ? u" Щука"_s : u" 😀"_s) : QString());
        const QString birthday = i == 2990 ? u"25/03/1990"_s : u"0%1/1%2/1990"_s.arg(i % 9 + 1).arg(i % 3);
        text += name + u",+7 916 "_s + n + u",\"Заметка \"\"в кавычках\"\"\r\nна двух строках, номер "_s + n +
                u"\","_s + birthday + u",Группа "_s + QString::number(i % 5) + u"\r\n"_s;
        line += 2;
    }
    // A cell of more than a piece with no byte below 0x40 to cut the text after.
    text += u"Длинная заметка,+7 916 777,\""_s + QString(600000, u'ж') + u"\",,\r\n"_s;
    ++line;
    text += u"Контакт 10,+7 916 10,повтор,,\r\n"_s;
    skippedLines << line++;
    text += u"Без конца,\"+7 495 1\r\n"_s;
    skippedLines << line;
    return text;
}

// The same contacts as vCard cards, each of seven lines, then one that is
// never closed.
QString cardsText(QList<int>& skippedLines)
{
    QString text;
    int line = 1;
    for (int i = 0; i < 3000; ++i) {
        const QString n = QString::number(i);
        text += u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Контакт "_s + n + (i == 1500 ? u" 😀"_s : QString()) +
                u"\r\nTEL;TYPE=CELL:+7 916 "_s + n + u"\r\nNOTE:Заметка\\nна двух строках\\, номер "_s + n +
                u"\r\nCATEGORIES:Группа "_s + QString::number(i % 5) + u"\r\nEND:VCARD\r\n"_s;
        line += 7;
    }
    skippedLines << line;
    text += u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Без конца\r\nTEL:+7 495 1"_s;
    return text;
}

// What an import stored and reported, as comparable lines.
QStringList importedState(TempDatabase& db, const ImportReport& report)
{
    QStringList state = db.rows("SELECT p.FULLNAME, p.PHONE, p.ADRESS, p.WORKPHONE, p.INTERNET, p.KOMMENTARY, "
                                "coalesce(p.BIRTHDAY, '-'), coalesce(f.FULLNAME, '-') FROM TBL_PRIVATE p "
                                "LEFT JOIN TBL_FOLDERS f ON f.ID = p.IDPARENT ORDER BY p.ID");
    state << QStringLiteral("imported %1, groups %2, binary %3, cancelled %4")
                 .arg(report.imported)
                 .arg(report.groupsCreated)
                 .arg(report.binarySkipped)
                 .arg(report.cancelled);
    for (const SkippedContact& s : report.skipped) {
        state << QStringLiteral("skipped %1|%2|%3").arg(s.line).arg(s.name, s.reason);
    }
    for (const SkippedContact& s : report.noted) {
        state << QStringLiteral("noted %1|%2|%3").arg(s.line).arg(s.name, s.reason);
    }
    return state;
}

// The kernel's figures of this process in KiB: "VmHWM" (the peak since the
// last reset) or "VmRSS".
qint64 memoryKib(const char* figure)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(figure)) {
            return line.mid(qstrlen(figure) + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Starts the peak over from what the process holds now, after the memory
// freed before is given back: what an earlier import left free for reuse
// would hide growth.
bool resetPeakMemory()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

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
    void piecesReadAsTheWholeFile_data();
    void piecesReadAsTheWholeFile();
    void memoryGrowsWithWhatIsKeptNotWithTheFile_data();
    void memoryGrowsWithWhatIsKeptNotWithTheFile();
    void largeSingleByteFileIsToldByItsLines_data();
    void largeSingleByteFileIsToldByItsLines();
    void zeroBytesThatAreNoUtf16FurtherOnAreReadAsTheyAre();
    void fileOverTheLimitIsRefusedUnread();
    void contactIndexesAreWholeAfterAnImport_data();
    void contactIndexesAreWholeAfterAnImport();
};

void TestLargeImport::cleanup()
{
    SetImportPieceBytesForTesting(0);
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
    OtherProgram other(db.path(), 0);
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

void TestLargeImport::piecesReadAsTheWholeFile_data()
{
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("cutBefore"); // the piece size ends the first piece where this text starts...
    QTest::addColumn<int>("cutInto");       // ...this many bytes into it; no text: pieces of `cutInto` bytes
    QTest::newRow("CSV, cut in a quoted cell") << true << int(Encoding::Utf8) << u"двух строках, номер 1234"_s << 3;
    QTest::newRow("CSV, cut between doubled quotes")
        << true << int(Encoding::Utf8) << u"\"\"в кавычках\"\"\r\nна двух строках, номер 2000"_s << 1;
    QTest::newRow("CSV, cut between CR and LF") << true << int(Encoding::Utf8) << u"\r\nКонтакт 2600,"_s << 1;
    QTest::newRow("CSV, small pieces") << true << int(Encoding::Utf8) << QString() << 1000;
    QTest::newRow("CSV in Windows-1251, small pieces") << true << int(Encoding::Windows1251) << QString() << 1000;
    QTest::newRow("UTF-16 CSV with a mark, cut between the halves of a character")
        << true << int(Encoding::Utf16LeMark) << u"😀"_s << 2;
    QTest::newRow("UTF-16 CSV without a mark, odd pieces") << true << int(Encoding::Utf16Le) << QString() << 999;
    QTest::newRow("UTF-16 BE vCard without a mark, cut between the halves of a character")
        << false << int(Encoding::Utf16Be) << u"😀"_s << 2;
    QTest::newRow("UTF-16 BE vCard with a mark, odd pieces") << false << int(Encoding::Utf16BeMark) << QString() << 999;
}

// A file read in pieces from disk gives the very contacts and report that
// the same bytes give read from memory in one piece, however the pieces cut
// a quoted cell, a CRLF or a character.
void TestLargeImport::piecesReadAsTheWholeFile()
{
    QFETCH(bool, csv);
    QFETCH(int, encoding);
    QFETCH(QString, cutBefore);
    QFETCH(int, cutInto);
    const auto how = Encoding(encoding);
    QList<int> skippedLines;
    const QString text = csv ? tableText(how == Encoding::Windows1251, skippedLines) : cardsText(skippedLines);
    const QByteArray bytes = encoded(text, how);
    qsizetype pieceBytes = cutInto;
    if (!cutBefore.isEmpty()) {
        const qsizetype at = text.indexOf(cutBefore);
        QVERIFY(at > 0);
        pieceBytes = encoded(text.left(at), how).size() + cutInto;
    }

    TempDatabase db;
    const QString path = db.folder() + QStringLiteral("/contacts.txt");
    writeFile(path, bytes);
    db.connect();
    SetImportPieceBytesForTesting(pieceBytes);
    const ImportReport fromDisk = ImportContactsFile(path);
    const QStringList pieceByPiece = importedState(db, fromDisk);
    CloseDatabase();

    TempDatabase whole;
    whole.connect();
    SetImportPieceBytesForTesting(bytes.size() + 1);
    const ImportReport fromMemory = ImportContacts(bytes);
    QCOMPARE(pieceByPiece, importedState(whole, fromMemory));

    // And what the whole file gives is right.
    QCOMPARE(fromDisk.imported, csv ? 3001 : 3000);
    QList<int> lines;
    for (const SkippedContact& s : fromDisk.skipped) {
        lines << s.line;
    }
    QCOMPARE(lines, skippedLines);
    const QString odd = how == Encoding::Windows1251 ? u"Контакт 1500 Щука"_s : u"Контакт 1500 😀"_s;
    QCOMPARE(whole.value("SELECT count(*) FROM TBL_PRIVATE WHERE FULLNAME = ?", {odd}).toInt(), 1);
    if (csv) {
        QCOMPARE(whole.value("SELECT length(KOMMENTARY) FROM TBL_PRIVATE WHERE FULLNAME = 'Длинная заметка'").toInt(),
                 600000);
        // 05/11/1990 is the 5th of November: a row near the end has a day past 12.
        QCOMPARE(whole.value("SELECT BIRTHDAY FROM TBL_PRIVATE WHERE FULLNAME = 'Контакт 4'").toString(),
                 QStringLiteral("2000-11-05"));
        QVERIFY(whole.value("SELECT KOMMENTARY FROM TBL_PRIVATE WHERE FULLNAME = 'Контакт 1234'")
                    .toString()
                    .startsWith(QStringLiteral("Заметка \"в кавычках\"\nна двух строках, номер 1234\n")));
    }
}

void TestLargeImport::memoryGrowsWithWhatIsKeptNotWithTheFile_data()
{
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("encoding");
    QTest::newRow("vCard") << false << int(Encoding::Utf8);
    QTest::newRow("CSV") << true << int(Encoding::Utf8);
    QTest::newRow("UTF-16 vCard") << false << int(Encoding::Utf16LeMark);
    QTest::newRow("UTF-16 CSV") << true << int(Encoding::Utf16Le);
}

// The peak memory of importing a file of about 64 MB, most of it photos
// that are left out, grows by far less than the file (a few MB that do not
// grow with it, and what is kept of each contact): only a piece of it is
// held at a time, the contacts read wait in the staging file, and what stays
// in memory per contact until the copy is what is stored of it.
void TestLargeImport::memoryGrowsWithWhatIsKeptNotWithTheFile()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer holds freed memory back for a while: the peak says nothing of the import");
#endif
    QFETCH(bool, csv);
    QFETCH(int, encoding);
    const auto how = Encoding(encoding);
    const bool utf16 = how != Encoding::Utf8;
    const int count = utf16 ? 13000 : 26000;
    // Mostly photos, which are left out: what is stored of a contact is short.
    const QString photo = QString(u"/9j/4AAQSkZJRgABAQEASABIAAD"_s).repeated(90); // 2,430 characters
    TempDatabase db;
    const QString path = db.folder() + QStringLiteral("/contacts.txt");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QString text = csv ? u"Name,Phone 1 - Value,Photo,Group Membership\r\n"_s : QString();
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            text += csv ? u"Контакт "_s + n + u",+7 916 "_s + n + u","_s + photo + u",Группа "_s +
                              QString::number(i % 7) + u"\r\n"_s
                        : u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Контакт "_s + n + u"\r\nTEL:+7 916 "_s + n +
                              u"\r\nPHOTO;ENCODING=b;TYPE=JPEG:"_s + photo + u"\r\nCATEGORIES:Группа "_s +
                              QString::number(i % 7) + u"\r\nEND:VCARD\r\n"_s;
            if (i % 1000 == 999 || i + 1 == count) {
                const QByteArray bytes = encoded(text, out.pos() == 0 ? how : utf16 ? Encoding::Utf16Le : how);
                QCOMPARE(out.write(bytes), bytes.size());
                text.clear();
            }
        }
    }
    const qint64 fileKib = QFileInfo(path).size() / 1024;
    QVERIFY(fileKib > 60 * 1024);
    db.connect();
    QVERIFY(resetPeakMemory());
    const qint64 before = memoryKib("VmRSS:");
    const ImportReport report = ImportContactsFile(path);
    const qint64 growth = memoryKib("VmHWM:") - before;
    QCOMPARE(report.imported, count);
    QCOMPARE(report.binarySkipped, count);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), count);
    QVERIFY2(growth * 2 < fileKib,
             qPrintable(QStringLiteral("peak grew by %1 KiB for a file of %2 KiB").arg(growth).arg(fileKib)));
}

void TestLargeImport::largeSingleByteFileIsToldByItsLines_data()
{
    QTest::addColumn<int>("unreadableLine"); // 0: none; else from there on lines no encoding reads
    QTest::newRow("Windows-1251") << 0;
    QTest::newRow("no encoding on one line far in") << 140000;
}

// A file of more than 4 MB that is not UTF-8 is told its encoding by its
// lines beyond ASCII, all of them: the same encoding, or the same line that
// no encoding reads, as the whole file would give.
void TestLargeImport::largeSingleByteFileIsToldByItsLines()
{
    QFETCH(int, unreadableLine);
    QByteArray file = "Name,E-mail Address\r\n";
    for (int line = 2; line <= 150000; ++line) {
        const QByteArray n = QByteArray::number(line);
        if (unreadableLine && line >= unreadableLine && line % 50 == 0) {
            file += "Petr\x81\x8D,petr" + n + "@example.com\r\n";
        } else if (!unreadableLine && line % 50 == 0) {
            file += "\xC8\xE2\xE0\xED " + n + ",ivan" + n + "@example.com\r\n"; // "Иван" in Windows-1251
        } else {
            file += "Contact " + n + ",contact" + n + "@example.com\r\n";
        }
    }
    QVERIFY(file.size() > 4 << 20);
    TempDatabase db;
    const QString path = db.folder() + QStringLiteral("/contacts.csv");
    writeFile(path, file);
    db.connect();
    QString message;
    ImportReport report;
    try {
        report = ImportContactsFile(path);
    } catch (const ExchangeError& e) {
        message = e.message;
    }
    if (unreadableLine) {
        QVERIFY2(message.startsWith(QStringLiteral("Файл «contacts.csv» не импортирован. Кодировка файла не "
                                                   "распознана: строка 140000 не читается")),
                 qPrintable(message));
        QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
        return;
    }
    QCOMPARE(message, QString());
    QCOMPARE(report.imported, 149999);
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE WHERE FULLNAME = 'Иван 149950'").toInt(), 1);
}

// Bytes whose zeros fall as in UTF-16 without a byte order mark, but with
// half a character further on, are no UTF-16 text: read as they are, as the
// whole file would be, they are no contacts, and nothing is stored.
void TestLargeImport::zeroBytesThatAreNoUtf16FurtherOnAreReadAsTheyAre()
{
    QString text;
    for (int i = 0; i < 200; ++i) {
        text += u"BEGIN:VCARD\r\nFN:Контакт "_s + QString::number(i) + u"\r\nEND:VCARD\r\n"_s;
    }
    text += QChar(0xDC00); // the second half of a character without its first
    text += u"BEGIN:VCARD\r\nFN:После\r\nEND:VCARD\r\n"_s;
    const QByteArray bytes = encoded(text, Encoding::Utf16Le);
    TempDatabase db;
    db.connect();
    SetImportPieceBytesForTesting(256);
    QString message;
    try {
        ImportContacts(bytes);
    } catch (const ExchangeError& e) {
        message = e.message;
    }
    QVERIFY2(message.startsWith(QStringLiteral("Файл не является файлом контактов")), qPrintable(message));
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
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

void TestLargeImport::contactIndexesAreWholeAfterAnImport_data()
{
    QTest::addColumn<int>("before");           // contacts in the file before the import
    QTest::addColumn<QString>("foreignIndex"); // made by another tool in place of one of ours, or none
    QTest::newRow("into an empty file: built anew") << 0 << QString();
    QTest::newRow("into a larger file: grown") << 5000 << QString();
    QTest::newRow("an index of another tool's under our name stays")
        << 0 << QStringLiteral("CREATE INDEX IX_PRIVATE_IDPARENT ON TBL_PRIVATE (IDPARENT, FULLNAME)");
}

// Whether the contacts' indexes are grown row by row or built anew after
// the rows are in, the file keeps each index as it was made, holding every
// row, and the lookups that use them find the imported contacts.
void TestLargeImport::contactIndexesAreWholeAfterAnImport()
{
    QFETCH(int, before);
    QFETCH(QString, foreignIndex);
    TempDatabase db;
    if (!foreignIndex.isEmpty()) {
        db.exec(QStringLiteral("DROP INDEX IX_PRIVATE_IDPARENT"));
        db.exec(foreignIndex);
    }
    for (int i = 0; i < before; ++i) {
        db.addContact(0, QStringLiteral("Был до импорта %1").arg(i));
    }
    const auto indexes = [&db] {
        QStringList sql;
        for (const char* name : {"IX_PRIVATE_IDPARENT", "IX_PRIVATE_BIRTHDAY_MONTHDAY"}) {
            sql << db.value("SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?", {name}).toString();
        }
        return sql;
    };
    const QStringList made = indexes();
    QCOMPARE(made.at(1), QLatin1String(kContactIndexSql[1]));
    QCOMPARE(made.at(0), foreignIndex.isEmpty() ? QLatin1String(kContactIndexSql[0]) : foreignIndex);
    db.connect();
    QByteArray cards = manyCards(3000);
    cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:С днём рождения\r\nBDAY:1990-07-14\r\nEND:VCARD\r\n";
    QCOMPARE(ImportContacts(cards).imported, 3001);
    CloseDatabase();
    QCOMPARE(indexes(), made);
    QCOMPARE(db.value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE WHERE IDPARENT IN (SELECT ID FROM TBL_FOLDERS)").toInt(), 3000);
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_PRIVATE INDEXED BY IX_PRIVATE_BIRTHDAY_MONTHDAY "
                      "WHERE substr(BIRTHDAY, 6) = '07-14'")
                 .toString(),
             QStringLiteral("С днём рождения"));
}

QTEST_GUILESS_MAIN(TestLargeImport)
#include "TestLargeImport.moc"
