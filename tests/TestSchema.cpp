// The file format: the tables, their defaults, the date forms the CHECKs
// let in, the tool that makes the file, and the Russian sort order.
#include "Database.h"
#include "Schema.h"
#include "TempDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// Every test makes its own database, through TempDatabase or through CreateBaseFile in a temporary
// folder, so no test depends on rows left by another. The date values go straight into the tables
// by SQL, which puts the constraints of the file itself under test, not the input checks of a
// program.
class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void dateColumnsTakeOnlyTheirForm_data();
    void dateColumnsTakeOnlyTheirForm();
    void defaultsAndIdentities();
    void creatingNeverTouchesAnExistingFile();
    void russianCollationSortsAsAUserExpects();
};

// Each row is one value for one column and whether the INSERT must succeed. Birthdays are stored
// in the year 2000, a leap year, so 29 February is a real day there; a task keeps its own year and
// a time to the second.
void TestSchema::dateColumnsTakeOnlyTheirForm_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    // A QVariant without a value is bound as SQL NULL.
    const QVariant null;
    QTest::newRow("birthday 5 March") << "TBL_PRIVATE"
                                      << "BIRTHDAY" << QVariant("2000-03-05") << true;
    QTest::newRow("birthday 29 February") << "TBL_PRIVATE"
                                          << "BIRTHDAY" << QVariant("2000-02-29") << true;
    QTest::newRow("birthday Null") << "TBL_PRIVATE"
                                   << "BIRTHDAY" << null << true;
    // This has the right shape, ten characters with dashes in place, so a check of the pattern
    // alone would let it in. The day must exist as well.
    QTest::newRow("birthday 30 February") << "TBL_PRIVATE"
                                          << "BIRTHDAY" << QVariant("2000-02-30") << false;
    QTest::newRow("birthday other year") << "TBL_PRIVATE"
                                         << "BIRTHDAY" << QVariant("1999-03-05") << false;
    QTest::newRow("birthday typed form") << "TBL_PRIVATE"
                                         << "BIRTHDAY" << QVariant("05.03.2000") << false;
    QTest::newRow("birthday with time") << "TBL_PRIVATE"
                                        << "BIRTHDAY" << QVariant("2000-03-05 00:00:00") << false;
    // Bound as an integer, not as text. An ordinary SQLite column stores a value of another type
    // unless a constraint refuses it.
    QTest::newRow("birthday number") << "TBL_PRIVATE"
                                     << "BIRTHDAY" << QVariant(20000305) << false;
    QTest::newRow("date 31 December") << "TBL_DATES"
                                      << "DATES" << QVariant("2000-12-31") << true;
    // BIRTHDAY takes Null and this column does not. A CHECK whose result is NULL counts as passed
    // in SQLite, so a date check alone would not refuse this row.
    QTest::newRow("date Null") << "TBL_DATES"
                               << "DATES" << null << false;
    QTest::newRow("date no leading zero") << "TBL_DATES"
                                          << "DATES" << QVariant("2000-3-5") << false;
    QTest::newRow("task moment") << "TBL_PROBLEMS"
                                 << "DATA_ACT" << QVariant("2006-02-10 09:05:07") << true;
    QTest::newRow("task midnight") << "TBL_PROBLEMS"
                                   << "DATA_ACT" << QVariant("2006-02-10 00:00:00") << true;
    QTest::newRow("task date only") << "TBL_PROBLEMS"
                                    << "DATA_ACT" << QVariant("2006-02-10") << false;
    QTest::newRow("task typed form") << "TBL_PROBLEMS"
                                     << "DATA_ACT" << QVariant("10.02.2006 09:05:07") << false;
    // SQLite's own date functions read the form with a T, so being readable to them is not enough:
    // the stored text must have the space.
    QTest::newRow("task ISO T") << "TBL_PROBLEMS"
                                << "DATA_ACT" << QVariant("2006-02-10T09:05:07") << false;
    QTest::newRow("task hour 24") << "TBL_PROBLEMS"
                                  << "DATA_ACT" << QVariant("2006-02-10 24:00:00") << false;
    QTest::newRow("task Null") << "TBL_PROBLEMS"
                               << "DATA_ACT" << null << false;
}

void TestSchema::dateColumnsTakeOnlyTheirForm()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    TempDatabase db;
    QSqlQuery query(db.fixture());
    // A contact needs IDPARENT too. Without it each birthday row would be refused for the missing
    // group, and the rows that expect success would fail.
    const QString extra = table == "TBL_PRIVATE" ? ", IDPARENT" : "";
    // Placeholders stand for values only, so the names are put into the text. A birthday gives
    // INSERT INTO TBL_PRIVATE (BIRTHDAY, IDPARENT) VALUES (?, 0), a date gives INSERT INTO
    // TBL_DATES (DATES) VALUES (?).
    QVERIFY(query.prepare(
        QStringLiteral("INSERT INTO %1 (%2%3) VALUES (?%4)").arg(table, column, extra, extra.isEmpty() ? "" : ", 0")));
    query.addBindValue(value);
    QCOMPARE(query.exec(), accepted);
    // The refusal must come from a constraint; a statement that failed for another reason, such as
    // a locked file, does not count.
    if (!accepted) {
        QVERIFY(query.lastError().databaseText().contains("constraint failed"));
    }
}

// The inserts leave columns out on purpose, and reading the row back by its new ID shows what the
// table filled in.
void TestSchema::defaultsAndIdentities()
{
    TempDatabase db;
    const qint64 group = db.insert("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('Друзья')");
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_FOLDERS WHERE ID = ?", {group}).toInt(), 0);
    const qint64 task = db.insert("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES ('2026-01-01 10:00:00', 'x')");
    QCOMPARE(db.value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {task}).toInt(), 0);

    // An identity is never given again after a delete, not even to the next row.
    const qint64 first = db.addContact(0, "Первый");
    // The table is empty after this. A plain SQLite row number would start again from the highest
    // one present and give the same ID twice, so the next check holds only if used numbers are
    // remembered.
    db.exec("DELETE FROM TBL_PRIVATE WHERE ID = ?", {first});
    QVERIFY(db.addContact(0, "Второй") > first);
    // IDPARENT of a contact is required.
    QSqlQuery query(db.fixture());
    QVERIFY(!query.exec("INSERT INTO TBL_PRIVATE (FULLNAME) VALUES ('Без группы')"));
}

void TestSchema::creatingNeverTouchesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    {
        // The inner block closes the file at its end, so the bytes are on disk before
        // CreateBaseFile meets the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("не база");
    }
    std::string error;
    QVERIFY(!CreateBaseFile(path.toStdString(), error));
    QVERIFY(QString::fromStdString(error).contains("already exists"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The content is compared too: a refusal that came after the file had been emptied would still
    // return false.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("не база"));

    const QString fresh = dir.filePath("new.mdb");
    QVERIFY(CreateBaseFile(fresh.toStdString(), error));
    // For the user alone, whatever the umask lets through.
    QVERIFY(QFile::permissions(fresh).testFlags(QFile::ReadOwner | QFile::WriteOwner));
    // None of the four group and other bits may be set. Only these are masked out, because the
    // owner's bits are checked just above.
    QCOMPARE(QFile::permissions(fresh) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFileDevice::Permissions());
    // An empty result means that the file opened; a value would be the failure.
    QVERIFY(!OpenDatabase(fresh).has_value());
}

// The names are added in mixed order, with both cases, both alphabets, an empty name and a Null,
// so that sorting by character codes would give another list.
void TestSchema::russianCollationSortsAsAUserExpects()
{
    TempDatabase db;
    for (const char* name : {"яблоко", "Banana", "ёлка", "Апельсин", "apple", "", "Ель", "юла", "Юг", "Жук"}) {
        db.addContact(0, QString::fromUtf8(name));
    }
    db.exec("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME) VALUES (0, NULL)");
    db.connect();
    // SQLite knows a collation only on the connection where it was registered, so the sorted query
    // runs on the program's connection, not on the fixture's.
    QSqlQuery query(dbConnection());
    QVERIFY(query.exec(
        QStringLiteral("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY FULLNAME COLLATE %1").arg(kRussianCollation)));
    QStringList names;
    while (query.next()) {
        // Null and the empty name would both read as an empty string; the marker keeps them apart
        // in the list.
        names << (query.value(0).isNull() ? "<null>" : query.value(0).toString());
    }
    // Null comes first, then the empty name, then Russian before Latin. Case does not count, and ё
    // sorts as е: "ёлка" stands before "Ель" because к comes before ь in the third place.
    const QStringList expected{"<null>", "",    "Апельсин", "ёлка",  "Ель",   "Жук",
                               "Юг",     "юла", "яблоко",   "apple", "Banana"};
    QCOMPARE(names, expected);
    QVERIFY(query.exec(
        QStringLiteral("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY FULLNAME COLLATE %1 DESC").arg(kRussianCollation)));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Banana"));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "TestSchema.moc"
