// Opening base.mdb, without a GUI: what is refused, that nothing is
// created or changed, and that writes wait out another program.
#include "Database.h"
#include "ReadOnlyPath.h"
#include "Schema.h"
#include "TempDatabase.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <limits>
#include <sqlite3.h>
#include <thread>

namespace {

} // namespace

// Drives the opening, writing and error texts of the database layer against real files in
// temporary folders, and checks what is left on disk as well as what is returned. Slots ending in
// _data fill the table from which Qt Test feeds the slot of the same name, one row per run. The
// tests work on one shared connection, dbConnection(), so the hook and timeout that a test sets
// are put back by that test. Where a second program is needed, a raw sqlite3 handle or a
// separately named QSqlDatabase plays it.
class TestConnectDatabase : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void aReadOnlyFileIsToldFromAReadOnlyFolder_data();
    void aReadOnlyFileIsToldFromAReadOnlyFolder();
    void refusesWhatIsNotOurDatabase_data();
    void refusesWhatIsNotOurDatabase();
    void opensTheFileReadAndWriteWithARollbackJournal();
    void aCopyOfTheFileAloneHoldsEveryChange();
    void aFileLeftInWalModeIsTurnedBack();
    void aTransactionInsideAnotherIsOneOfItsSteps();
    void schemaVersionIsUpgradedOrRefused_data();
    void schemaVersionIsUpgradedOrRefused();
    void pathsWithUrlCharactersOpen();
    void writesWaitOutAnotherProgramsWrite();
    void busyWaitIsAnnouncedOnceAndGivesUpAtTheTimeout();
    void engineFailuresAreDescribedInRussian_data();
    void engineFailuresAreDescribedInRussian();
    void failedStatementIsDescribedInRussian();
    void aFileMovedUnderTheProgramIsToldAsThat_data();
    void aFileMovedUnderTheProgramIsToldAsThat();
};

// Qt Test runs this after each test function and each data row, also when a check failed halfway,
// so a path set for one run does not reach the next.
void TestConnectDatabase::cleanup()
{
    SetDatabasePathForTesting({});
}

// The last two columns belong together: empty words mean that the write has to pass, other words
// must begin the refusal. With both the file and its folder read-only the file is the one named,
// so "both" expects the same as a read-only file.
void TestConnectDatabase::aReadOnlyFileIsToldFromAReadOnlyFolder_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::addColumn<bool>("throughALink"); // opened by a link in a writable folder
    QTest::addColumn<int>("access");        // WriteAccess
    QTest::addColumn<QString>("words");     // what the refusal says; empty: the write passes
    const QString file = "Файл базы данных открыт только для чтения";
    const QString folder = "Папка файла базы данных доступна только для чтения";
    QTest::newRow("writable") << false << false << false << int(WriteAccess::Writable) << "";
    QTest::newRow("a read-only file") << true << false << false << int(WriteAccess::ReadOnlyFile) << file;
    QTest::newRow("a read-only folder") << false << true << false << int(WriteAccess::ReadOnlyFolder) << folder;
    QTest::newRow("both") << true << true << false << int(WriteAccess::ReadOnlyFile) << file;
    // The journal goes beside the file the link leads to.
    QTest::newRow("a link to a file in a read-only folder")
        << false << true << true << int(WriteAccess::ReadOnlyFolder) << folder;
}

// Opens the file under the row's protection, tries one INSERT and compares the outcome with the
// row, then checks that a refused write left no trace.
void TestConnectDatabase::aReadOnlyFileIsToldFromAReadOnlyFolder()
{
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, folderReadOnly);
    QFETCH(bool, throughALink);
    QFETCH(int, access);
    QFETCH(QString, words);
    QTemporaryDir dir;
    // The base gets a folder of its own, so that folder can be made read-only while the one
    // holding the link stays writable.
    QVERIFY(QDir(dir.path()).mkdir("data"));
    const QString path = dir.filePath("data/base.mdb");
    std::string error;
    QVERIFY(CreateBaseFile(path.toStdString(), error));
    // Only the opening goes through the link. The guards, the hash and the journal check keep
    // using the real path.
    const QString opened = throughALink ? dir.filePath("link.mdb") : path;
    if (throughALink) {
        QVERIFY(QFile::link(path, opened));
    }
    const auto hash = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    // Taken before the guards act, while nothing but CreateBaseFile has touched the file.
    const QByteArray before = hash();
    {
        // Optional, so a guard is built only for the rows that ask for it. Both end with this
        // block, before the checks below and before the temporary folder is removed.
        std::optional<ReadOnlyPath> fileGuard;
        std::optional<ReadOnlyPath> folderGuard;
        if (fileReadOnly) {
            fileGuard.emplace(path);
            // Asked right after the guard is built: without the protection the write would pass
            // where the row expects a refusal, so the row is skipped instead of failing.
            if (!fileGuard->ok()) {
                QSKIP("no way to make a file read-only here (root without chattr?)");
            }
        }
        if (folderReadOnly) {
            folderGuard.emplace(dir.filePath("data"));
            if (!folderGuard->ok()) {
                QSKIP("no way to make a folder read-only here (tmpfs as root?)");
            }
        }
        // Opening has to succeed in each row, read-only ones included; the refusal comes only with
        // the write.
        QCOMPARE(OpenDatabase(opened), std::nullopt);
        QCOMPARE(int(DatabaseWriteAccess()), access);
        // Both ways out are checked. A write that passes needs empty words and an exception needs
        // words; since startsWith("") is true for any text, the isEmpty() test is what catches an
        // unexpected exception.
        try {
            ExecSql("INSERT INTO TBL_FOLDERS (IDPARENT, FULLNAME) VALUES (0, 'Новая')");
            QVERIFY2(words.isEmpty(), "the write passed");
        } catch (const SqlError& e) {
            QVERIFY2(!words.isEmpty() && e.description.startsWith(words), qPrintable(e.description));
        }
        // Closed while the guards still stand, so closing is covered by the protection too.
        CloseDatabase();
    }
    QCOMPARE(int(DatabaseWriteAccess()), int(WriteAccess::Writable)); // nothing open
    // Only refused rows can keep their hash. The writable row has gained a group, so its bytes
    // differ rightly.
    if (!words.isEmpty()) {
        QCOMPARE(hash(), before);
        QVERIFY(!QFile::exists(dir.filePath("data/base.mdb-journal")));
    }
}

// The numbers are SQLite result codes: 14 cannot open, 26 not a database, 1 a general error. The
// last two columns are separate because a description holds a Russian sentence as well as the
// engine's own words.
void TestConnectDatabase::refusesWhatIsNotOurDatabase_data()
{
    QTest::addColumn<QByteArray>("content"); // "missing": no file at all
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("russian"); // what the user reads first
    QTest::newRow("missing file") << QByteArray("missing") << 14 << "unable to open database file"
                                  << "не найден или не может быть открыт";
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << 26 << "file is not a database"
                                  << "не является базой данных";
    QTest::newRow("text file") << QByteArray("Иванов;+7 900 000-00-00\n") << 26 << "file is not a database"
                               << "не является базой данных";
    // To SQLite an empty file is a valid database with no tables, so this refusal comes from the
    // look for our tables and not from the engine. Hence both columns hold the same text.
    QTest::newRow("empty file") << QByteArray() << 1 << "нет таблицы TBL_FOLDERS"
                                << "нет таблицы TBL_FOLDERS";
}

// Opens each wrong file and checks the code, the texts and the path in the description, then that
// the file is as it was.
void TestConnectDatabase::refusesWhatIsNotOurDatabase()
{
    QFETCH(QByteArray, content);
    QFETCH(int, number);
    QFETCH(QString, words);
    QFETCH(QString, russian);
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    // The content "missing" is a marker: nothing is written, so the path stays free.
    if (content != "missing") {
        writeFile(path, content);
    }
    const auto failure = OpenDatabase(path);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->number, number);
    QVERIFY2(failure->description.contains(words), qPrintable(failure->description));
    QVERIFY(failure->description.contains(path));
    // The Russian text must be found and must not come after the engine's words. For the empty
    // file both searches find the same place, so the comparison is <= and not <.
    QVERIFY2(failure->description.indexOf(russian) >= 0 &&
                 failure->description.indexOf(russian) <= failure->description.indexOf(words),
             qPrintable(failure->description));
    if (content == "missing") {
        // SQLite's plain open creates a missing file, so this shows that the opening asked it not
        // to.
        QVERIFY(!QFile::exists(path)); // never created
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content); // never changed
    }
}

// First a file with one of the tables is refused, then a complete one opens, takes a write and has
// no side files afterwards.
void TestConnectDatabase::opensTheFileReadAndWriteWithARollbackJournal()
{
    TempDatabase db;
    // A database with only some of the tables is not ours either.
    QTemporaryDir dir;
    const QString partial = dir.filePath("base.mdb");
    {
        // The block ends the life of "other" before removeDatabase(), which warns when a handle to
        // the connection still exists.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "partial");
        other.setDatabaseName(partial);
        QVERIFY(other.open());
        QSqlQuery(other).exec("CREATE TABLE TBL_FOLDERS (ID INTEGER PRIMARY KEY, IDPARENT, FULLNAME)");
        other.close();
    }
    QSqlDatabase::removeDatabase("partial");
    const auto failure = OpenDatabase(partial);
    QVERIFY(failure.has_value());
    // TBL_FOLDERS is there, so a check that stopped at the first table would pass. The refusal has
    // to name the next one.
    QVERIFY(failure->description.contains("TBL_PRIVATE"));

    QVERIFY(!OpenDatabase(db.path()).has_value());
    QSqlQuery query(dbConnection());
    QVERIFY(query.exec("PRAGMA journal_mode"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("delete"));
    QVERIFY(query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Работа')"));
    // Read back through the fixture, not through the query that wrote the row.
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_FOLDERS").toString(), QStringLiteral("Работа"));
    // Nothing lives beside the file once a write is done.
    QVERIFY(!QFile::exists(db.path() + "-wal"));
    QVERIFY(!QFile::exists(db.path() + "-journal"));
}

// Covers both ways of writing: a WriteTransaction and a lone ExecSql. In WAL mode the latest
// commits could still be in the -wal file, and a copy of the main file alone would miss them.
void TestConnectDatabase::aCopyOfTheFileAloneHoldsEveryChange()
{
    // A user copies base.mdb to a stick while the program still runs.
    TempDatabase db;
    db.connect();
    WriteTransaction transaction;
    ExecSql("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Новая группа')");
    transaction.commit();
    // commit() has ended the transaction, so SQLite commits this statement by itself, before the
    // copy is taken. The parent 1 is the group inserted above, the first in a new table.
    ExecSql("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME) VALUES (1, 'Новый контакт')");
    QTemporaryDir stick;
    const QString copy = stick.filePath("base.mdb");
    QVERIFY(QFile::copy(db.path(), copy)); // the file alone, nothing beside it
    // The copy only proves something if the program still had the file open, so no closing can
    // have tidied it up.
    QVERIFY(dbConnection().isOpen());

    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "copy");
    other.setDatabaseName(copy);
    QVERIFY(other.open());
    {
        // The query lives in a block of its own, so it is gone before the connection is closed and
        // removed.
        QSqlQuery q(other);
        QVERIFY(q.exec("SELECT (SELECT FULLNAME FROM TBL_FOLDERS), (SELECT FULLNAME FROM TBL_PRIVATE)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Новая группа"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Новый контакт"));
        // The check answers with the single row "ok" when the copied pages are consistent.
        QVERIFY(q.exec("PRAGMA integrity_check"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    }
    other.close();
    // The empty object replaces the last handle to "copy"; removeDatabase() wants none left in
    // use.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("copy");
}

// SQLite does not nest BEGIN, so an inner WriteTransaction cannot simply begin again. The first
// outer transaction keeps "Снаружи" and "Внутри" and loses "Отменено"; the second loses "Пропадёт"
// although the inner one committed it.
void TestConnectDatabase::aTransactionInsideAnotherIsOneOfItsSteps()
{
    // An import adds contacts in one transaction through store calls that
    // open their own: each inner one is a step the outer one keeps or drops.
    TempDatabase db;
    db.connect();
    // Queries anew at each call. The order by ID is the order of insertion, which lets the lists
    // below be compared as they stand.
    const auto groups = [&] { return db.rows("SELECT FULLNAME FROM TBL_FOLDERS ORDER BY ID"); };
    {
        WriteTransaction outer;
        ExecSql("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Снаружи')");
        {
            WriteTransaction kept;
            ExecSql("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Внутри')");
            kept.commit();
        }
        {
            // Leaves its scope before outer.commit(), so its row is already undone when the outer
            // transaction is made final.
            WriteTransaction failed;
            ExecSql("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Отменено')");
        } // not committed: only this step is undone
        outer.commit();
    }
    QCOMPARE(groups(), (QStringList{"Снаружи", "Внутри"}));
    {
        WriteTransaction outer;
        {
            WriteTransaction inner;
            ExecSql("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Пропадёт')");
            // This commit only hands the step to the outer transaction; nothing is final until
            // that one commits.
            inner.commit();
        }
    } // the outer one is not committed: its steps go with it
    QCOMPARE(groups(), (QStringList{"Снаружи", "Внутри"}));
    // Nothing is left open: a new transaction is a transaction of its own again.
    WriteTransaction next;
    // If one of the earlier levels still counted as open, this row would be a mere step of it and
    // the commit below would not be final.
    ExecSql("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Потом')");
    next.commit();
    QCOMPARE(groups(), (QStringList{"Снаружи", "Внутри", "Потом"}));
}

// WAL mode is recorded in the file itself and outlasts the program that set it. SQLite can leave
// it only when no other connection has the file open, so the fixture writes its row and closes
// before db.connect().
void TestConnectDatabase::aFileLeftInWalModeIsTurnedBack()
{
    TempDatabase db;
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Из прошлой версии')");
    db.fixture().close(); // the fixture's own connection would keep WAL in place
    db.connect();
    QSqlQuery query(dbConnection());
    QVERIFY(query.exec("PRAGMA journal_mode"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("delete"));
    // The row was written in WAL mode, so finding it shows that the change of mode lost nothing.
    QVERIFY(query.exec("SELECT FULLNAME FROM TBL_FOLDERS"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Из прошлой версии"));
}

// "stored" is put into the file as user_version and "after" is what it must hold once opened. The
// refusal's %1 is filled by the test.
void TestConnectDatabase::schemaVersionIsUpgradedOrRefused_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("after");       // -1: refused
    QTest::addColumn<QString>("refusal"); // what the refusal says, %1 the stored version
    // Ends right after the number because only part of the message is looked for. For 1000 the
    // searched text ends in "версия схемы 1000".
    const QString newer = "записан более новой версией программ (версия схемы %1";
    const QString unknown = "имеет неизвестную версию схемы %1: он не открыт";
    QTest::newRow("a new file") << kSchemaVersion << kSchemaVersion << "";
    QTest::newRow("made before there was a version") << 0 << kSchemaVersion << "";
    QTest::newRow("version 1, before the pending tasks' index") << 1 << kSchemaVersion << "";
    // Counted from the constant, so the row stays one step too new when the schema version grows.
    QTest::newRow("written by a newer version") << kSchemaVersion + 1 << -1 << newer;
    QTest::newRow("far newer") << 1000 << -1 << newer;
    // No version ever wrote one: not an old file to upgrade.
    QTest::newRow("negative") << -1 << -1 << unknown;
    // user_version is a signed 32-bit number, so -2147483648 is the lowest a file can hold.
    QTest::newRow("the most negative") << std::numeric_limits<qint32>::min() << -1 << unknown;
}

// Makes a current file, sets its version back or forward, opens it, and then checks either the
// upgrade or that the refused file kept its bytes.
void TestConnectDatabase::schemaVersionIsUpgradedOrRefused()
{
    QFETCH(int, stored);
    QFETCH(int, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    std::string error;
    QVERIFY(CreateBaseFile(path.toStdString(), error));
    // Reads the version with a raw read-only handle, so looking cannot upgrade or change the file.
    // -2 stands for "no row read" and matches no expected version.
    const auto version = [&path] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
        const int value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -2;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    };
    QCOMPARE(version(), kSchemaVersion); // what makebase writes
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, qPrintable(QStringLiteral("PRAGMA user_version = %1").arg(stored)), nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        // The files of versions 0 and 1 were made without it.
        if (stored >= 0 && stored < 2) {
            // Dropped so that the upgrade has to build the index again; with it still there, the
            // count of 1 below would show nothing for these rows.
            QCOMPARE(sqlite3_exec(db, "DROP INDEX IX_PROBLEMS_VYPOLNEN_DATA_ACT", nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        sqlite3_close(db);
    }
    // The bytes are taken after the version was changed, so a later difference can only come from
    // the opening.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    const auto failure = OpenDatabase(path);
    if (after < 0) {
        QFETCH(QString, refusal);
        QVERIFY(failure.has_value());
        QVERIFY2(failure->description.contains(refusal.arg(stored)), qPrintable(failure->description));
        // A refusal must also leave no half-open connection that later statements could use.
        QVERIFY(!dbConnection().isOpen());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes); // nothing changed
        QVERIFY(!QFile::exists(path + "-journal"));
        return;
    }
    QVERIFY(!failure.has_value());
    QSqlQuery index(dbConnection());
    // One index is expected in each row that opens: rebuilt for versions 0 and 1, kept for the
    // current one.
    QVERIFY(index.exec("SELECT count(*) FROM sqlite_master WHERE name = 'IX_PROBLEMS_VYPOLNEN_DATA_ACT'"));
    QVERIFY(index.next());
    QCOMPARE(index.value(0).toInt(), 1);
    // Frees the statement first, since a connection with a live statement cannot be closed
    // properly.
    index.clear();
    CloseDatabase();
    QCOMPARE(version(), after);
}

// In an SQLite URI file name "?" starts the parameters, "#" the fragment and "%" an escape. If the
// path were put into a URI as it stands, it would be cut at "#1" and name something else.
void TestConnectDatabase::pathsWithUrlCharactersOpen()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Мои программы #1 ?50% копия");
    QVERIFY(QDir().mkpath(folder));
    TempDatabase source;
    QVERIFY(QFile::copy(source.path(), folder + "/base.mdb"));
    QVERIFY(!OpenDatabase(folder + "/base.mdb").has_value());
    // Reading a table shows that the copied base was reached, not just that some file opened.
    QVERIFY(QSqlQuery(dbConnection()).exec("SELECT count(*) FROM TBL_PRIVATE"));
}

// The two threads take turns by flags. The other one locks and sets "locked", our write runs into
// the lock and the hook sets "waiting", then the other one commits and our write goes through.
void TestConnectDatabase::writesWaitOutAnotherProgramsWrite()
{
    TempDatabase db;
    db.connect();
    // Another program holds the write lock until our write has started to
    // wait for it.
    std::atomic<bool> locked{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> returned{false}; // our write is over, whether it waited or not
    // The hook fires when a write of ours starts to wait, which tells the other thread that it may
    // let go.
    SetBusyWaitHook([&] { waiting = true; });
    // The hook refers to a local variable, so it must be removed on each way out, also when a
    // check below returns early.
    const auto noHook = qScopeGuard([] { SetBusyWaitHook({}); });
    std::thread other([&] {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.path().toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first change, and the row
        // stays uncommitted until COMMIT.
        sqlite3_exec(handle, "BEGIN IMMEDIATE; INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Другая программа')", nullptr,
                     nullptr, nullptr);
        locked = true;
        // The loop ends on the hook, on the return of our write, or after 60 seconds at the
        // latest, so join() does not hang if the hook never comes.
        const QDeadlineTimer deadline(60000);
        while (!waiting && !returned && !deadline.hasExpired()) {
            std::this_thread::yield();
        }
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    });
    // Without this wait our write could come first, find no lock and have nothing to wait for.
    while (!locked) {
        std::this_thread::yield();
    }
    QSqlQuery query(dbConnection());
    // The result is kept and checked after join(). A failing check here would return with the
    // thread still joinable, and destroying such a thread ends the process.
    const bool written = query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Наша программа')");
    returned = true;
    other.join();
    QVERIFY(waiting);
    QVERIFY2(written, qPrintable(query.lastError().text()));
    // The other program's row has the lower ID, which shows that our write came after its commit.
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_FOLDERS ORDER BY ID"),
             (QStringList{"Другая программа", "Наша программа"}));
}

// One write goes through free of locks and one meets a lock that is not released in time. The
// first must not call the hook, the second calls it once and fails with the busy error.
void TestConnectDatabase::busyWaitIsAnnouncedOnceAndGivesUpAtTheTimeout()
{
    TempDatabase db;
    db.connect();
    int announced = 0;
    SetBusyWaitHook([&] { ++announced; });
    SetBusyTimeoutForTesting(300);
    QVERIFY(QSqlQuery(dbConnection()).exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Свободно')"));
    QCOMPARE(announced, 0); // no wait, nothing to show

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(db.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer waited;
    waited.start();
    QSqlQuery query(dbConnection());
    // Only stored here. A check that failed now would return with the lock held and with a hook
    // that refers to a dead local.
    const bool written = query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Занято')");
    const qint64 ms = waited.elapsed();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The hook and the timeout are put back before the first check that can leave the function.
    SetBusyWaitHook({});
    SetBusyTimeoutForTesting(0);

    QVERIFY(!written);
    QCOMPARE(announced, 1);                               // once per wait, however many retries it took
    QVERIFY2(ms >= 300, qPrintable(QString::number(ms))); // it did wait
    const SqlError error = SqlError::from(query.lastError());
    // The low byte is the primary code, 5 for busy, whichever extended code the engine gave.
    QCOMPARE(error.number & 0xff, 5);
    QVERIFY(error.description.startsWith("Файл базы данных занят"));
}

// A known code gives a Russian sentence, a line break and then the engine's own text, so the
// original words are still there.
void TestConnectDatabase::engineFailuresAreDescribedInRussian_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("description");
    QTest::newRow("busy") << 5 << "database is locked"
                          << "Файл базы данных занят: в него сейчас пишет другая программа. Повторите позже.\n"
                             "database is locked";
    // An extended code carries the primary one in its low byte: 517 is 2 * 256 + 5, so it reads as
    // busy.
    QTest::newRow("busy, extended code") << 517 << "database is locked"
                                         << "Файл базы данных занят: в него сейчас пишет другая программа. "
                                            "Повторите позже.\ndatabase is locked";
    QTest::newRow("read-only") << 8 << "attempt to write a readonly database"
                               << "Файл базы данных открыт только для чтения: изменения не сохранены.\n"
                                  "attempt to write a readonly database";
    QTest::newRow("disk full") << 13 << "database or disk is full"
                               << "Диск заполнен: изменения не сохранены.\ndatabase or disk is full";
    QTest::newRow("corrupt") << 11 << "database disk image is malformed"
                             << "Файл базы данных повреждён.\ndatabase disk image is malformed";
    QTest::newRow("no Russian of its own") << 1 << "no such table: TBL_X"
                                           << "no such table: TBL_X";
    // A negative code is not one of the engine's, so the text passes through with nothing put
    // before it.
    QTest::newRow("our own code") << -1 << "Значение «x» в поле DATES не является датой."
                                  << "Значение «x» в поле DATES не является датой.";
}

void TestConnectDatabase::engineFailuresAreDescribedInRussian()
{
    QFETCH(int, code);
    QFETCH(QString, engine);
    QFETCH(QString, description);
    const SqlError error = SqlError::fromEngine(code, engine);
    // The number keeps its full value: 517 stays 517, though its text is chosen as for 5.
    QCOMPARE(error.number, code);
    QCOMPARE(error.description, description);
}

// Takes a real engine error through SqlError::from(), where the table above hands fromEngine()
// made-up pairs.
void TestConnectDatabase::failedStatementIsDescribedInRussian()
{
    TempDatabase db;
    db.connect();
    QSqlQuery query(dbConnection());
    QVERIFY(!query.exec("INSERT INTO TBL_PROBLEMS (DATA_ACT) VALUES ('не дата')"));
    const SqlError error = SqlError::from(query.lastError());
    // SQLite's extended code for a failed CHECK is 275, which is 256 + 19, so the low byte gives
    // 19, the constraint error.
    QCOMPARE(error.number & 0xff, 19); // the engine gives its extended code, "CHECK failed"
    QVERIFY2(error.description.startsWith("Значение не может быть записано в базу данных") &&
                 error.description.contains("\nCHECK constraint failed"),
             qPrintable(error.description));
}

void TestConnectDatabase::aFileMovedUnderTheProgramIsToldAsThat_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("replaced by another file") << "replaced";
    QTest::newRow("renamed away") << "renamed";
}

// On Unix an open file outlives its name: after a delete or rename the connection still holds the
// old file, and a write would land where nobody finds it by the path. Each way of moving it must
// be noticed, and the write refused.
void TestConnectDatabase::aFileMovedUnderTheProgramIsToldAsThat()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    std::string error;
    QVERIFY(CreateBaseFile(path.toStdString(), error));
    QVERIFY(!OpenDatabase(path).has_value());
    // Asked before the move as well, so the later true is known to come from the move.
    QVERIFY(!DatabaseFileMoved());
    if (how == "deleted") {
        QVERIFY(QFile::remove(path));
    } else if (how == "replaced") {
        const QString other = dir.filePath("restored.mdb");
        QVERIFY(CreateBaseFile(other.toStdString(), error));
        // In one step over the open file, as a restore or a sync puts one there.
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    } else {
        QVERIFY(QFile::rename(path, dir.filePath("elsewhere.mdb")));
    }
    QVERIFY(DatabaseFileMoved());
    QSqlQuery query(dbConnection());
    QVERIFY(!query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Потеряется')"));
    const SqlError failure = SqlError::from(query.lastError());
    // Compared whole, without the 0xff mask: 1032 is 4 * 256 + 8, and its low byte 8 is the plain
    // read-only error, whose text would mislead here.
    QCOMPARE(failure.number, SQLITE_READONLY_DBMOVED); // the engine tells it apart, and so must the text
    QVERIFY2(failure.description.startsWith("Файл базы данных удалён или заменён другим файлом"),
             qPrintable(failure.description));
    QVERIFY2(!failure.description.contains("только для чтения"), qPrintable(failure.description));
    query.clear();
    CloseDatabase();
}

// Makes a main() with a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestConnectDatabase)
#include "TestConnectDatabase.moc"
