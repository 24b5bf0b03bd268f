#include "Database.h"

#include "RussianCollation.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <sqlite3.h>

namespace {

const char* const kConnectionName = "dbConnection";
QString g_testPath;

int compareRussian(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    // Registered for UTF-8, the file's own encoding, so SQLite converts nothing.
    return CompareRussianUtf8(static_cast<const char*>(a), lengthA, static_cast<const char*>(b), lengthB);
}

SqlError openFailure(const QString& path, const SqlError& engine)
{
    return SqlError(engine.number,
                    QStringLiteral("Не удалось открыть файл базы данных «%1».\n%2").arg(path, engine.description));
}

} // namespace

QSqlDatabase dbConnection()
{
    return QSqlDatabase::database(kConnectionName, false);
}

QString DatabasePath()
{
    if (!g_testPath.isEmpty()) {
        return g_testPath;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("base.mdb"));
}

void SetDatabasePathForTesting(const QString& path)
{
    g_testPath = path;
}

void CloseDatabase()
{
    if (QSqlDatabase::contains(kConnectionName)) {
        QSqlDatabase::database(kConnectionName, false).close();
        QSqlDatabase::removeDatabase(kConnectionName);
    }
}

std::optional<SqlError> OpenDatabase(const QString& path)
{
    CloseDatabase();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    if (!db.isValid()) {
        return SqlError(-1, QStringLiteral("Нет драйвера базы данных SQLite (QSQLITE)."));
    }
    // mode=rw: a missing file is an error, never a new empty database.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=8000"));
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    if (!db.open()) {
        return openFailure(path, SqlError::from(db.lastError()));
    }

    // A foreign or damaged file opens fine; its first read fails. Read now.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const SqlError failure = openFailure(path, SqlError::from(query.lastError()));
        query.clear();
        db.close();
        return failure;
    }
    QStringList tables;
    while (query.next()) {
        tables << query.value(0).toString();
    }
    query.clear();
    for (const char* table : kBaseTables) {
        if (!tables.contains(QLatin1String(table))) {
            db.close();
            return SqlError(SQLITE_ERROR,
                            QStringLiteral("В файле базы данных «%1» нет таблицы %2.").arg(path, QLatin1String(table)));
        }
    }

    // WAL: a reader never blocks a writer and a writer never blocks readers,
    // so the three programs can keep the file open side by side. It fails
    // harmlessly on a read-only file, which then reports at the first write.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.clear();

    // The driver's handle is a sqlite3* only for QSQLITE; addDatabase above
    // asked for that driver, but a plugin of another build could answer.
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(handle.constData())) {
        db.close();
        return SqlError(-1, QStringLiteral("Драйвер базы данных не является драйвером SQLite (QSQLITE)."));
    }
    sqlite3* const engine = *static_cast<sqlite3* const*>(handle.constData());
    if (sqlite3_create_collation_v2(engine, kRussianCollation, SQLITE_UTF8, nullptr, compareRussian, nullptr) !=
        SQLITE_OK) {
        const SqlError failure(sqlite3_errcode(engine), QString::fromUtf8(sqlite3_errmsg(engine)));
        db.close();
        return failure;
    }
    return std::nullopt;
}

WriteTransaction::WriteTransaction()
{
    ExecSql(QStringLiteral("BEGIN IMMEDIATE"));
    m_open = true;
}

WriteTransaction::~WriteTransaction()
{
    if (m_open) {
        QSqlQuery(dbConnection()).exec(QStringLiteral("ROLLBACK"));
    }
}

void WriteTransaction::commit()
{
    ExecSql(QStringLiteral("COMMIT"));
    m_open = false;
}
