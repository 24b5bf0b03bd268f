#pragma once
// Where the programs' base.mdb is, with the C library alone: the one rule,
// used by the data library (DatabaseLocation.h) and by Zoltrun's first look,
// which runs before any Qt library is loaded.
//
//   Given:     a file named on the command line (--database PATH) or in the
//              environment (MORVANE_DATABASE); it must exist, it is never created.
//   Portable:  the programs' folder holds base.mdb or the marker file
//              .portable: that folder's base.mdb, as it is (never created).
//   Installed: otherwise $XDG_DATA_HOME/morvane/base.mdb
//              (~/.local/share/morvane/base.mdb by default), created empty at
//              the first start by PrepareDatabase.
#include <optional>
#include <string>

enum class DatabaseMode { Given, Portable, Installed };

struct DatabaseFile
{
    DatabaseMode mode = DatabaseMode::Portable;
    std::string file; // absolute, the system's own bytes
};

// The environment variable that names the file for all three programs.
inline constexpr const char* kDatabaseEnvironment = "MORVANE_DATABASE";
// The marker that makes the programs' folder a portable one.
inline constexpr const char* kPortableMarker = ".portable";

// The folder of the running program (of /proc/self/exe) with a trailing '/',
// by the system's own bytes: a folder whose name is not valid UTF-8 has no
// exact text, and a path decoded with replacement characters would name
// another file.
std::optional<std::string> ProgramFolderBytes();

// The file the programs use: `given` (the command line's --database; empty
// when not given), else MORVANE_DATABASE, else the portable or the installed
// file. Nothing when the programs' folder cannot be found (it decides
// between the last two).
std::optional<DatabaseFile> FindDatabaseFile(const std::string& given);

// Whether anything is at `path` (a dangling link counts).
bool PathExists(const std::string& path);
