#include "QuickLook.h"

#include "ForeignSql.h"
#include "ReminderQueries.h"
#include "ReminderWindow.h"
#include "Schema.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// The 'MM-DD' endings of the stored dates that fall in the window, by the
// rule the data library's scan follows too.
std::vector<std::string> windowKeys()
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    return ReminderWindowEndings(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
}

// The one value of a statement's one row; false when anything failed.
bool singleText(sqlite3* db, const char* sql, std::string& value)
{
    sqlite3_stmt* statement = nullptr;
    bool ok =
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW;
    if (ok) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        value = text ? text : "";
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    return ok;
}

bool noneInWindow(sqlite3* db, const char* table, const char* column, const std::vector<std::string>& keys)
{
    std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE substr(" + column + ", 6) IN (?";
    for (size_t i = 1; i < keys.size(); ++i) {
        sql += ", ?";
    }
    sql += ")";
    sqlite3_stmt* statement = nullptr;
    bool none = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    for (size_t i = 0; none && i < keys.size(); ++i) {
        none = sqlite3_bind_text(statement, int(i) + 1, keys[i].c_str(), -1, SQLITE_STATIC) == SQLITE_OK;
    }
    none = none && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) == 0;
    sqlite3_finalize(statement);
    return none;
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool digits(const char* text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool realDay(int year, int month, int day)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
}

// True when a stored date reads as the data library reads it ('YYYY-MM-DD',
// or that and a space and anything after it, as in the moment form
// '2000-03-12 00:00:00') and its day and month are none of `keys`. A value
// of another type or form, which the full program reports, is false.
bool readsAsADayOutside(sqlite3_stmt* statement, int column, const std::vector<std::string>& keys)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) {
        return false;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    int year = 0;
    int month = 0;
    int day = 0;
    if (size < 10 || (size > 10 && t[10] != ' ') || !digits(t, 4, year) || t[4] != '-' || !digits(t + 5, 2, month) ||
        t[7] != '-' || !digits(t + 8, 2, day) || !realDay(year, month, day)) {
        return false;
    }
    const std::string ending(t + 5, 5);
    for (const std::string& key : keys) {
        if (key == ending) {
            return false;
        }
    }
    return true;
}

// True when every row `statement` gives, its column 0 a stored date, reads
// as a day outside the window; `emptyIsNone` lets an empty text pass as no
// date at all, as an empty birthday is.
bool allOutside(sqlite3_stmt* statement, const std::vector<std::string>& keys, bool emptyIsNone)
{
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        if (emptyIsNone && sqlite3_column_type(statement, 0) == SQLITE_TEXT &&
            sqlite3_column_bytes(statement, 0) == 0) {
            continue;
        }
        if (!readsAsADayOutside(statement, 0, keys)) {
            return false;
        }
    }
    return step == SQLITE_DONE;
}

// The birthdays whose ending is not a day and month alone (the moment form,
// a text no reading knows), found as the data library's scan finds them.
// True when each of them is a readable day outside the window.
bool oddBirthdaysOutside(sqlite3* db, const std::vector<std::string>& keys)
{
    sqlite3_stmt* rows = nullptr;
    const bool outside = sqlite3_prepare_v2(db, OddBirthdaysSql("BIRTHDAY").c_str(), -1, &rows, nullptr) == SQLITE_OK &&
                         allOutside(rows, keys, true);
    sqlite3_finalize(rows);
    return outside;
}

// True when every date to remember reads as a day outside the window: the
// table has no index on the ending, and is a short one.
bool datesOutside(sqlite3* db, const std::vector<std::string>& keys)
{
    sqlite3_stmt* rows = nullptr;
    const bool outside = sqlite3_prepare_v2(db, "SELECT DATES FROM TBL_DATES", -1, &rows, nullptr) == SQLITE_OK &&
                         allOutside(rows, keys, false);
    sqlite3_finalize(rows);
    return outside;
}

// A schema version the programs open: from 0 (the files made before there
// was one) to theirs. Any other goes to the full program, which refuses it.
bool knownVersion(const std::string& text)
{
    for (int known = 0; known <= kSchemaVersion; ++known) {
        if (text == std::to_string(known)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool NothingDueAtAGlance(const std::string& path)
{
    sqlite3* db = nullptr;
    // Read only: this look changes nothing, and a missing file stays missing.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // No wait for another program's lock here: a busy file goes to the full
    // program at once, which waits for it as every program of the set does.
    sqlite3_busy_timeout(db, 0);
    // A file with SQL of its own (a trigger, a view) goes to the full
    // program, which refuses it and says why; nothing of it runs here.
    std::vector<std::string> foreign;
    if (!ShutOutForeignSql(db) || !ForeignObjects(db, foreign) || !foreign.empty()) {
        sqlite3_close(db);
        return false;
    }
    std::string tables;
    std::string journal;
    std::string version;
    const std::vector<std::string> keys = windowKeys();
    // Every table the programs need, and the journal they keep: a file left
    // in WAL mode goes to the full program, which turns it back.
    const bool nothing = singleText(db,
                                    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                    "('TBL_FOLDERS', 'TBL_PRIVATE', 'TBL_DATES', 'TBL_PROBLEMS')",
                                    tables) &&
                         tables == "4" && singleText(db, "PRAGMA user_version", version) && knownVersion(version) &&
                         singleText(db, "PRAGMA journal_mode", journal) && journal != "wal" &&
                         noneInWindow(db, "TBL_PRIVATE", "BIRTHDAY", keys) && oddBirthdaysOutside(db, keys) &&
                         datesOutside(db, keys);
    sqlite3_close(db);
    return nothing;
}
