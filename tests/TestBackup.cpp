// The backup: a whole, checked copy of one moment while another program
// writes, put in place only when complete.
#include "Database.h"
#include "Maintenance.h"
#include "SqlError.h"
#include "SqliteFile.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs BackupDatabase on a scratch database and judges it from outside: what the copy holds when
// valueIn reads it, and which files lie in the folder afterwards. The cases cover a concurrent
// writer, a target that cannot be replaced, leftovers of ended backups and a target that is the
// open file itself. Each test makes its own TempDatabase, adds the contacts it needs and then
// calls connect(), since BackupDatabase takes no source and works on the shared connection. That
// connection outlives the test function, so cleanup() closes it.
class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void copyWhileAnotherProgramWrites();
    void failedBackupLeavesTheOldCopy();
    void killedBackupsPartialFileIsRemovedByTheNext();
    void backupOntoTheOpenFileIsRefused_data();
    void backupOntoTheOpenFileIsRefused();
};

// Qt Test calls this after each test and each data row, also when a failed check has returned
// early, so the next one starts without an open connection.
void TestBackup::cleanup()
{
    CloseDatabase();
}

void TestBackup::copyWhileAnotherProgramWrites()
{
    TempDatabase db;
    // These contacts lie in no group, which makes them a fixed surplus of 200 over the groups the
    // writer adds later.
    for (int i = 0; i < 200; ++i) {
        db.addContact(0, QStringLiteral("Контакт %1").arg(i));
    }
    db.connect();
    // Another program adds a group and its contact in one transaction, over and over.
    std::atomic<bool> stop = false;
    // Counts finished transactions. Both this and the stop flag are shared by two threads, hence
    // atomic.
    std::atomic<int> written = 0;
    const QString path = db.path();
    std::thread writer([&] {
        {
            // A Qt SQL connection belongs to the thread that made it, so the writer opens its own
            // under its own name. SQLite then locks it against the backup as it would another
            // program.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            other.setDatabaseName(path);
            // The writer waits up to 8 seconds for a lock the backup holds, instead of failing at
            // once.
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=8000"));
            if (other.open()) {
                QSqlQuery q(other);
                while (!stop) {
                    // IMMEDIATE takes the write lock at the start, so the waiting happens here and
                    // not halfway through the pair of inserts.
                    q.exec(QStringLiteral("BEGIN IMMEDIATE"));
                    q.exec(QStringLiteral("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('пара')"));
                    q.exec(QStringLiteral(
                        "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME) VALUES (last_insert_rowid(), 'x')"));
                    if (q.exec(QStringLiteral("COMMIT"))) {
                        ++written;
                    }
                }
            }
        }
        // Stands outside the inner block because the query and the connection object must be
        // destroyed before their connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    });
    // The first backup starts when 20 pairs are committed, so the writer is known to be at work by
    // then.
    while (written < 20) {
        QThread::msleep(1);
    }
    QTemporaryDir dir;
    for (int round = 0; round < 5; ++round) {
        const QString copy = dir.filePath(QStringLiteral("copy%1.mdb").arg(round));
        BackupDatabase(copy);
        QCOMPARE(valueIn(copy, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        // Of one moment: every group the writer made has its contact.
        QCOMPARE(valueIn(copy, "SELECT count(*) FROM TBL_FOLDERS").toInt() + 200,
                 valueIn(copy, "SELECT count(*) FROM TBL_PRIVATE").toInt());
    }
    stop = true;
    writer.join();
    // Hidden files are listed too: with one copy from each of the five rounds, a sixth entry would
    // be a partial or a journal left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

void TestBackup::failedBackupLeavesTheOldCopy()
{
    TempDatabase db;
    db.connect();
    QTemporaryDir dir;
    // A folder of that name: the finished copy cannot take its place.
    const QString target = dir.filePath("copy.mdb");
    QVERIFY(QDir().mkdir(target));
    // This file plays the older copy: its bytes, read again at the end, show that the failed
    // backup did not touch what was at the target.
    QFile kept(target + "/kept.txt");
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("yesterday");
    kept.close();
    // Set in the handler and checked after it, so that a backup which returns without throwing
    // fails the test as well.
    bool failed = false;
    try {
        BackupDatabase(target);
    } catch (const SqlError& e) {
        failed = true;
        QVERIFY2(e.description.startsWith(QStringLiteral("Резервная копия не записана в «%1».").arg(target)),
                 qPrintable(e.description));
    }
    QVERIFY(failed);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("yesterday"));
    // No half-written copy is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"copy.mdb"});
}

void TestBackup::killedBackupsPartialFileIsRemovedByTheNext()
{
    // A process id that is surely gone: a child that has ended and been reaped.
    const auto goneProcess = [] {
        const pid_t child = ::fork();
        // The child leaves by _exit, which skips the exit handlers and buffered output it
        // inherited from the test process.
        if (child == 0) {
            ::_exit(0);
        }
        // Until it is waited for, an ended child keeps its process id and would still look alive.
        int status = 0;
        ::waitpid(child, &status, 0);
        return qint64(child);
    };
    TempDatabase db;
    db.addContact(0, "Анна");
    db.connect();
    QTemporaryDir dir;
    const auto make = [&dir](const QString& name) {
        // A QVERIFY in a lambda records the failure but returns from the lambda alone.
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half a copy");
    };
    const qint64 gone = goneProcess();
    const qint64 goneToo = goneProcess();
    const QString killed = QStringLiteral(".copy.mdb.%1.part").arg(gone);
    make(killed);
    make(killed + "-journal");
    // What stays: a backup still running (the test's parent process), another
    // target's partial, a link named like a killed one's, another user's file.
    const QString running = QStringLiteral(".copy.mdb.%1.part").arg(::getppid());
    make(running);
    const QString otherTarget = QStringLiteral(".other.mdb.%1.part").arg(gone);
    make(otherTarget);
    make("kept.txt");
    const QString link = QStringLiteral(".copy.mdb.%1.part").arg(goneToo);
    QVERIFY(QFile::link(dir.filePath("kept.txt"), dir.filePath(link)));
    // The random-named partial of a killed backup goes with its journal; one
    // whose lock a running backup holds stays.
    const QString killedNow = QStringLiteral(".copy.mdb.Ab3xZ9.part");
    make(killedNow);
    make(killedNow + "-journal");
    const QString writtenNow = QStringLiteral(".copy.mdb.Qw7rT2.part");
    make(writtenNow);
    // flock ties the lock to this open description, not to the process. A second open of the file
    // by BackupDatabase, in this same process, therefore finds it locked.
    const int held = ::open(QFile::encodeName(dir.filePath(writtenNow)).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Closing the descriptor gives up the lock, so it stays open past the backup and is closed on
    // every way out of the test.
    const auto release = qScopeGuard([held] { ::close(held); });
    QStringList expected{running, otherTarget, link, writtenNow, "copy.mdb", "kept.txt"};
    // Giving a file to another owner needs root, so an ordinary user's run leaves this case out.
    if (::geteuid() == 0) {
        const QString foreign = QStringLiteral(".copy.mdb.%1.part").arg(goneProcess());
        make(foreign);
        QCOMPARE(::chown(QFile::encodeName(dir.filePath(foreign)).constData(), 65534, 65534), 0);
        expected << foreign;
    }
    // Both lists are sorted by the same string order, because entryList has an order of its own.
    expected.sort();

    BackupDatabase(dir.filePath("copy.mdb"));
    QStringList left =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, expected);
    QCOMPARE(valueIn(dir.filePath("copy.mdb"), "SELECT FULLNAME FROM TBL_PRIVATE").toString(), QStringLiteral("Анна"));
    // The link led here: the old bytes show that nothing was written through it.
    QFile target(dir.filePath("kept.txt"));
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("half a copy"));
}

void TestBackup::backupOntoTheOpenFileIsRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its own path") << "path";
    QTest::newRow("a link to it") << "link";
    QTest::newRow("through a linked folder") << "folder";
    QTest::newRow("a second hard link") << "hard";
}

void TestBackup::backupOntoTheOpenFileIsRefused()
{
    QFETCH(QString, how);
    TempDatabase db;
    db.addContact(0, QStringLiteral("Остаётся"));
    db.connect();
    QTemporaryDir dir;
    const QFileInfo file(db.path());
    QString target = file.absoluteFilePath();
    if (how == "link") {
        target = dir.filePath("link.mdb");
        QVERIFY(QFile::link(file.absoluteFilePath(), target));
    } else if (how == "folder") {
        // Here the last part of the path is no link, just a folder before it, so looking at the
        // file name alone would not reveal the open file.
        QVERIFY(QFile::link(file.absolutePath(), dir.filePath("folder")));
        target = dir.filePath("folder/" + file.fileName());
    } else if (how == "hard") {
        // A hard link has a resolved path of its own; what it shares with the open file is the
        // device and inode.
        target = dir.filePath("hard.mdb");
        QCOMPARE(::link(QFile::encodeName(file.absoluteFilePath()).constData(), QFile::encodeName(target).constData()),
                 0);
    }
    const QStringList before = QDir(file.absolutePath()).entryList(QDir::Files | QDir::Hidden);
    bool refused = false;
    try {
        BackupDatabase(target);
    } catch (const SqlError& e) {
        refused = true;
        QVERIFY2(e.description.contains(QStringLiteral("это сам открытый файл данных")), qPrintable(e.description));
    }
    QVERIFY(refused);
    // The file is still the one the connection has open, and takes writes.
    QCOMPARE(QDir(file.absolutePath()).entryList(QDir::Files | QDir::Hidden), before);
    QSqlQuery query(dbConnection());
    QVERIFY2(query.exec(QStringLiteral("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('после')")),
             qPrintable(query.lastError().text()));
    // group_concat joins the names of the whole table, so this also shows that the new group is
    // the one row there.
    QCOMPARE(db.value("SELECT group_concat(FULLNAME) FROM TBL_FOLDERS").toString(), QStringLiteral("после"));
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_PRIVATE").toString(), QStringLiteral("Остаётся"));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "TestBackup.moc"
