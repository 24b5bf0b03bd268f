#include "Maintenance.h"

#include "Database.h"
#include "ForeignSql.h"
#include "ReplacementFile.h"
#include "Schema.h"
#include "SqlError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

sqlite3* engineOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is tested before the cast below, which is valid only for a QVariant holding a
    // sqlite3*.
    if (!db.isOpen() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        throw SqlError(-1, QStringLiteral("База данных не открыта."));
    }
    // The driver still owns this handle, so callers must not close it.
    return *static_cast<sqlite3* const*>(handle.constData());
}

SqlError engineError(sqlite3* db, int code)
{
    // sqlite3_errmsg describes the connection's latest error, so it has to be read before another
    // call on it or its closing. With no connection, only the code's general text is available.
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
    // A sound database yields the single row "ok"; otherwise the rows describe problems, so an
    // empty list means success.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (line != QLatin1String("ok")) {
            problems << line;
        }
    }
    // Finalized before the result is tested, so the statement is released on the throwing path
    // too; an open one would make sqlite3_close on the copy fail with SQLITE_BUSY.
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

// Removes beside `target` what a backup to it killed halfway left: a partial
// file ".NAME.XXXXXX.part" whose lock no running program holds, or one of an
// older version, ".NAME.PID.part", where PID is a process that is gone (and
// either one's journal). Only plain files of the user's own: never a link,
// nor what another user put there, nor a running backup's file.
void removeKilledPartials(const QString& target)
{
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    // Older versions named the partial file by their process id.
    const QRegularExpression byPid(
        QStringLiteral("^\\.%1\\.([0-9]{1,10})\\.part(-journal)?$").arg(QRegularExpression::escape(info.fileName())));
    // Now it has a random name and holds a lock while it is written.
    const QString prefix = QFileInfo(ReplacementFile::partialPrefix(target)).fileName();
    const QRegularExpression byLock(
        QStringLiteral("^%1[A-Za-z0-9]{6}%2$")
            .arg(QRegularExpression::escape(prefix), QRegularExpression::escape(ReplacementFile::partialSuffix())));
    const QStringList names = folder.entryList({QStringLiteral(".*.part"), QStringLiteral(".*.part-journal")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        if (const QRegularExpressionMatch match = byPid.match(name); match.hasMatch()) {
            const qint64 pid = match.captured(1).toLongLong();
            if (pid <= 0 || pid == QCoreApplication::applicationPid() || pid > qint64(INT_MAX)) {
                continue;
            }
            struct stat st
            {
            };
            if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
                continue;
            }
            if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) {
                continue; // a backup still running, or a process we may not ask about
            }
            ::unlink(path.constData());
        } else if (byLock.match(name).hasMatch()) {
            const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            struct stat st
            {
            };
            // A file whose lock can be taken is no running program's work.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                ::unlink(path.constData());
                ::unlink((path + "-journal").constData());
            }
            ::close(fd);
        }
    }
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
    removeKilledPartials(target);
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
    if (rc == SQLITE_OK && !ShutOutForeignSql(copy)) {
        rc = SQLITE_MISUSE;
    }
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
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        throw SqlError::from(query.lastError());
    }
    check.schemaVersion = query.value(0).toInt();
    if (check.schemaVersion >= 0 && check.schemaVersion < kSchemaVersion &&
        DatabaseWriteAccess() != WriteAccess::Writable) {
        check.notUpgraded = true;
    } else if (check.schemaVersion != kSchemaVersion) {
        check.problems << QStringLiteral("версия схемы %1, ожидается %2").arg(check.schemaVersion).arg(kSchemaVersion);
    }
    // Only their names: what they hold is none of the programs' business.
    if (!query.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index') "
                                   "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"))) {
        throw SqlError::from(query.lastError());
    }
    while (query.next()) {
        const bool table = query.value(0).toString() == QLatin1String("table");
        const QString name = query.value(1).toString();
        const auto isName = [&name](const char* known) {
            return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
        };
        const bool ours = table ? std::any_of(std::begin(kBaseTables), std::end(kBaseTables), isName)
                                : std::any_of(std::begin(kBaseIndexes), std::end(kBaseIndexes), isName);
        if (!ours) {
            check.foreign << (table ? QStringLiteral("таблица «%1»") : QStringLiteral("индекс «%1»")).arg(name);
        }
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
