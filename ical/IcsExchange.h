#pragma once
#include "IcsFormat.h"
#include "SqlError.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Called as the work goes on with how much of `total` is done; returning
// false cancels. Empty: never cancelled.
using IcsProgress = std::function<bool(qsizetype done, qsizetype total)>;

// What an export writes.
struct IcsExportScope
{
    bool tasks = true;     // TBL_PROBLEMS as VTODO
    bool dates = true;     // TBL_DATES as yearly VEVENT
    bool birthdays = true; // the birthdays of TBL_PRIVATE as yearly VEVENT
};

struct IcsExportResult
{
    bool ok = false;
    bool cancelled = false;
    QString error; // in Russian, when not ok and not cancelled
    int tasks = 0;
    int dates = 0;
    int birthdays = 0;
};

// Writes the chosen rows of dbConnection to `path` as one iCalendar file:
// tasks with UIDs "task-<ID>@morvane", dates "date-<ID>@morvane", birthdays
// "birthday-<ID>@morvane" and the summary "День рождения у <name>". The file
// is replaced whole or not at all, and is the user's alone (0600, see
// ReplacementFile).
IcsExportResult ExportIcs(const QString& path, const IcsExportScope& scope = {}, const IcsProgress& progress = {});

struct IcsImportResult
{
    enum Status {
        Done,      // committed
        Refused,   // not a file of iCalendar, or not readable: nothing changed
        Cancelled, // nothing changed
        Failed     // the database refused: nothing changed
    };
    Status status = Refused;
    QString error;                   // in Russian, for Refused and Failed
    std::optional<SqlError> failure; // the database's failure, for Failed
    int tasks = 0;                   // imported
    int dates = 0;
    QList<IcsSkipped> skipped; // by line
    // Imported, but with a line of the file lost (IcsItem::note), by line.
    QList<IcsSkipped> notes;

    int imported() const { return tasks + dates; }
};

// Reads the tasks and yearly dates of the iCalendar file `path` (see
// ParseIcs) into dbConnection in one transaction: all of them, or on
// cancelling or a failure none. A task that has the same text and moment as
// one already there (texts compared as IcsText gives them, pending or done), and a
// date with the same day and month and name as a date to remember or as a
// contact's birthday ("День рождения у <name>"), is skipped as already there;
// so is the second of two such in the file.
// The file is read a piece of whole components at a time (IcsPieceReader)
// and its items gathered in a temporary database of the connection's own
// (ImportStaging), then copied into the program's file in one short
// transaction at the end, the duplicate checks made again against what
// another program stored meanwhile: other programs read and write the file
// all the while, and only a write of theirs waits, for the copy. A file over
// 1024 MB is refused before it is read. `progress` is called with a total of
// 0 while the file is first read, then with the tasks and events it holds.
IcsImportResult ImportIcs(const QString& path, const IcsProgress& progress = {});

// "Импортировано: N, пропущено: M" and, one a line in the file's order, what
// was skipped and why and what was imported without a line it could not read.
QString ImportSummary(const IcsImportResult& result);
