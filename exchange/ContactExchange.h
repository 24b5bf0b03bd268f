#pragma once
#include "DirectoryStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// A file that cannot be imported or written, with a Russian message for the user.
struct ExchangeError : std::exception
{
    QString message;
    explicit ExchangeError(QString text) : message(std::move(text)) {}
    const char* what() const noexcept override { return "contact exchange failed"; }
};

enum class FileFormat { Unknown, VCard, Csv, ICalendar };

// What a file holds, from its content (never its name): vCard cards, an
// iCalendar calendar or a CSV table whose header names contact columns.
FileFormat DetectFileFormat(const QByteArray& bytes);

struct SkippedContact
{
    int line = 0;   // where its card or row starts, from 1
    QString name;   // the name it would have had; may be empty
    QString reason; // why it was not stored
};

struct ImportReport
{
    int imported = 0;
    QList<SkippedContact> skipped;
    QList<SkippedContact> noted; // stored, with something to look at (a byte that is no text)
    int binarySkipped = 0;       // photos and other binary data left out of stored contacts
    int groupsCreated = 0;
    bool cancelled = false; // stopped by the caller: nothing was stored
};

// Called now and then with how far the work has gone, also while a file is
// read or cards are made; returns false to stop it. `total` is 0 while it is
// not known yet (the file being read, the rows being gathered).
using ExchangeProgress = std::function<bool(qint64 done, qint64 total)>;

// Imports the contacts of a vCard or CSV file into the program's connection,
// all in one transaction: a failure or a stop leaves the file as it was. A
// card or row that cannot be read is skipped and reported, never stored in
// part; so is a contact already in the directory (DuplicateKey). A contact
// goes to the top-level group named by its category, found or created, or to
// the root. Throws ExchangeError for a file that is none of the formats and
// SqlError when the database refuses.
ImportReport ImportContacts(const QByteArray& bytes, const ExchangeProgress& progress = {});
// The contacts are gathered in a temporary database of the connection's own
// while the file is read and copied into the program's file in one short
// transaction at the end, so that other programs read and write it all the
// while and only a write of theirs waits, for the copy.
// The same for a file on disk; `path` names it in messages. The file is read
// a piece at a time and never held whole: a vCard file a piece of whole
// cards at a time, a CSV table a record at a time (in two walks: the rows
// are counted and the table checked before the first is stored), a UTF-16
// file turned into UTF-8 piece by piece. A file over 1024 MB is refused with
// ExchangeError before it is read.
ImportReport ImportContactsFile(const QString& path, const ExchangeProgress& progress = {});
// The size of the pieces files and texts are read in (0: as usual), so that
// a test can cut them where it likes.
void SetImportPieceBytesForTesting(qsizetype bytes);

enum class ExportFormat { VCard, Csv };

// Writes the contacts of group `groupId` and of all its subgroups, or of the
// whole directory when none, to `path` (replaced only once it is complete:
// a failure or a stop leaves what was there). vCard 3.0 with each contact's
// group as CATEGORIES, or CSV in UTF-8 with a header. The file is the user's
// alone (0600, see ReplacementFile). Returns how many were written; nothing
// when stopped. Throws ExchangeError or SqlError.
std::optional<int> ExportContacts(ExportFormat format, std::optional<qint64> groupId, const QString& path,
                                  const ExchangeProgress& progress = {});
// The same into memory.
QByteArray ExportContactsData(ExportFormat format, std::optional<qint64> groupId, int* count = nullptr);
