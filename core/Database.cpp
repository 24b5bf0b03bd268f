#include "Database.h"

#include "ReportError.h"
#include "RussianCollation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <cstdlib>
#include <sqlite3.h>

namespace {

const char* const kConnectionName = "dbConnection";
QString g_testPath;
std::function<void()> g_programEnd;

int compareRussian(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    // Registered for UTF-8, the file's own encoding, so SQLite converts nothing.
    return CompareRussianUtf8(static_cast<const char*>(a), lengthA, static_cast<const char*>(b), lengthB);
}

SqlError openFailure(const QString& path, const SqlError& engine)
{
    return SqlError(engine.number,
                    QStringLiteral("Не удалось открыть файл базы данных «%1»: %2").arg(path, engine.description));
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

void SetProgramEndForTesting(std::function<void()> end)
{
    g_programEnd = std::move(end);
}

std::optional<SqlError> OpenDatabase(const QString& path)
{
    if (QSqlDatabase::contains(kConnectionName)) {
        QSqlDatabase::database(kConnectionName, false).close();
        QSqlDatabase::removeDatabase(kConnectionName);
    }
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
    for (const char* table : {"TBL_FOLDERS", "TBL_PRIVATE", "TBL_DATES", "TBL_PROBLEMS"}) {
        if (!tables.contains(QLatin1String(table))) {
            db.close();
            return SqlError(SQLITE_ERROR, QStringLiteral("В файле базы данных «%1» нет таблицы %2.")
                                              .arg(path, QLatin1String(table)));
        }
    }

    // WAL: a reader never blocks a writer and a writer never blocks readers,
    // so the three programs can keep the file open side by side. It fails
    // harmlessly on a read-only file, which then reports at the first write.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.clear();

    auto* handle = *static_cast<sqlite3**>(db.driver()->handle().data());
    sqlite3_create_collation_v2(handle, kRussianCollation, SQLITE_UTF8, nullptr, compareRussian, nullptr);
    return std::nullopt;
}

void ConnectDatabase()
{
    if (const auto failure = OpenDatabase(DatabasePath())) {
        ReportError(failure->number, failure->description);
        if (g_programEnd) {
            g_programEnd();
        }
        std::exit(1);
    }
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
