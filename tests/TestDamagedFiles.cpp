// Damaged and unusual files where base.mdb should be: each is refused or read
// as far as it can be, with the engine's code and a Russian description, and
// never changed, never created, never replaced. The programs all reach the
// file through the same opening, the reminder scan and single statements,
// which is what this drives.
//
// Run as root, the test gives up root for its checks (file permissions mean
// nothing to root) and takes it back only to mount a small full file system.
#include "Database.h"
#include "ReminderScan.h"
#include "Schema.h"
#include "SqlError.h"
#include "SqliteFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Puts one kind of damaged, protected or unusual file where base.mdb should be, opens it and
// checks the error code, the Russian text and that the folder is the same afterwards.
// folderState() is taken once the file is prepared and again at the end; it is built from
// fingerprint(), so a changed byte or a leftover journal shows as a difference. main() gives up
// root before the first slot runs, and g_wasRoot tells the full-disk test whether it can take root
// back.
constexpr uid_t kNobody = 65534;
// Set by main() before the tests start. It stays true only if root was given up with the saved
// identity kept, which is what seteuid(0) needs later.
bool g_wasRoot = false;

// What lies at a path, to compare before and after: its kind and, for a
// file, a hash of its bytes.
QString fingerprint(const QString& path)
{
    struct stat st
    {
    };
    // lstat() looks at the link itself. With stat() a dangling link would look like nothing at
    // all.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return QStringLiteral("nothing");
    }
    if (S_ISLNK(st.st_mode)) {
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    }
    // Must come before the open below: opening a FIFO for reading blocks until somebody writes to
    // it. The mode is printed in octal.
    if (!S_ISREG(st.st_mode)) {
        return QStringLiteral("mode %1").arg(st.st_mode, 0, 8);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Without read permission there are no bytes to hash, so the size stands in for them.
        return QStringLiteral("unreadable file of %1 bytes").arg(st.st_size);
    }
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

// Everything in the folder but the test's own helpers, with fingerprints.
QStringList folderState(const QString& folder)
{
    QStringList state;
    // QDir leaves out FIFOs and broken links unless System is given, and both are among the cases
    // here. Sorting by name makes two lists comparable.
    const auto entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        state << info.fileName() + QLatin1Char('=') + fingerprint(info.filePath());
    }
    return state;
}

// A complete base with one group and one contact. The birthday on 1 June is what the read-only
// tests expect the reminder scan to find from 30 May.
void makeBase(const QString& path)
{
    std::string error;
    QVERIFY2(CreateBaseFile(QFile::encodeName(path).toStdString(), error), error.c_str());
    sqlite(path, "INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Друзья');"
                 "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (1, 'Анна', '2000-06-01');");
}

// Opening for writing already creates the file, so empty bytes give an empty file and not a
// missing one.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestDamagedFiles : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void refusedAndLeftAsItWas_data();
    void refusedAndLeftAsItWas();
    void readOnlyIsReadAndWritesAreRefused_data();
    void readOnlyIsReadAndWritesAreRefused();
    void olderReadOnlyFileIsReadAndKeepsItsVersion_data();
    void olderReadOnlyFileIsReadAndKeepsItsVersion();
    void lockHeldLongerThanTheWaitIsReported();
    void fullDiskRefusesTheWriteAndKeepsTheFile();
};

// Runs after each row, also after a check that returned early, so neither an open connection nor a
// shortened wait reaches the next row.
void TestDamagedFiles::cleanup()
{
    CloseDatabase();
    SetBusyTimeoutForTesting(0);
}

// The codes are primary ones, because the test compares only the low byte of the reported number.
void TestDamagedFiles::refusedAndLeftAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");      // the engine's primary result code reported
    QTest::addColumn<QString>("words"); // what the Russian description says
    // True permits the opening to pass but does not demand it; a refusal at once is accepted as
    // well.
    QTest::addColumn<bool>("opens");    // opening may pass: then the first read fails
    QTest::newRow("missing") << "missing" << SQLITE_CANTOPEN << "не найден" << false;
    QTest::newRow("a directory") << "directory" << SQLITE_CANTOPEN << "не найден" << false;
    QTest::newRow("empty file") << "empty" << SQLITE_ERROR << "нет таблицы TBL_FOLDERS" << false;
    QTest::newRow("random bytes") << "random" << SQLITE_NOTADB << "не является базой данных" << false;
    QTest::newRow("a text file") << "text" << SQLITE_NOTADB << "не является базой данных" << false;
    QTest::newRow("truncated") << "truncated" << SQLITE_CORRUPT << "повреждён" << true;
    QTest::newRow("another program's database") << "foreign" << SQLITE_ERROR << "нет таблицы" << false;
    QTest::newRow("a table missing") << "no table" << SQLITE_ERROR << "нет таблицы TBL_DATES" << false;
    // The tables are all there, so the fault may show only when a statement uses the column. The
    // words looked for are the column's name.
    QTest::newRow("a column missing") << "no column" << SQLITE_ERROR << "BIRTHDAY" << true;
    QTest::newRow("no read permission") << "unreadable" << SQLITE_CANTOPEN << "не найден" << false;
    QTest::newRow("a dangling symlink") << "dangling" << SQLITE_CANTOPEN << "не найден" << false;
    QTest::newRow("a FIFO") << "fifo" << SQLITE_IOERR << "чтения или записи" << false;
}

// Builds the row's file, opens it and, if that passes, runs statements until one fails. The
// failure from either place goes through the same checks of code and text.
void TestDamagedFiles::refusedAndLeftAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, words);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    if (kind == "directory") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "empty") {
        writeBytes(path, {});
    } else if (kind == "random") {
        QByteArray bytes(8192, '\0');
        // A fixed formula gives the same bytes in each run: the first is 13, the second 7932 % 251
        // = 151. They do not form the header with which an SQLite file begins.
        for (int i = 0; i < bytes.size(); ++i) {
            bytes[i] = char((i * 7919 + 13) % 251);
        }
        writeBytes(path, bytes);
    } else if (kind == "text") {
        writeBytes(path, "Иванов Иван;+7 900 000-00-00\nПетров;\n");
    } else if (kind == "truncated") {
        // A directory of some size, cut after its first pages: the tables'
        // list is still there, the contacts are not.
        makeBase(path);
        // Adds 3000 contacts, each with a phone padded to 100 digits. That is 300000 bytes for the
        // phones alone, so a cut to one third takes many pages of contacts.
        sqlite(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                     "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, BIRTHDAY) "
                     "SELECT 1, 'Контакт ' || i, printf('%0100d', i), '2000-06-01' FROM n");
        QFile f(path);
        QVERIFY(f.resize(f.size() / 3));
    } else if (kind == "foreign") {
        sqlite(path, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('x')");
    } else if (kind == "no table") {
        makeBase(path);
        sqlite(path, "DROP TABLE TBL_DATES");
    } else if (kind == "no column") {
        makeBase(path);
        // The index goes first, because SQLite refuses to drop a column that an index still uses.
        sqlite(path, "DROP INDEX IX_PRIVATE_BIRTHDAY_MONTHDAY; ALTER TABLE TBL_PRIVATE DROP COLUMN BIRTHDAY");
    } else if (kind == "unreadable") {
        makeBase(path);
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    } else if (kind == "dangling") {
        // The link's target lies in a folder that does not exist, so the link leads nowhere.
        QVERIFY(QFile::link(dir.filePath("gone/base.mdb"), path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    if (kind == "unreadable" && ::geteuid() == 0) {
        QSKIP("permissions mean nothing to root");
    }
    // Taken after the preparation, so only the opening and the reads can make a difference.
    const QStringList before = folderState(dir.path());

    auto failure = OpenDatabase(path);
    const bool openFailed = failure.has_value();
    // Rows with "opens" false must fail at the opening itself.
    QVERIFY(openFailed || opens);
    if (!openFailed) {
        // The first statement a program runs fails then: the reminder scan
        // and the list of every contact that the directory shows.
        const ReminderScanResult scan = ScanReminders(QDate(2026, 5, 30));
        if (scan.failure) {
            failure = scan.failure;
        } else {
            QSqlQuery query(dbConnection());
            query.setForwardOnly(true);
            // Reached only if the scan got through. The rows are read to the end because a damaged
            // page may come late, after many good ones.
            if (query.exec("SELECT * FROM TBL_PRIVATE ORDER BY FULLNAME")) {
                while (query.next()) {
                }
            }
            // next() returns false at the end of the rows as well as on an error; only lastError()
            // tells the two apart.
            if (query.lastError().isValid()) {
                failure = SqlError::from(query.lastError());
            }
        }
        QVERIFY2(failure, "nothing failed on a damaged file");
        // Closed before the folder is compared, so the second look is at what the program finally
        // leaves behind.
        CloseDatabase();
    }
    QCOMPARE(failure->number & 0xff, code);
    QVERIFY2(failure->description.contains(words), qPrintable(failure->description));
    // Only a failed opening has to name the file; the error of a single statement carries no path.
    if (openFailed) {
        QVERIFY2(failure->description.contains(path), qPrintable(failure->description));
    }
    QCOMPARE(folderState(dir.path()), before);
    if (kind == "dangling") {
        QVERIFY(!QFileInfo::exists(dir.filePath("gone"))); // never created where the link points
    }
    if (kind == "unreadable") {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// When both are read-only the refusal speaks of the file, not of its folder.
void TestDamagedFiles::readOnlyIsReadAndWritesAreRefused_data()
{
    QTest::addColumn<bool>("folderReadOnly");
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<QString>("words"); // how the refused write begins: the file, or its folder's journal
    QTest::newRow("read-only file") << false << true << "Файл базы данных открыт только для чтения";
    QTest::newRow("read-only folder") << true << false << "Папка файла базы данных доступна только для чтения";
    QTest::newRow("both read-only") << true << true << "Файл базы данных открыт только для чтения";
}

// The file must open and list its reminder, while a write is refused with the words of the row.
void TestDamagedFiles::readOnlyIsReadAndWritesAreRefused()
{
    QFETCH(bool, folderReadOnly);
    QFETCH(bool, fileReadOnly);
    if (::geteuid() == 0) {
        QSKIP("permissions mean nothing to root");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    makeBase(path);
    if (fileReadOnly) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }
    if (folderReadOnly) {
        // The folder keeps the right to enter it, without which the file could not be reached.
        // Without the write right no journal can be created beside the file. Set after makeBase(),
        // which has to create files there.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QStringList before = folderState(dir.path());

    QVERIFY(!OpenDatabase(path).has_value());
    const ReminderScanResult scan = ScanReminders(QDate(2026, 5, 30));
    QVERIFY(!scan.failure);
    // From 30 May the birthday on 1 June is two days ahead, so the scan lists it.
    QCOMPARE(scan.lines, QStringList{"1 июнь - День рождения у Анна"});

    QSqlQuery query(dbConnection());
    QVERIFY(!query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Не записать')"));
    const SqlError error = SqlError::from(query.lastError());
    QFETCH(QString, words);
    QVERIFY2(error.description.startsWith(words), qPrintable(error.description));
    query.clear();
    CloseDatabase();
    QCOMPARE(folderState(dir.path()), before);
    // The folder must be writable again before QTemporaryDir can delete what is in it.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDamagedFiles::olderReadOnlyFileIsReadAndKeepsItsVersion_data()
{
    // The same three kinds of protection; the test of this name fetches only the two flags.
    readOnlyIsReadAndWritesAreRefused_data();
}

void TestDamagedFiles::olderReadOnlyFileIsReadAndKeepsItsVersion()
{
    QFETCH(bool, folderReadOnly);
    QFETCH(bool, fileReadOnly);
    if (::geteuid() == 0) {
        QSKIP("permissions mean nothing to root");
    }
    // A file made before the schema had a version: the upgrade would write,
    // and it cannot; the file opens and lists as it is.
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    makeBase(path);
    // Done while the file is still writable; the protection comes after it.
    sqlite(path, "PRAGMA user_version = 0");
    if (fileReadOnly) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }
    if (folderReadOnly) {
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QStringList before = folderState(dir.path());

    const auto failure = OpenDatabase(path);
    // The text is chosen by the same condition because an empty optional must not be dereferenced.
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    const ReminderScanResult scan = ScanReminders(QDate(2026, 5, 30));
    QVERIFY(!scan.failure);
    QCOMPARE(scan.lines, QStringList{"1 июнь - День рождения у Анна"});
    QSqlQuery query(dbConnection());
    QVERIFY(query.exec("PRAGMA user_version") && query.next());
    // Still 0, so the file was opened without the upgrade.
    QCOMPARE(query.value(0).toInt(), 0);
    query.clear();
    CloseDatabase();
    QCOMPARE(folderState(dir.path()), before);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An exclusive lock on a file with a rollback journal keeps out readers too, so the opening itself
// has to wait and gives up after 300 ms.
void TestDamagedFiles::lockHeldLongerThanTheWaitIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    makeBase(path);
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SetBusyTimeoutForTesting(300);
    const auto failure = OpenDatabase(path);
    // The lock is released before the checks, so the second opening below finds the file free.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->number & 0xff, SQLITE_BUSY);
    QVERIFY2(failure->description.contains("занят"), qPrintable(failure->description));
    // Once the other program is done, the same file opens.
    QVERIFY(!OpenDatabase(path).has_value());
}

// Needs a file system that can really run full: a tmpfs of 256 KB is mounted over the temporary
// folder, and the base is made inside it.
void TestDamagedFiles::fullDiskRefusesTheWriteAndKeepsTheFile()
{
    if (!g_wasRoot) {
        QSKIP("mounting a small file system needs root");
    }
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // Allowed because main() kept root as the saved identity. It is given back right after the
    // mount, so the rest runs with ordinary permissions.
    QVERIFY(::seteuid(0) == 0);
    const bool mounted = ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k,mode=0777") == 0;
    QVERIFY(::seteuid(kNobody) == 0);
    if (!mounted) {
        QSKIP("this machine does not let the test mount a file system");
    }
    // Undone in this order: an open database file would keep the mount busy, and unmounting needs
    // root. The guard is declared after dir, so it runs before the folder is removed.
    const auto unmount = qScopeGuard([&] {
        CloseDatabase();
        if (::seteuid(0) == 0) {
            ::umount(mountPoint.constData());
            ::seteuid(kNobody);
        }
    });
    const QString path = dir.filePath("base.mdb");
    // The base has to be made before the filler takes the remaining room.
    makeBase(path);
    {
        // Fill what is left of the file system.
        QFile filler(dir.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers, so write() alone may succeed on a full disk. The flush after each block
        // brings the error out and ends the loop.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QString before = fingerprint(path);
    QVERIFY(!OpenDatabase(path).has_value());
    QSqlQuery query(dbConnection());
    QVERIFY(query.prepare("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, KOMMENTARY) VALUES (1, 'Большой', ?)"));
    // 200000 letters of two UTF-8 bytes each are 400000 bytes, more than the whole file system of
    // 262144, so this row cannot fit.
    query.addBindValue(QString(200000, QChar(u'ж')));
    QVERIFY(!query.exec());
    const SqlError error = SqlError::from(query.lastError());
    QCOMPARE(error.number & 0xff, SQLITE_FULL);
    QVERIFY2(error.description.startsWith("Диск заполнен"), qPrintable(error.description));
    query.clear();
    CloseDatabase();
    QCOMPARE(fingerprint(path), before);
    // A leftover journal would mean that the failed write was not fully rolled back.
    QVERIFY(!QFile::exists(path + "-journal"));
}

// Written out instead of using a Qt Test macro because the identity has to change before the
// application object and the first slot.
int main(int argc, char** argv)
{
    // Real permissions: as root, become nobody for the checks, keeping root
    // as the saved identity to mount the small file system.
    if (::getuid() == 0) {
        g_wasRoot = true;
        // The group goes first, since without an effective root it could no longer be changed. The
        // third argument leaves 0 as the saved identity, while the real and effective ones become
        // nobody.
        if (::setresgid(kNobody, kNobody, 0) != 0 || ::setresuid(kNobody, kNobody, 0) != 0) {
            qWarning("cannot give up root; the permission checks are skipped");
            // The full-disk test then skips itself, and the permission checks skip themselves by
            // geteuid().
            g_wasRoot = false;
        }
    }
    QCoreApplication app(argc, argv);
    TestDamagedFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDamagedFiles.moc"
