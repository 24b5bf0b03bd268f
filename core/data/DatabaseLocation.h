#pragma once
#include "DatabaseFile.h"
#include "SqlError.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Where the programs' base.mdb is, decided the same way by all three and by
// any tool that works on the user's file: the rule is in DatabaseFile.h.
struct DatabaseLocation
{
    DatabaseMode mode = DatabaseMode::Portable;
    QByteArray file; // absolute, the system's own bytes
    QString shown() const;
};

// The file the programs use: `given` (the command line's --database, as the
// system's bytes; empty when not given), else MORVANE_DATABASE, else the
// portable or the installed file. Nothing when the programs' folder cannot be
// found (it decides between the last two).
std::optional<DatabaseLocation> LocateDatabase(const QByteArray& given = {});

// The programs' folder (of /proc/self/exe) with a trailing '/', as the system's bytes.
std::optional<QByteArray> ProgramFolder();

// For the installed mode: creates the data folder (0700) and an empty
// database with the four tables (0600) when they are missing; an existing
// file is left as it is. Does nothing for the other modes. Safe when two
// programs start at once: the file appears whole or not at all.
std::optional<SqlError> PrepareDatabase(const DatabaseLocation& location);

// The file named on this program's command line (--database), for
// LocateDatabase; ProgramDatabaseFile uses it. Empty: none.
void SetDatabaseOption(const QByteArray& file);
QByteArray DatabaseOption();
