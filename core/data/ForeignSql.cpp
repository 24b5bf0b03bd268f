/*
 * Works on a connection through the engine's C calls alone. Both functions report failure by
 * returning false and leave the connection open, so closing it stays with the caller.
 */
#include "ForeignSql.h"

#include <sqlite3.h>

bool ShutOutForeignSql(sqlite3* db)
{
    // Both start as on, so a setting the engine never reports back counts as not confirmed.
    int trusted = 1;
    int extensions = 1;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK ||
        sqlite3_enable_load_extension(db, 0) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &extensions) != SQLITE_OK) {
        return false;
    }
    return trusted == 0 && extensions == 0;
}

bool ForeignObjects(sqlite3* db, std::vector<std::string>& found)
{
    found.clear();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY rowid",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    int step = SQLITE_ROW;
    // Any code but a row ends the loop, and only SQLITE_DONE means the list is whole: after false,
    // `found` may hold just part of it.
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const std::string kind = type && std::string(type) == "view" ? "представление" : "триггер";
        found.push_back(kind + " «" + (name ? name : "") + "»");
    }
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}
