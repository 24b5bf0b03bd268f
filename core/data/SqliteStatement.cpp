/*
 * Runs SQL directly on the sqlite3 handle borrowed from the program's Qt connection. A statement
 * is prepared in the constructor, bound, walked with next() and read by column; after reset() it
 * can be bound and walked again. Engine failures in preparing, binding and stepping go through
 * fail(), which must read the connection's message before another call replaces it.
 */
#include "SqliteStatement.h"

#include "Database.h"
#include "Utf8Text.h"

#include <QSqlDriver>
#include <QVariant>
#include <cstring>
#include <sqlite3.h>

sqlite3* dbHandle()
{
    const QSqlDatabase db = dbConnection();
    // OpenDatabaseFile checked that the driver is QSQLITE and its handle a sqlite3*.
    const QVariant handle = db.isOpen() ? db.driver()->handle() : QVariant();
    // With a closed connection the QVariant is invalid and fails the name test, so the pointer is
    // read only when it really holds a sqlite3*.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(handle.constData())) {
        throw SqlError(-1, QStringLiteral("Соединение с базой данных не открыто."));
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The limit is 1 GiB (1024 * 1024 * 1024 bytes); SQLite reads whatever lies beyond the mapped part
// in the ordinary way.
void ReadThroughMemoryMap()
{
    sqlite3* const db = dbHandle();
    // Room for files far beyond any directory or planner: a million tasks take about 110 MB.
    const int code = sqlite3_exec(db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        throw SqlError::fromEngine(code, QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

SqliteStatement::SqliteStatement(const char* sql) : m_db(dbHandle())
{
    // If this fails, the destructor will not run for the half-built object, but SQLite has left
    // m_statement null, so nothing is left to finalize.
    const int code = sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr);
    if (code != SQLITE_OK) {
        fail(code);
    }
}

SqliteStatement::~SqliteStatement()
{
    // Finalize before the connection closes: sqlite3_close refuses while statements are still
    // alive.
    sqlite3_finalize(m_statement);
}

void SqliteStatement::fail(int code) const
{
    throw SqlError::fromEngine(code, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

// SQLite refuses to bind on a statement that has been stepped and not reset, so call reset()
// before binding values for another run.
void SqliteStatement::bind(int placeholder, qint64 value)
{
    const int code = sqlite3_bind_int64(m_statement, placeholder, value);
    if (code != SQLITE_OK) {
        fail(code);
    }
}

void SqliteStatement::bind(int placeholder, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes the engine take its own copy, since `utf8` is gone when this method
    // returns.
    const int code = sqlite3_bind_text(m_statement, placeholder, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) {
        fail(code);
    }
}

bool SqliteStatement::next()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    // The reason is the statement's own: reset makes the connection's message say it.
    sqlite3_reset(m_statement);
    fail(code);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement); // the failure of the last step, if any, was thrown by next()
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

// Case is ignored and the first match wins. The search is linear, so look a column up once before
// a long walk. The getters below accept the -1 and treat it as Null.
int SqliteStatement::column(const char* name) const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (qstricmp(sqlite3_column_name(m_statement, i), name) == 0) {
            return i;
        }
    }
    return -1;
}

bool SqliteStatement::isNull(int column) const
{
    return column < 0 || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// Ask for the type before text() or utf8(): those may convert the stored value, after which SQLite
// leaves the type undefined.
int SqliteStatement::type(int column) const
{
    return column < 0 ? SQLITE_NULL : sqlite3_column_type(m_statement, column);
}

// Null also reads as 0; use isNull() where the difference matters.
qint64 SqliteStatement::number(int column) const
{
    return column < 0 ? 0 : sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    if (column < 0) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!bytes) {
        return {};
    }
    // The size is asked for after the text, because fetching the text may convert the value and so
    // change its length in bytes.
    const int size = sqlite3_column_bytes(m_statement, column);
    // The empty text is not Null: a contact saved again keeps it as it was.
    return size == 0 ? QStringLiteral("") : TextFromUtf8(QByteArrayView(bytes, size));
}

// The view points into the engine's memory and owns nothing; reset() and the destructor end it
// too, so copy what must last longer.
QByteArrayView SqliteStatement::utf8(int column) const
{
    if (column < 0) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
}
