#include "Maintenance.h"

#include "Database.h"
#include "ReplacementFile.h"
#include "Schema.h"
#include "SqlError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

sqlite3* engineOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!db.isOpen() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        throw SqlError(-1, QStringLiteral("База данных не открыта."));
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

SqlError engineError(sqlite3* db, int code)
{
    return SqlError::fromEngine(code, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

QStringList integrityProblems(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        throw engineError(db, rc);
    }
    QStringList problems;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (line != QLatin1String("ok")) {
            problems << line;
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        throw engineError(db, rc);
    }
    return problems;
}

// Whether `target` is the database file the engine has open, by device and
// inode, whatever name or link leads to it: the finished copy put there would
// take the file's place under the running programs, and every later write of
// theirs would fail.
bool isTheOpenFile(sqlite3* engine, const QString& target)
{
    const char* open = sqlite3_db_filename(engine, "main");
    struct stat database
    {
    };
    struct stat chosen
    {
    };
    return open && *open && ::stat(open, &database) == 0 &&
           ::stat(QFile::encodeName(target).constData(), &chosen) == 0 && database.st_dev == chosen.st_dev &&
           database.st_ino == chosen.st_ino;
}

} // namespace

void BackupDatabase(const QString& target)
{
    sqlite3* source = engineOf(dbConnection());
    if (isTheOpenFile(source, target)) {
        throw SqlError(SQLITE_CANTOPEN,
                       QStringLiteral("Резервная копия не записана в «%1»: это сам открытый файл данных. "
                                      "Выберите для копии другой файл.")
                           .arg(target));
    }
    // Written under a random name of its own beside the target: nothing put
    // in the folder beforehand is opened, followed or makes the backup fail.
    ReplacementFile partial(target);
    if (!partial.open()) {
        throw SqlError(SQLITE_CANTOPEN,
                       QStringLiteral("Резервная копия не записана в «%1».\n%2").arg(target, partial.errorString()));
    }
    const QString partialPath = partial.partialPath();
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(partialPath).constData(), &copy,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // `partial` removes the copy itself as the error leaves.
    const auto fail = [&](const SqlError& error) {
        sqlite3_close(copy);
        QFile::remove(partialPath + QStringLiteral("-journal"));
        throw SqlError(error.number,
                       QStringLiteral("Резервная копия не записана в «%1».\n%2").arg(target, error.description));
    };
    if (rc != SQLITE_OK) {
        fail(engineError(copy, rc));
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (!backup) {
        fail(engineError(copy, sqlite3_errcode(copy)));
    }
    // All pages in one step: the copy is of one moment. Another program's
    // write lock is waited out as any statement waits.
    int waitedMs = 0;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (waitedMs >= kBusyTimeoutMs) {
            break;
        }
        QThread::msleep(20);
        waitedMs += 20;
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        fail(engineError(copy, rc));
    }
    QStringList problems;
    try {
        problems = integrityProblems(copy);
    } catch (const SqlError& error) {
        fail(error);
    }
    if (!problems.isEmpty()) {
        fail(SqlError(SQLITE_CORRUPT, QStringLiteral("Проверка копии (integrity_check) нашла ошибки:\n") +
                                          problems.mid(0, 10).join(QLatin1Char('\n'))));
    }
    rc = sqlite3_close(copy);
    copy = nullptr;
    if (rc != SQLITE_OK) {
        fail(SqlError::fromEngine(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    // The finished copy takes the place in one step: never half a file at `target`.
    if (!partial.commit()) {
        fail(SqlError(SQLITE_CANTOPEN,
                      QStringLiteral("Не удалось поместить копию в «%1»: %2").arg(target, partial.errorString())));
    }
}

DatabaseCheck CheckDatabase()
{
    sqlite3* engine = engineOf(dbConnection());
    DatabaseCheck check;
    check.problems = integrityProblems(engine);
    QSqlQuery query(dbConnection());
    if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next()) {
        check.schemaVersion = query.value(0).toInt();
    }
    if (check.schemaVersion != kSchemaVersion) {
        check.problems << QStringLiteral("версия схемы %1, ожидается %2").arg(check.schemaVersion).arg(kSchemaVersion);
    }
    const auto count = [&query](const char* table) {
        if (!query.exec(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)) || !query.next()) {
            throw SqlError::from(query.lastError());
        }
        return query.value(0).toLongLong();
    };
    check.groups = count("TBL_FOLDERS");
    check.contacts = count("TBL_PRIVATE");
    check.dates = count("TBL_DATES");
    check.tasks = count("TBL_PROBLEMS");
    query.exec(QStringLiteral("SELECT count(*) FROM TBL_PRIVATE WHERE IDPARENT <> 0 AND IDPARENT NOT IN "
                              "(SELECT ID FROM TBL_FOLDERS)"));
    if (query.next() && query.value(0).toLongLong() > 0) {
        check.problems << QStringLiteral("контактов в несуществующих группах: %1").arg(query.value(0).toLongLong());
    }
    query.clear();
    return check;
}
