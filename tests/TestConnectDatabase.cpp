// Opening base.mdb: what is refused, that nothing is created, and that a
// refusal is reported and ends the program.
#include "Database.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

namespace {

struct ProgramEnded
{
};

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
    void failureIsReportedThenTheProgramEnds();
};

void TestConnectDatabase::cleanup()
{
    SetDatabasePathForTesting({});
    SetProgramEndForTesting({});
    QCOMPARE(closeAllTopLevels(), 0);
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

void TestConnectDatabase::failureIsReportedThenTheProgramEnds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    SetDatabasePathForTesting(path);
    bool ended = false;
    SetProgramEndForTesting([&] {
        ended = true;
        throw ProgramEnded{};
    });
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    bool returned = false;
    try {
        ConnectDatabase();
        returned = true;
    } catch (const ProgramEnded&) {
    }
    QVERIFY(box.wasShown());
    QVERIFY(ended);
    QVERIFY(!returned);
    QCOMPARE(box.title(), QStringLiteral("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QVERIFY(box.text().startsWith("14\n"));
    QVERIFY(box.text().contains(path));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestConnectDatabase)
#include "TestConnectDatabase.moc"
