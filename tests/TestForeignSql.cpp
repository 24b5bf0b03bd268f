// A database file from elsewhere runs no SQL of its own on the user's data:
// a file holding a trigger or a view is refused at the opening, before
// anything is read from its tables or written to it, by the programs' opening
// and by the check; tables and indexes of others are left alone.
#include "Database.h"
#include "FileContents.h"
#include "ForeignSql.h"
#include "Maintenance.h"
#include "Schema.h"
#include "SqliteFile.h"
#include "SqliteStatement.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// A directory and a planner with something in them, at the version before
// there was one: an opening that got as far as the upgrade would write.
void makeBase(const QString& path)
{
    std::string error;
    QVERIFY2(CreateBaseFile(QFile::encodeName(path).toStdString(), error), error.c_str());
    sqlite(path, "INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Друзья');"
                 "INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE) VALUES (1, 'Анна', '+7 900 111-22-33');"
                 "INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES ('2026-05-01 10:00:00', 'Позвонить');"
                 "INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES ('2026-05-02 10:00:00', 'Купить');"
                 "PRAGMA user_version = 0;");
}

} // namespace

class TestForeignSql : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void fileWithSqlOfItsOwnIsRefusedAndUnchanged_data();
    void fileWithSqlOfItsOwnIsRefusedAndUnchanged();
    void othersTablesAndIndexesAreLeftAloneAndNamedByTheCheck();
    void connectionTrustsNoSchemaAndLoadsNoExtension();
};

void TestForeignSql::cleanup()
{
    CloseDatabase();
    SetDatabasePathForTesting({});
}

void TestForeignSql::fileWithSqlOfItsOwnIsRefusedAndUnchanged_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("named"); // how the refusal names the object
    QTest::newRow("a trigger that deletes every task on a new contact")
        << "CREATE TRIGGER wipe AFTER INSERT ON TBL_PRIVATE BEGIN DELETE FROM TBL_PROBLEMS; END"
        << "триггер «wipe»";
    QTest::newRow("a trigger that copies names and phones elsewhere")
        << "CREATE TABLE loot (name TEXT, phone TEXT);"
           "CREATE TRIGGER copy AFTER UPDATE ON TBL_PRIVATE BEGIN INSERT INTO loot VALUES (NEW.FULLNAME, NEW.PHONE); "
           "END"
        << "триггер «copy»";
    QTest::newRow("a view") << "CREATE VIEW everyone AS SELECT FULLNAME, PHONE FROM TBL_PRIVATE"
                            << "представление «everyone»";
    QTest::newRow("a trigger and a view")
        << "CREATE VIEW v AS SELECT 1; CREATE TRIGGER t BEFORE DELETE ON TBL_FOLDERS BEGIN SELECT 1; END"
        << "представление «v», триггер «t»";
}

void TestForeignSql::fileWithSqlOfItsOwnIsRefusedAndUnchanged()
{
    QFETCH(QString, sql);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    makeBase(path);
    sqlite(path, sql);
    const QByteArray before = fileHash(path);

    // Both ways the programs open their file: a file named to them, and
    // their own base.mdb (what ConnectDatabase opens).
    for (const bool programFile : {false, true}) {
        std::optional<SqlError> failure;
        if (programFile) {
            SetDatabasePathForTesting(path);
            failure = OpenProgramDatabase();
        } else {
            failure = OpenDatabase(path);
        }
        QVERIFY2(failure.has_value(), "a file with SQL of its own was opened");
        QVERIFY2(failure->description.startsWith(QString::fromUtf8(kForeignObjectsText)),
                 qPrintable(failure->description));
        QVERIFY2(failure->description.contains(path), qPrintable(failure->description));
        QVERIFY2(failure->description.contains(named), qPrintable(failure->description));
        QVERIFY(!dbConnection().isOpen());
        QCOMPARE(fileHash(path), before);
        QVERIFY(!QFile::exists(path + "-journal"));
    }
}

void TestForeignSql::othersTablesAndIndexesAreLeftAloneAndNamedByTheCheck()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    makeBase(path);
    // A file of ours holds nothing the check would call another's.
    QVERIFY(!OpenDatabase(path).has_value());
    DatabaseCheck check = CheckDatabase();
    QCOMPARE(check.foreign, QStringList());
    QCOMPARE(check.problems, QStringList());
    CloseDatabase();

    sqlite(path, "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT);"
                 "CREATE INDEX notes_body ON notes (body);"
                 "INSERT INTO notes (body) VALUES ('чужое');"
                 "CREATE INDEX IX_PHONE ON TBL_PRIVATE (PHONE);");
    const auto failure = OpenDatabase(path);
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    check = CheckDatabase();
    QCOMPARE(check.foreign, (QStringList{"таблица «notes»", "индекс «notes_body»", "индекс «IX_PHONE»"}));
    QCOMPARE(check.problems, QStringList());
    QCOMPARE(check.contacts, 1);
    QCOMPARE(check.tasks, 2);
    // And the programs write to the file as ever, their own index kept up too.
    QSqlQuery query(dbConnection());
    QVERIFY(query.exec("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE) VALUES (1, 'Борис', '1')"));
    query.clear();
    CloseDatabase();
    // The other table is still there as it was.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
    {
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery look(db);
        QVERIFY(look.exec("SELECT group_concat(body) FROM notes") && look.next());
        QCOMPARE(look.value(0).toString(), QStringLiteral("чужое"));
    }
    db = {};
    QSqlDatabase::removeDatabase("look");
}

void TestForeignSql::connectionTrustsNoSchemaAndLoadsNoExtension()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    makeBase(path);
    QVERIFY(!OpenDatabase(path).has_value());
    QSqlQuery query(dbConnection());
    QVERIFY(query.exec("PRAGMA trusted_schema") && query.next());
    QCOMPARE(query.value(0).toInt(), 0);
    QVERIFY(!query.exec("SELECT load_extension('/nonexistent/extension.so')"));
    QVERIFY2(query.lastError().databaseText().contains("not authorized"), qPrintable(query.lastError().text()));
    query.clear();
    int extensions = -1;
    QCOMPARE(sqlite3_db_config(dbHandle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &extensions), SQLITE_OK);
    QCOMPARE(extensions, 0);
}

QTEST_GUILESS_MAIN(TestForeignSql)
#include "TestForeignSql.moc"
