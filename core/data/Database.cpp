#include "Database.h"

#include "RussianCollation.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <iterator>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const char* const kConnectionName = "dbConnection";
QString g_testPath;

int compareRussian(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    // Registered for UTF-8, the file's own encoding, so SQLite converts nothing.
    return CompareRussianUtf8(static_cast<const char*>(a), lengthA, static_cast<const char*>(b), lengthB);
}

std::function<void()> g_busyWaitStarted;
int g_busyTimeoutMs = kBusyTimeoutMs;
QElapsedTimer g_busyWait;

// Waits out another program's lock as the engine's own busy timeout would
// (short sleeps at first, then longer ones), and says when a wait begins.
int waitWhileBusy(void*, int count)
{
    if (count == 0) {
        g_busyWait.start();
        if (g_busyWaitStarted) {
            g_busyWaitStarted();
        }
    }
    static constexpr int kSleepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const qint64 waited = g_busyWait.elapsed();
    if (waited >= g_busyTimeoutMs) {
        return 0; // give up: the statement fails with the busy code
    }
    const int step = count < int(std::size(kSleepsMs)) ? kSleepsMs[count] : 100;
    QThread::msleep(ulong(std::min<qint64>(step, g_busyTimeoutMs - waited)));
    return 1;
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

std::optional<QByteArray> ProgramDatabaseFile()
{
    if (!g_testPath.isEmpty()) {
        return QFile::encodeName(QFileInfo(g_testPath).absoluteFilePath());
    }
    // The bytes of the path as the system has them: a folder whose name is
    // not valid UTF-8 has no exact QString, and a path decoded with
    // replacement characters would name another file.
    QByteArray exe(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink("/proc/self/exe", exe.data(), size_t(exe.size()));
    if (length <= 0 || length >= exe.size()) {
        return std::nullopt;
    }
    exe.truncate(length);
    const qsizetype slash = exe.lastIndexOf('/');
    if (slash < 0) {
        return std::nullopt;
    }
    return exe.left(slash + 1) + "base.mdb";
}

QString DatabasePath()
{
    if (!g_testPath.isEmpty()) {
        return g_testPath;
    }
    const auto file = ProgramDatabaseFile();
    return file ? QFile::decodeName(*file)
                : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("base.mdb"));
}

std::optional<SqlError> OpenProgramDatabase()
{
    const auto file = ProgramDatabaseFile();
    if (!file) {
        return SqlError(SQLITE_CANTOPEN, QStringLiteral("Не удалось определить папку программы, в которой лежит "
                                                        "файл базы данных base.mdb."));
    }
    return OpenDatabaseFile(*file, DatabasePath());
}

void SetDatabasePathForTesting(const QString& path)
{
    g_testPath = path;
}

void SetBusyWaitHook(std::function<void()> started)
{
    g_busyWaitStarted = std::move(started);
}

void SetBusyTimeoutForTesting(int ms)
{
    g_busyTimeoutMs = ms > 0 ? ms : kBusyTimeoutMs;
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
    return OpenDatabaseFile(QFile::encodeName(QFileInfo(path).absoluteFilePath()), path);
}

std::optional<SqlError> OpenDatabaseFile(const QByteArray& nativePath, const QString& path)
{
    CloseDatabase();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    if (!db.isValid()) {
        return SqlError(-1, QStringLiteral("Нет драйвера базы данных SQLite (QSQLITE)."));
    }
    // mode=rw: a missing file is an error, never a new empty database.
    // The busy timeout applies until our own busy handler replaces it below.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    // Every byte of the path but the separators percent-encoded: the engine
    // decodes the URI back to exactly these bytes, whatever they are (#, ?,
    // %, spaces, or a name that is not UTF-8).
    db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(nativePath.toPercentEncoding("/")) +
                       QStringLiteral("?mode=rw"));
    if (!db.open()) {
        return openFailure(path, SqlError::from(db.lastError()));
    }

    // The driver's handle is a sqlite3* only for QSQLITE; addDatabase above
    // asked for that driver, but a plugin of another build could answer.
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(handle.constData())) {
        db.close();
        return SqlError(-1, QStringLiteral("Драйвер базы данных не является драйвером SQLite (QSQLITE)."));
    }
    sqlite3* const engine = *static_cast<sqlite3* const*>(handle.constData());
    // Before the first read: that one may already have to wait for a lock.
    sqlite3_busy_handler(engine, waitWhileBusy, nullptr);
    if (sqlite3_create_collation_v2(engine, kRussianCollation, SQLITE_UTF8, nullptr, compareRussian, nullptr) !=
        SQLITE_OK) {
        const SqlError failure(sqlite3_errcode(engine), QString::fromUtf8(sqlite3_errmsg(engine)));
        db.close();
        return failure;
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

    // The rollback journal, not WAL: every change reported done is in the
    // file itself (a copy of base.mdb alone is whole), the file works on a
    // network share, and a read-only folder can still be read (WAL would
    // have to create its -shm file there). Readers hold writers off for the
    // length of one walk, which the busy wait covers. A file an earlier
    // version left in WAL mode is turned back when it is writable.
    if (query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next() &&
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        query.clear();
        query.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    query.clear();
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
