#pragma once
// A database file runs no SQL of its own on our statements, with the engine's
// own calls alone: shared by the data library and Zoltrun's first look.
#include <string>
#include <vector>

struct sqlite3;

// The refusal of a file that holds a trigger or a view: code stored in the
// file that would run on our statements or reads, written by someone else.
inline constexpr const char* kForeignObjectsText =
    "Файл базы данных содержит чужие объекты (триггеры, представления): он не открыт.";

// Sets what every connection of ours needs before its first read: functions
// that are not harmless are refused in the schema's own expressions
// (trusted_schema off), and extensions cannot be loaded, neither by the
// engine's call nor by load_extension() in a statement. False when the
// engine does not confirm either, and the connection must not be used.
bool ShutOutForeignSql(sqlite3* db);

// The triggers and views in the file, as "триггер «name»" or
// "представление «name»", in the schema's order; nothing when there are none.
// False when the schema cannot be read (then the first read's error is the
// engine's to tell).
bool ForeignObjects(sqlite3* db, std::vector<std::string>& found);
