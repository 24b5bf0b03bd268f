#pragma once
#include <string>

// The four tables of base.mdb. Day-and-month dates are 'YYYY-MM-DD' texts in
// the year 2000 and task moments 'YYYY-MM-DD HH:MM:SS' texts; the CHECKs keep
// any writer from storing another form. (A CHECK passes on NULL, hence IS;
// the '+0' modifier makes SQLite normalise, so 30 February or 24:00 differ.)
// It ends by setting the file's schema version (PRAGMA user_version).
extern const char* const kBaseSchemaSql;

// The version of the schema these programs write. A file of an older version
// (0: the files made before there was one) is upgraded when it is opened for
// writing; a file of a newer version is refused. Version 2 adds the index of
// the pending tasks by moment (kDueTasksIndexSql); a file of version 1 that
// can only be read works without it.
inline constexpr int kSchemaVersion = 2;

// The tables every file must hold; the connection checks for each.
inline constexpr const char* kBaseTables[] = {"TBL_FOLDERS", "TBL_PRIVATE", "TBL_DATES", "TBL_PROBLEMS"};

// The indexes the schema makes; with the tables above and the engine's own
// (sqlite_sequence, sqlite_autoindex_...), all that a file of ours holds.
inline constexpr const char* kBaseIndexes[] = {"IX_FOLDERS_IDPARENT", "IX_PRIVATE_IDPARENT", "IX_PROBLEMS_DATA_ACT",
                                               "IX_PRIVATE_BIRTHDAY_MONTHDAY", "IX_PROBLEMS_VYPOLNEN_DATA_ACT"};

// The index by which the planner finds the next pending task's moment with
// one look instead of a walk of every task; new in version 2.
inline constexpr const char* kDueTasksIndexSql =
    "CREATE INDEX IF NOT EXISTS IX_PROBLEMS_VYPOLNEN_DATA_ACT ON TBL_PROBLEMS (VYPOLNEN, DATA_ACT)";

// The indexes of the contacts' table, each as the schema above makes it and
// the file keeps it (its `sql` in sqlite_master). A large import builds an
// index of these anew after its rows are in, where it finds it unchanged.
inline constexpr const char* kContactIndexSql[] = {
    "CREATE INDEX IX_PRIVATE_IDPARENT ON TBL_PRIVATE (IDPARENT)",
    "CREATE INDEX IX_PRIVATE_BIRTHDAY_MONTHDAY ON TBL_PRIVATE (substr(BIRTHDAY, 6))"};

// Creates a new database file at `path` holding the empty tables. Refuses,
// touching nothing, when anything already exists at `path`. On failure
// returns false and puts a message into `error`.
bool CreateBaseFile(const std::string& path, std::string& error);
