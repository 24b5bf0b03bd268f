#pragma once
#include "SqlError.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

// The program's one connection to base.mdb, opened by ConnectDatabase and
// kept open until the program ends.
QSqlDatabase dbConnection();

// base.mdb in the folder of the running executable.
QString DatabasePath();
// Points ConnectDatabase at another file. For tests only: the programs
// themselves always use the file beside them.
void SetDatabasePathForTesting(const QString& path);

// What ConnectDatabase does to end the program after reporting a failure;
// std::exit(1) unless a test replaces it (a test's replacement must not
// return normally, e.g. it throws, since ConnectDatabase returns only on success).
void SetProgramEndForTesting(std::function<void()> end);

// Opens dbConnection on DatabasePath(), read and write, never creating the
// file, and checks that it is a database holding the four tables. On failure
// reports the engine's code and message with ReportError and ends the program
// with exit status 1.
void ConnectDatabase();

// The part of ConnectDatabase that does not report: opens `path` as the
// program's connection (closing an earlier one) and returns the failure, if any.
std::optional<SqlError> OpenDatabase(const QString& path);

// Name of the collation that sorts texts as a Russian user expects:
// case-insensitive, alphabet order, Ё with Е; usable in ORDER BY on dbConnection.
inline constexpr const char* kRussianCollation = "RU";

// A transaction that writes: BEGIN IMMEDIATE, so that it takes the write lock
// at once and waits out other programs instead of failing halfway. Rolls back
// unless commit() was called.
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
};
