// Opening base.mdb, without a GUI: what is refused, that nothing is
// created or changed, and that writes wait out another program.
#include "Database.h"
#include "TempDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestConnectDatabase : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void refusesWhatIsNotOurDatabase_data();
    void refusesWhatIsNotOurDatabase();
    void opensTheFileReadAndWriteInWalMode();
    void pathsWithUrlCharactersOpen();
    void writesWaitOutAnotherProgramsWrite();
};

void TestConnectDatabase::cleanup()
{
    SetDatabasePathForTesting({});
}

void TestConnectDatabase::refusesWhatIsNotOurDatabase_data()
{
    QTest::addColumn<QByteArray>("content"); // "missing": no file at all
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("words");
    QTest::newRow("missing file") << QByteArray("missing") << 14 << "unable to open database file";
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << 26 << "file is not a database";
    QTest::newRow("text file") << QByteArray("Иванов;+7 900 000-00-00\n") << 26 << "file is not a database";
    QTest::newRow("empty file") << QByteArray() << 1 << "нет таблицы TBL_FOLDERS";
}

void TestConnectDatabase::refusesWhatIsNotOurDatabase()
{
    QFETCH(QByteArray, content);
    QFETCH(int, number);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    if (content != "missing") {
        writeFile(path, content);
    }
    const auto failure = OpenDatabase(path);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->number, number);
    QVERIFY2(failure->description.contains(words), qPrintable(failure->description));
    QVERIFY(failure->description.contains(path));
    if (content == "missing") {
        QVERIFY(!QFile::exists(path)); // never created
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content); // never changed
    }
}

void TestConnectDatabase::opensTheFileReadAndWriteInWalMode()
{
    TempDatabase db;
    // A database with only some of the tables is not ours either.
    QTemporaryDir dir;
    const QString partial = dir.filePath("base.mdb");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "partial");
        other.setDatabaseName(partial);
        QVERIFY(other.open());
        QSqlQuery(other).exec("CREATE TABLE TBL_FOLDERS (ID INTEGER PRIMARY KEY, IDPARENT, FULLNAME)");
        other.close();
    }
    QSqlDatabase::removeDatabase("partial");
    const auto failure = OpenDatabase(partial);
    QVERIFY(failure.has_value());
    QVERIFY(failure->description.contains("TBL_PRIVATE"));

    QVERIFY(!OpenDatabase(db.path()).has_value());
    QSqlQuery query(dbConnection());
    QVERIFY(query.exec("PRAGMA journal_mode"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
    QVERIFY(query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Работа')"));
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_FOLDERS").toString(), QStringLiteral("Работа"));
}

void TestConnectDatabase::pathsWithUrlCharactersOpen()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Мои программы #1 ?50% копия");
    QVERIFY(QDir().mkpath(folder));
    TempDatabase source;
    QVERIFY(QFile::copy(source.path(), folder + "/base.mdb"));
    QVERIFY(!OpenDatabase(folder + "/base.mdb").has_value());
    QVERIFY(QSqlQuery(dbConnection()).exec("SELECT count(*) FROM TBL_PRIVATE"));
}

void TestConnectDatabase::writesWaitOutAnotherProgramsWrite()
{
    TempDatabase db;
    db.connect();
    // Another program holds the write lock for half a second.
    std::atomic<bool> locked{false};
    std::thread other([&] {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.path().toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(handle, "BEGIN IMMEDIATE; INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Другая программа')", nullptr,
                     nullptr, nullptr);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    });
    while (!locked) {
        std::this_thread::yield();
    }
    QSqlQuery query(dbConnection());
    const bool written = query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Наша программа')");
    other.join();
    QVERIFY2(written, qPrintable(query.lastError().text()));
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_FOLDERS ORDER BY ID"),
             (QStringList{"Другая программа", "Наша программа"}));
}

QTEST_GUILESS_MAIN(TestConnectDatabase)
#include "TestConnectDatabase.moc"
