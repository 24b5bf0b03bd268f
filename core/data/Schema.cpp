/*
 * Holds the SQL that builds an empty base and the routine that turns it into a new file. The path
 * is first claimed with a plain system call, then reopened through SQLite and filled by a single
 * sqlite3_exec. A failure after the file was made removes it again, so the path is free for
 * another try.
 */
#include "Schema.h"

#include "ForeignSql.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

// The year 2000 is a leap year, so 29 February can be stored. substr(BIRTHDAY, 6) turns
// '2000-03-15' into '03-15'; a query must use this same expression for SQLite to take the index.
const char* const kBaseSchemaSql = R"sql(
CREATE TABLE TBL_FOLDERS (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDPARENT INTEGER NOT NULL DEFAULT 0,
    FULLNAME TEXT
);
CREATE TABLE TBL_PRIVATE (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDPARENT INTEGER NOT NULL,
    FULLNAME TEXT,
    PHONE TEXT,
    ADRESS TEXT,
    WORKPHONE TEXT,
    INTERNET TEXT,
    KOMMENTARY TEXT,
    BIRTHDAY TEXT CHECK (BIRTHDAY IS NULL OR (date(BIRTHDAY, '+0 days') IS BIRTHDAY AND substr(BIRTHDAY, 1, 4) = '2000'))
);
CREATE TABLE TBL_DATES (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    DATES TEXT NOT NULL CHECK (date(DATES, '+0 days') IS DATES AND substr(DATES, 1, 4) = '2000'),
    FULLNAME TEXT
);
CREATE TABLE TBL_PROBLEMS (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    DATA_ACT TEXT NOT NULL CHECK (datetime(DATA_ACT, '+0 seconds') IS DATA_ACT),
    PROBLEM TEXT,
    VYPOLNEN INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IX_FOLDERS_IDPARENT ON TBL_FOLDERS (IDPARENT);
CREATE INDEX IX_PRIVATE_IDPARENT ON TBL_PRIVATE (IDPARENT);
CREATE INDEX IX_PROBLEMS_DATA_ACT ON TBL_PROBLEMS (DATA_ACT);
CREATE INDEX IX_PRIVATE_BIRTHDAY_MONTHDAY ON TBL_PRIVATE (substr(BIRTHDAY, 6));
CREATE INDEX IX_PROBLEMS_VYPOLNEN_DATA_ACT ON TBL_PROBLEMS (VYPOLNEN, DATA_ACT);
PRAGMA user_version = 2;
)sql";

bool CreateBaseFile(const std::string& path, std::string& error)
{
    // O_EXCL: an existing file (or anything else at the path) is never touched.
    // 0600: the directory is the user's own business, not every local user's.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        struct stat st
        {
        };
        error = ::stat(path.c_str(), &st) == 0 ? "the file already exists; it is left as it is: " + path
                                               : "cannot create the file: " + path;
        return false;
    }
    ::close(fd);

    sqlite3* db = nullptr;
    // The empty file made above already counts as an empty database, so SQLITE_OPEN_CREATE is not
    // needed.
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK && ShutOutForeignSql(db);
    char* message = nullptr;
    if (ok) {
        ok = sqlite3_exec(db, kBaseSchemaSql, nullptr, nullptr, &message) == SQLITE_OK;
    }
    if (!ok) {
        // SQLite usually gives a handle even when opening fails. Its message belongs to that
        // handle, so it is copied before the close.
        error = message ? message : (db ? sqlite3_errmsg(db) : "cannot open the new file");
        sqlite3_free(message);
    }
    sqlite3_close(db);
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}
