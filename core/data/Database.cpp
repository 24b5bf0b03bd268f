#include "Database.h"

#include "DatabaseLocation.h"
#include "ForeignSql.h"
#include "RussianCollation.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace {

const char* const kConnectionName = "dbConnection";
QString g_testPath;
WriteAccess g_writeAccess = WriteAccess::Writable;
QThread* g_connectionThread = nullptr; // where the program's connection was opened, and may be used

int compareRussian(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    // Registered for UTF-8, the file's own encoding, so SQLite converts nothing.
    return CompareRussianUtf8(static_cast<const char*>(a), lengthA, static_cast<const char*>(b), lengthB);
}

std::function<void()> g_busyWaitStarted;
int g_busyTimeoutMs = kBusyTimeoutMs;
QElapsedTimer g_busyWait;

// Waits out another program's lock (short sleeps at first), and says when a
// wait begins. The engine's own handler ends up polling every 100 ms, which
// lets two programs that write one after the other keep a third waiting out
// the whole timeout: a lock free for a moment is taken by whoever asks first.
// So the sleeps stay short and vary, and every waiter gets its turn.
int waitWhileBusy(void*, int count)
{
    if (count == 0) {
        g_busyWait.start();
        if (g_busyWaitStarted) {
            g_busyWaitStarted();
        }
    }
    static constexpr int kSleepsMs[] = {1, 2, 3, 5, 8};
    const qint64 waited = g_busyWait.elapsed();
    if (waited >= g_busyTimeoutMs) {
        return 0; // give up: the statement fails with the busy code
    }
    const int step =
        count < int(std::size(kSleepsMs)) ? kSleepsMs[count] : 2 + int(QRandomGenerator::global()->bounded(12));
    QThread::msleep(ulong(std::min<qint64>(step, g_busyTimeoutMs - waited)));
    return 1;
}

SqlError openFailure(const QString& path, const SqlError& engine)
{
    return SqlError(engine.number,
                    QStringLiteral("Не удалось открыть файл базы данных «%1».\n%2").arg(path, engine.description));
}

// Brings a file of an older schema version up to kSchemaVersion in one
// transaction. Version 0 has the very tables of version 1; version 2 adds the
// index of the pending tasks by moment. When the file cannot be written after all (a read-only folder, a
// lock held past the wait), it stays as it was and is used as it is.
void upgradeSchema(const QSqlDatabase& db, int /*from*/)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return;
    }
    if (query.exec(QString::fromLatin1(kDueTasksIndexSql)) &&
        query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)) &&
        query.exec(QStringLiteral("COMMIT"))) {
        return;
    }
    query.exec(QStringLiteral("ROLLBACK"));
}

// The engine opens a file it may not write read-only; the journal goes into
// the folder of the file itself (after links), which must then be writable.
WriteAccess writeAccessOf(sqlite3* engine)
{
    if (sqlite3_db_readonly(engine, "main") == 1) {
        return WriteAccess::ReadOnlyFile;
    }
    const char* const file = sqlite3_db_filename(engine, "main");
    if (!file || !*file) {
        return WriteAccess::Writable;
    }
    QByteArray folder(file);
    folder.truncate(folder.lastIndexOf('/'));
    if (folder.isEmpty()) {
        folder = "/";
    }
    return ::access(folder.constData(), W_OK) == 0 ? WriteAccess::Writable : WriteAccess::ReadOnlyFolder;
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
    const auto location = LocateDatabase(DatabaseOption());
    if (!location) {
        return std::nullopt;
    }
    return location->file;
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
    if (!g_testPath.isEmpty()) {
        return OpenDatabaseFile(*ProgramDatabaseFile(), g_testPath);
    }
    const auto location = LocateDatabase(DatabaseOption());
    if (!location) {
        return SqlError(SQLITE_CANTOPEN, QStringLiteral("Не удалось определить папку программы, в которой лежит "
                                                        "файл базы данных base.mdb."));
    }
    if (auto failure = PrepareDatabase(*location)) {
        return failure;
    }
    return OpenDatabaseFile(location->file, location->shown());
}

void SetDatabasePathForTesting(const QString& path)
{
    g_testPath = path;
}

std::function<void()> SetBusyWaitHook(std::function<void()> started)
{
    return std::exchange(g_busyWaitStarted, std::move(started));
}

void SetBusyTimeoutForTesting(int ms)
{
    g_busyTimeoutMs = ms > 0 ? ms : kBusyTimeoutMs;
}

WriteAccess DatabaseWriteAccess()
{
    return g_writeAccess;
}

void CloseDatabase()
{
    g_writeAccess = WriteAccess::Writable;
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

    if (!ShutOutForeignSql(engine)) {
        db.close();
        return SqlError(-1, QStringLiteral("Библиотека SQLite не позволила отключить выполнение кода, хранимого "
                                           "в файле базы данных (trusted_schema, load_extension)."));
    }

    // A foreign or damaged file opens fine; its first read fails. Read now.
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'trigger', 'view')"))) {
        const SqlError failure = openFailure(path, SqlError::from(query.lastError()));
        query.clear();
        db.close();
        return failure;
    }
    QStringList tables;
    QStringList foreignCode; // as ForeignObjects names them
    while (query.next()) {
        const QString type = query.value(0).toString();
        if (type == QLatin1String("table")) {
            tables << query.value(1).toString();
        } else {
            foreignCode << (type == QLatin1String("view") ? QStringLiteral("представление «%1»")
                                                          : QStringLiteral("триггер «%1»"))
                               .arg(query.value(1).toString());
        }
    }
    query.clear();
    // A trigger runs on our statements, a view in place of a table read:
    // SQL of whoever wrote the file, against the user's data. Refused before
    // anything is read from the tables or written (the upgrade, the journal
    // mode); tables and indexes of others are left alone.
    if (!foreignCode.isEmpty()) {
        db.close();
        return SqlError(SQLITE_ERROR,
                        QString::fromUtf8(kForeignObjectsText) +
                            QStringLiteral("\nФайл «%1»: %2.").arg(path, foreignCode.join(QStringLiteral(", "))));
    }
    for (const char* table : kBaseTables) {
        if (!tables.contains(QLatin1String(table))) {
            db.close();
            return SqlError(SQLITE_ERROR,
                            QStringLiteral("В файле базы данных «%1» нет таблицы %2.").arg(path, QLatin1String(table)));
        }
    }

    // The schema version: a newer file is refused before anything is written
    // to it; an older one is brought up to date where it can be written.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        const SqlError failure = openFailure(path, SqlError::from(query.lastError()));
        query.clear();
        db.close();
        return failure;
    }
    const int version = query.value(0).toInt();
    query.clear();
    // No version of the programs ever wrote a negative one: such a file is
    // not taken for an old one and rewritten.
    if (version < 0) {
        db.close();
        return SqlError(SQLITE_ERROR, QStringLiteral("Файл базы данных «%1» имеет неизвестную версию схемы %2: "
                                                     "он не открыт и оставлен как есть.")
                                          .arg(path)
                                          .arg(version));
    }
    if (version > kSchemaVersion) {
        db.close();
        return SqlError(SQLITE_ERROR, QStringLiteral("Файл базы данных «%1» записан более новой версией программ "
                                                     "(версия схемы %2, эта версия программ знает версии до %3). "
                                                     "Файл оставлен как есть; установите новую версию программ.")
                                          .arg(path)
                                          .arg(version)
                                          .arg(kSchemaVersion));
    }
    if (version < kSchemaVersion && !sqlite3_db_readonly(engine, "main")) {
        upgradeSchema(db, version);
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
    g_writeAccess = writeAccessOf(engine);
    g_connectionThread = QThread::currentThread();
    return std::nullopt;
}

bool DatabaseFileMoved()
{
    // A failure described on another thread (a connection of its own) is
    // not about the program's file, whose connection only its thread may use.
    if (QThread::currentThread() != g_connectionThread || !QSqlDatabase::contains(kConnectionName) ||
        !dbConnection().isOpen()) {
        return false;
    }
    const QVariant handle = dbConnection().driver()->handle();
    sqlite3* const engine = *static_cast<sqlite3* const*>(handle.constData());
    int moved = 0;
    return engine && sqlite3_file_control(engine, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

std::optional<qint64> DataVersionNow()
{
    if (!QSqlDatabase::contains(kConnectionName) || !dbConnection().isOpen()) {
        return std::nullopt;
    }
    const QVariant handle = dbConnection().driver()->handle();
    sqlite3* const engine = *static_cast<sqlite3* const*>(handle.constData());
    if (!engine) {
        return std::nullopt;
    }
    // Asked on a timer, not by the user: a file locked at this moment is
    // looked at again next time rather than waited for with the busy cursor.
    sqlite3_busy_handler(engine, nullptr, nullptr);
    std::optional<qint64> version;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(engine, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_busy_handler(engine, waitWhileBusy, nullptr);
    return version;
}

bool TransactionOpen()
{
    if (!QSqlDatabase::contains(kConnectionName) || !dbConnection().isOpen()) {
        return false;
    }
    const QVariant handle = dbConnection().driver()->handle();
    sqlite3* const engine = *static_cast<sqlite3* const*>(handle.constData());
    return engine && !sqlite3_get_autocommit(engine);
}

namespace {
int g_transactionDepth = 0; // write transactions open on the program's connection
}

// Inside an open write transaction (an import adding contacts through the
// store, say) a further one is a savepoint of it: its commit keeps its
// changes for the outer one to commit, its failure undoes only its own.
WriteTransaction::WriteTransaction() : m_depth(g_transactionDepth)
{
    ExecSql(m_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT write_%1").arg(m_depth));
    m_open = true;
    ++g_transactionDepth;
}

WriteTransaction::~WriteTransaction()
{
    if (m_open) {
        QSqlQuery undo(dbConnection());
        if (m_depth == 0) {
            undo.exec(QStringLiteral("ROLLBACK"));
        } else {
            undo.exec(QStringLiteral("ROLLBACK TO write_%1").arg(m_depth));
            undo.exec(QStringLiteral("RELEASE write_%1").arg(m_depth));
        }
        --g_transactionDepth;
    }
}

void WriteTransaction::commit()
{
    ExecSql(m_depth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE write_%1").arg(m_depth));
    m_open = false;
    --g_transactionDepth;
}

ChangesKeptUntilCommit::ChangesKeptUntilCommit()
{
    ExecSql(QStringLiteral("PRAGMA cache_spill = OFF"));
}

ChangesKeptUntilCommit::~ChangesKeptUntilCommit()
{
    QSqlQuery query(dbConnection());
    query.exec(QStringLiteral("PRAGMA cache_spill = ON"));
}
