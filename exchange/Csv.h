#pragma once
#include "ContactMapping.h"
#include "TextDecoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct CsvRecord
{
    int line = 0; // where the record starts in the file, from 1
    QStringList cells;
    QString error; // a quote left open: the record is not read
};

struct CsvTable
{
    QString encoding;         // "UTF-8", "UTF-8 с BOM", "UTF-16", "Windows-1251", "Windows-1250", ...
    QChar separator;          // ',', ';' or a tab
    QList<CsvRecord> records; // the header first
    QString error;            // the bytes read as no encoding: no records, and this says why
};

// Reads a CSV file: the encoding (UTF-8 with or without BOM, UTF-16 with a
// BOM or without, otherwise the single-byte encoding or Shift_JIS whose words
// the bytes read as: see GuessText) and the separator (the most frequent of
// comma, semicolon and tab outside quotes on the first line) are found from
// the bytes. Quoted fields may hold separators, doubled quotes and line breaks.
// `progress` is told of the records read; stopped, the table is cut short.
CsvTable ReadCsv(const QByteArray& bytes, const ReadProgress& progress = {});

// The contacts of a CSV file with a header row of a known address book:
// Google Contacts (both column sets), Outlook (English or Russian) or this
// program's own export. A header with no known name column is refused:
// nothing is returned and `refusal` says why. Stopped through `progress`
// (told of the rows read, then of the rows made contacts): nothing, and
// `refusal` empty.
std::optional<QList<ImportedContact>> ContactsFromCsv(const QByteArray& bytes, QString& refusal,
                                                      const ReadProgress& progress = {});

// The contacts of a CSV file read from `source` a record at a time, as
// ContactsFromCsv reads them from the whole file: only the record being read
// is held, however long the file. Two walks over the source: the first finds
// the encoding, the separator, the columns, how many rows there are and the
// order of day and month in the birthdays (which all rows decide); the
// second makes each row a contact in turn. `utf16`: the bytes of `source` are
// the UTF-8 text of a UTF-16 file (see Utf16Source).
class CsvContactReader
{
public:
    explicit CsvContactReader(ByteSource& source, bool utf16 = false);
    ~CsvContactReader();
    CsvContactReader(const CsvContactReader&) = delete;
    CsvContactReader& operator=(const CsvContactReader&) = delete;

    // The first walk. False when the file is refused (`refusal` says why) or
    // stopped through `progress`, told of the records read (`refusal` empty).
    bool survey(QString& refusal, const ReadProgress& progress = {});
    // The rows after the header, blank ones too.
    qsizetype rowCount() const;
    // The second walk: each row as a contact, in order, to `take`, which
    // returns false to stop it. False when stopped, or with `refusal` when
    // the file no longer reads as it did.
    bool readContacts(const std::function<bool(ImportedContact&)>& take, QString& refusal);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The header row of our own export (after a UTF-8 byte order mark, for the
// spreadsheets) and one row per contact: UTF-8, comma,
// every field quoted, CRLF between records (line breaks inside fields kept).
QByteArray CsvHeader();
void AppendCsvRow(const ContactFields& fields, const QString& group, QByteArray& out);
