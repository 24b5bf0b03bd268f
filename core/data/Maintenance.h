#pragma once
#include <QString>
#include <QStringList>

// Writes a consistent copy of the whole database of the program's connection
// to `target` while other programs keep using the file (the engine's online
// backup, page by page under a read lock), checks the copy with
// integrity_check and only then puts it at `target`, replacing what was
// there. Throws SqlError; on failure `target` is left as it was. The open file
// itself (under any name or link) is refused as a target. The partial file of
// a backup to the same target that was killed halfway (its process gone, the
// file the user's own) is removed first.
void BackupDatabase(const QString& target);

// What a check of the program's database found.
struct DatabaseCheck
{
    int schemaVersion = 0;
    QStringList problems; // integrity_check's findings and schema faults; empty when all is well
    // Tables and indexes the programs did not make, as "таблица «name»" and
    // "индекс «name»": left alone and never read, so no fault of the file.
    QStringList foreign;
    // The file could not be written, so an older schema version was not
    // brought up to date: it is read as it is, which is no fault either.
    bool notUpgraded = false;
    qint64 groups = 0;
    qint64 contacts = 0;
    qint64 dates = 0;
    qint64 tasks = 0;
};

// Checks the program's database: the engine's integrity_check, the schema
// version and the tables' row counts. Throws SqlError when it cannot be read.
DatabaseCheck CheckDatabase();
