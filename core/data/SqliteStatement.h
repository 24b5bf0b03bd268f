#pragma once
#include "SqlError.h"

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A statement on the program's connection through the engine's own calls,
// for the walks over many rows: each text is read as the UTF-8 the file
// holds and made into a QString once, with no QVariant between. Throws
// SqlError, as the rest of the data library does.
class SqliteStatement
{
public:
    explicit SqliteStatement(const char* sql); // on dbConnection; throws SqlError
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Placeholders are numbered from 1.
    void bind(int placeholder, qint64 value);
    void bind(int placeholder, const QString& text);

    // Moves to the next row; false at the end. Throws when the engine fails.
    bool next();
    // Back before the first row, to run again; the bound values stay.
    void reset();

    int columnCount() const;
    // The 0-based column of that name in the result; -1 when there is none.
    int column(const char* name) const;
    bool isNull(int column) const;
    // The engine's type of the value in a column (SQLITE_INTEGER, ...); SQLITE_NULL for a column of -1.
    int type(int column) const;
    qint64 number(int column) const;
    // The text of a column; a null QString for Null, and for a column of -1.
    QString text(int column) const;
    // The bytes of a text column as stored, valid until the next move; empty for Null.
    QByteArrayView utf8(int column) const;

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// The engine's handle of dbConnection; throws SqlError when it is not open.
sqlite3* dbHandle();

// From now on the connection reads the file through a memory map, straight
// from the system's cache of it, instead of through copies in the engine's
// own small cache. For the walks that follow an index and so visit the
// table's pages out of order, where re-reading them costs a quarter of a long
// refill; a walk in the table's own order gains nothing, and the mapped pages
// would count as the program's memory. Writes still go through the journal.
// Throws SqlError when the connection is not open.
void ReadThroughMemoryMap();
