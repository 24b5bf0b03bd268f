/*
 * Builds a throwaway SQLite file, opens a connection of its own on it and points the program's
 * database path there until the destructor clears it. The query methods all go through run, which
 * aborts the test program on a failure, so callers have no error to check. The add helpers are
 * fixed INSERT statements on top of insert. The program's own connection is opened only by a
 * separate call to connect.
 */
#include "TempDatabase.h"

#include "Database.h"
#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {
// Makes connection names unique (fixture1, fixture2), since addDatabase replaces an existing
// connection of the same name.
int g_counter = 0;
}

TempDatabase::TempDatabase()
{
    m_path = m_dir.filePath(QStringLiteral("base.mdb"));
    std::string error;
    if (!CreateBaseFile(m_path.toStdString(), error)) {
        qFatal("cannot create the test database: %s", error.c_str());
    }
    m_connection = QStringLiteral("fixture%1").arg(++g_counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Set before open, which is when the options take effect. A lock held by another connection is
    // waited for up to 8 seconds instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=8000"));
    if (!db.open()) {
        qFatal("cannot open the test database");
    }
    SetDatabasePathForTesting(m_path);
}

TempDatabase::~TempDatabase()
{
    {
        // The inner scope drops this handle before removeDatabase, which expects no copies in use.
        // Passing false avoids reopening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    // The program's connection is closed only if it is on a file in this folder. m_dir removes the
    // folder after this body, so the file is released first.
    if (dbConnection().isOpen() && dbConnection().databaseName().contains(m_dir.path())) {
        dbConnection().close();
    }
    SetDatabasePathForTesting({});
}

QSqlDatabase TempDatabase::fixture() const
{
    return QSqlDatabase::database(m_connection, false);
}

void TempDatabase::connect()
{
    const auto failure = OpenDatabase(m_path);
    if (failure) {
        qFatal("cannot connect: %s", qPrintable(failure->description));
    }
}

static QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        qFatal("prepare failed: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }
    // Values fill the ? marks from left to right, so their order must match the SQL.
    for (const QVariant& v : values) {
        query.addBindValue(v);
    }
    if (!query.exec()) {
        qFatal("exec failed: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }
    return query;
}

void TempDatabase::exec(const QString& sql, const QVariantList& values)
{
    run(fixture(), sql, values);
}

qint64 TempDatabase::insert(const QString& sql, const QVariantList& values)
{
    return run(fixture(), sql, values).lastInsertId().toLongLong();
}

QVariant TempDatabase::value(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = run(fixture(), sql, values);
    // No row gives an invalid QVariant, while a NULL column gives a valid one that is null.
    return query.next() ? query.value(0) : QVariant();
}

QStringList TempDatabase::rows(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = run(fixture(), sql, values);
    QStringList result;
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i) {
            // Keeps NULL apart from empty text: 1, NULL and '' become "1|<null>|".
            columns << (query.value(i).isNull() ? QStringLiteral("<null>") : query.value(i).toString());
        }
        result << columns.join(QLatin1Char('|'));
    }
    return result;
}

qint64 TempDatabase::addGroup(const QString& name, qint64 parent)
{
    return insert(QStringLiteral("INSERT INTO TBL_FOLDERS (IDPARENT, FULLNAME) VALUES (?, ?)"), {parent, name});
}

qint64 TempDatabase::addContact(qint64 parent, const QString& name, const QVariant& birthday, const QStringList& texts)
{
    // A null name is stored as NULL, an empty one as empty text.
    QVariantList values{parent, name.isNull() ? QVariant() : QVariant(name)};
    for (int i = 0; i < 5; ++i) {
        // Missing texts become NULL and extras are ignored, so the list always has the eight
        // values the statement needs: {"123"} sets PHONE and leaves the other four NULL.
        values << (i < texts.size() ? QVariant(texts.at(i)) : QVariant());
    }
    values << birthday;
    return insert(QStringLiteral("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, ADRESS, WORKPHONE, INTERNET, "
                                 "KOMMENTARY, BIRTHDAY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  values);
}

qint64 TempDatabase::addDate(const QString& stored, const QVariant& name)
{
    // The date goes in as the given text, unparsed, so malformed ones can be stored too.
    return insert(QStringLiteral("INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES (?, ?)"), {stored, name});
}

qint64 TempDatabase::addTask(const QString& dataAct, const QVariant& problem, int vypolnen)
{
    return insert(QStringLiteral("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM, VYPOLNEN) VALUES (?, ?, ?)"),
                  {dataAct, problem, vypolnen});
}
