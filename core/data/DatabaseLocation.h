#pragma once
#include "SqlError.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Where the programs' base.mdb is, decided the same way by all three and by
// any tool that works on the user's file.
//
//   Given:     a file named on the command line (--database PATH) or in the
//              environment (MORVANE_DATABASE); it must exist, it is never created.
//   Portable:  the programs' folder holds base.mdb or the marker file
//              .portable: that folder's base.mdb, as it is (never created).
//   Installed: otherwise $XDG_DATA_HOME/morvane/base.mdb
//              (~/.local/share/morvane/base.mdb by default), created empty at
//              the first start by PrepareDatabase.
enum class DatabaseMode { Given, Portable, Installed };

struct DatabaseLocation
{
    DatabaseMode mode = DatabaseMode::Portable;
    QByteArray file; // absolute, the system's own bytes
    QString shown() const;
};

// The environment variable that names the file for all three programs.
inline constexpr const char* kDatabaseEnvironment = "MORVANE_DATABASE";
// The marker that makes the programs' folder a portable one.
inline constexpr const char* kPortableMarker = ".portable";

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
