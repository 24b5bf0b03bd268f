#include "QuickLook.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int kDaysAhead = 7;

// The 'MM-DD' endings of the stored dates that fall in the window, as the
// data library's scan asks for them.
std::vector<std::string> windowKeys()
{
    std::vector<std::string> keys;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    for (int i = 0; i <= kDaysAhead; ++i) {
        std::tm day{};
        day.tm_year = today.tm_year;
        day.tm_mon = today.tm_mon;
        day.tm_mday = today.tm_mday + i;
        day.tm_hour = 12; // clear of any clock change
        day.tm_isdst = -1;
        std::mktime(&day);
        char key[16];
        std::snprintf(key, sizeof key, "%02d-%02d", day.tm_mon + 1, day.tm_mday);
        keys.emplace_back(key);
        const int year = day.tm_year + 1900;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (day.tm_mon == 1 && day.tm_mday == 28 && !leap) {
            keys.emplace_back("02-29");
        }
    }
    return keys;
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
    std::string tables;
    std::string journal;
    const std::vector<std::string> keys = windowKeys();
    // Every table the programs need, and the journal they keep: a file left
    // in WAL mode goes to the full program, which turns it back.
    const bool nothing = singleText(db,
                                    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                    "('TBL_FOLDERS', 'TBL_PRIVATE', 'TBL_DATES', 'TBL_PROBLEMS')",
                                    tables) &&
                         tables == "4" && singleText(db, "PRAGMA journal_mode", journal) && journal != "wal" &&
                         noneInWindow(db, "TBL_PRIVATE", "BIRTHDAY", keys) &&
                         noneInWindow(db, "TBL_DATES", "DATES", keys);
    sqlite3_close(db);
    return nothing;
}
