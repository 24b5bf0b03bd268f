#pragma once
#include "SqlError.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

// The program's one connection to base.mdb, opened by ConnectDatabase and
// kept open until the program ends.
QSqlDatabase dbConnection();

// The program's base.mdb (LocateDatabase with the command line's
// --database), as text for messages.
QString DatabasePath();
// The same as the system's own bytes; nothing when the executable's folder
// cannot be found.
std::optional<QByteArray> ProgramDatabaseFile();
// Points ConnectDatabase at another file, whatever the command line, the
// environment and the programs' folder say. For tests only.
void SetDatabasePathForTesting(const QString& path);

// Opens `path` as the program's connection (closing an earlier one), read
// and write, never creating the file, and checks that it is a database holding
// the four tables and no SQL of its own (no trigger, no view: see
// ForeignSql.h), of a schema version it knows. Returns the failure, if any;
// reporting it is the caller's business (ConnectDatabase of the widget
// library reports and ends).
std::optional<SqlError> OpenDatabase(const QString& path);
// The same for a path given as the system's bytes; `path` names it in messages.
std::optional<SqlError> OpenDatabaseFile(const QByteArray& nativePath, const QString& path);
// OpenDatabase on the program's own base.mdb (ProgramDatabaseFile), created
// empty first in the installed mode when it is not there yet (PrepareDatabase).
std::optional<SqlError> OpenProgramDatabase();

// Closes the program's connection, if open.
void CloseDatabase();

// What the open file allows, known at the opening, before any change is
// tried: a file the program may only read (its permissions, a read-only
// medium), or a file in a folder where the engine cannot create its journal
// of changes (base.mdb-journal), so that every change fails all the same.
enum class WriteAccess { Writable, ReadOnlyFile, ReadOnlyFolder };
// Writable when no connection is open.
WriteAccess DatabaseWriteAccess();

// True when the file the connection has open is no longer the one at its
// path: deleted, or another file put in its place (by a copy from elsewhere,
// a restore, a sync). Writes to it are refused; they are reported as that,
// not as a read-only file.
bool DatabaseFileMoved();

// How long a statement waits for another program's lock on the file before
// it fails with the engine's "busy" code. Other programs' writes are short,
// and a wait beats an error.
inline constexpr int kBusyTimeoutMs = 8000;

// Called on the connection's thread once at the start of each wait for
// another program's lock (not at all when the file is free); the widget
// library shows the busy cursor from it. Empty: nothing is called. Returns
// the hook it replaces.
std::function<void()> SetBusyWaitHook(std::function<void()> started);
// Shortens the wait for tests; 0 puts back kBusyTimeoutMs.
void SetBusyTimeoutForTesting(int ms);

// A number that changes each time another connection (another program)
// commits a change to the file, and never for the program's own changes:
// what a window compares to learn that its rows are out of date. Never waits
// for a lock: nothing while another program holds the file (or when the
// connection is not open), to be asked again later.
std::optional<qint64> DataVersionNow();
// True while a transaction is open on the program's connection.
bool TransactionOpen();

// Name of the collation that sorts texts as a Russian user expects:
// case-insensitive, alphabet order, Ё with Е; usable in ORDER BY on dbConnection.
inline constexpr const char* kRussianCollation = "RU";

// A transaction that writes: BEGIN IMMEDIATE, so that it takes the write lock
// at once and waits out other programs instead of failing halfway. Rolls back
// unless commit() was called. Opened inside another, it is a savepoint of that
// one (see Database.cpp).
class WriteTransaction
{
public:
    WriteTransaction();  // throws SqlError
    ~WriteTransaction(); // rolls back when still open
    void commit();       // throws SqlError
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

private:
    bool m_open = false;
    int m_depth = 0; // 0: the transaction itself; above: a savepoint inside an open one
};

// While one lives, the connection keeps the changes of its transaction in
// memory until the commit instead of writing them to the file on the way,
// which would take the file's exclusive lock then: other programs go on
// reading while a long transaction (an import) runs, and are held off only
// while it commits. For a transaction of many changes; it costs their pages
// in memory. Throws SqlError.
class ChangesKeptUntilCommit
{
public:
    ChangesKeptUntilCommit();
    ~ChangesKeptUntilCommit();
    ChangesKeptUntilCommit(const ChangesKeptUntilCommit&) = delete;
    ChangesKeptUntilCommit& operator=(const ChangesKeptUntilCommit&) = delete;
};
