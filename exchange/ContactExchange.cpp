#include "ContactExchange.h"

#include "ContactMapping.h"
#include "Csv.h"
#include "Database.h"
#include "DayMonth.h"
#include "ImportStaging.h"
#include "ReplacementFile.h"
#include "Schema.h"
#include "SqlError.h"
#include "SqliteStatement.h"
#include "TextDecoding.h"
#include "VCard.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {

// The byte order mark goes before the trimming, since trimmed() strips only white space and would
// stop at it. Just the first 4096 bytes are looked at, so a large file is not copied for the test.
QByteArray leadingText(const QByteArray& bytes)
{
    QByteArray head = bytes.left(4096);
    if (head.startsWith("\xEF\xBB\xBF")) {
        head.remove(0, 3);
    }
    return head.trimmed();
}

// Names differing only in case or spacing share a key: "  Old   Friends" and "old friends" both
// give "old friends".
QString groupKey(const QString& name)
{
    return name.simplified().toCaseFolded();
}

} // namespace

FileFormat DetectFileFormat(const QByteArray& bytes)
{
    const QByteArray head = leadingText(bytes);
    if (head.startsWith("BEGIN:VCARD") || head.toUpper().startsWith("BEGIN:VCARD")) {
        return FileFormat::VCard;
    }
    // A calendar, or the components of one without it, as some programs
    // save a single task or event.
    const QByteArray upper = head.left(16).toUpper();
    for (const char* first : {"BEGIN:VCALENDAR", "BEGIN:VTODO", "BEGIN:VEVENT", "BEGIN:VJOURNAL"}) {
        if (upper.startsWith(first)) {
            return FileFormat::ICalendar;
        }
    }
    QString refusal;
    const qsizetype firstLineEnd = bytes.indexOf('\n');
    if (ContactsFromCsv(firstLineEnd < 0 ? bytes : bytes.left(firstLineEnd + 1), refusal)) {
        return FileFormat::Csv;
    }
    if (HoldsVCards(bytes)) {
        return FileFormat::VCard; // read from its first card on
    }
    return FileFormat::Unknown;
}

namespace {

// Files past this are refused before a byte is read: a file is read a piece
// at a time, but what is kept of each contact until the copy still grows
// with it.
constexpr qint64 kLargestImport = qint64(1) << 30;
// A file is read in pieces of this size, and a vCard file stored in pieces
// of whole cards of about this size, so that only one piece's cards are held
// at a time.
constexpr qsizetype kPieceBytes = 1 << 20;
qsizetype g_pieceBytes = kPieceBytes;

const QString kAlreadyThere = QStringLiteral("такой контакт уже есть в справочнике");

[[noreturn]] void failEngine(sqlite3* db)
{
    throw SqlError::fromEngine(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

void bindText(sqlite3* db, sqlite3_stmt* statement, int placeholder, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_bind_text(statement, placeholder, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        failEngine(db);
    }
}

// The contacts of an import, gathered in a database file of the connection's
// own (ImportStaging) while the file is read. Each row keeps what the
// duplicate check and the report need, so that the check can be made again
// against the contacts as they are at the copy.
class ImportStage
{
public:
    ImportStage()
        : m_staging({QStringLiteral("CREATE TABLE import_stage.CONTACTS (LINE INTEGER, GNUM INTEGER, FULLNAME "
                                    "TEXT, PHONE TEXT, ADRESS TEXT, WORKPHONE TEXT, INTERNET TEXT, KOMMENTARY TEXT, "
                                    "BIRTHDAY TEXT, DKEY TEXT, BINARY INTEGER)"),
                     QStringLiteral("CREATE TABLE import_stage.GROUPS (GNUM INTEGER PRIMARY KEY, ID INTEGER)")})
    {
        m_db = dbHandle();
        if (sqlite3_prepare_v2(m_db,
                               "INSERT INTO import_stage.CONTACTS (LINE, GNUM, FULLNAME, PHONE, ADRESS, WORKPHONE, "
                               "INTERNET, KOMMENTARY, BIRTHDAY, DKEY, BINARY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &m_insert, nullptr) != SQLITE_OK) {
            failEngine(m_db);
        }
    }
    ~ImportStage() { sqlite3_finalize(m_insert); }
    ImportStage(const ImportStage&) = delete;
    ImportStage& operator=(const ImportStage&) = delete;

    // Stages one contact, going to the `group`th new or found group (0: the
    // root); returns its row.
    qint64 add(const ImportedContact& contact, qint64 group, const QString& duplicateKey)
    {
        m_staging.beginRow();
        const ContactFields& f = contact.fields;
        sqlite3_reset(m_insert);
        sqlite3_bind_int64(m_insert, 1, contact.line);
        sqlite3_bind_int64(m_insert, 2, group);
        bindText(m_db, m_insert, 3, f.fullName);
        bindText(m_db, m_insert, 4, f.phone);
        bindText(m_db, m_insert, 5, f.adress);
        bindText(m_db, m_insert, 6, f.workPhone);
        bindText(m_db, m_insert, 7, f.internet);
        bindText(m_db, m_insert, 8, f.kommentary);
        if (f.birthday) {
            bindText(m_db, m_insert, 9, StoredDateText(*f.birthday));
        } else {
            sqlite3_bind_null(m_insert, 9);
        }
        bindText(m_db, m_insert, 10, duplicateKey);
        sqlite3_bind_int64(m_insert, 11, contact.binarySkipped);
        if (sqlite3_step(m_insert) != SQLITE_DONE) {
            failEngine(m_db);
        }
        const qint64 row = sqlite3_last_insert_rowid(m_db);
        sqlite3_reset(m_insert);
        m_staging.rowDone();
        return row;
    }

    // Commits what is staged so far, before the copy's own transaction.
    void endBatch()
    {
        sqlite3_reset(m_insert);
        m_staging.endBatch();
    }

private:
    ImportStaging m_staging; // first: made before the statement on it, gone after
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

// An import under way: the contacts read so far checked and staged, the
// report of what was skipped, and at the end the copy into the user's file.
class Importer
{
public:
    explicit Importer(const ExchangeProgress& progress) : m_progress(progress)
    {
        // The contacts already there, read before anything is locked; the
        // version tells at the copy whether another program changed them since.
        m_version = MainDataVersion();
        m_store.forEachContactUnsorted(
            [this](const ContactRecord& c) { m_known.insert(DuplicateKey(c.fields), Known::InDirectory); });
    }

    // Checks and stages one contact read from the file. `total` is how many
    // the file holds when known, else 0. False when the caller stops it.
    bool add(ImportedContact& contact, qint64 total)
    {
        if (m_progress && m_done % 100 == 0 && m_done > 0 && !m_progress(m_done, total)) {
            return false;
        }
        ++m_done;
        if (!contact.error.isEmpty()) {
            m_report.skipped << SkippedContact{contact.line, contact.fields.fullName, contact.error};
            return true;
        }
        QString key = DuplicateKey(contact.fields);
        if (m_known.contains(key)) {
            m_report.skipped << SkippedContact{contact.line, contact.fields.fullName, kAlreadyThere};
            return true;
        }
        const QString name = contact.group.trimmed();
        qint64 group = 0;
        if (!name.isEmpty()) {
            auto it = m_groupNumbers.constFind(groupKey(name));
            if (it == m_groupNumbers.constEnd()) {
                m_groupNames << name;
                it = m_groupNumbers.insert(groupKey(name), m_groupNames.size());
            }
            group = *it;
        }
        const qint64 row = m_stage.add(contact, group, key);
        m_known.insert(std::move(key), Known::Staged);
        ++m_report.imported;
        for (const auto& [line, what] : contact.notes) {
            m_notes.append({row, SkippedContact{line, contact.fields.fullName, what}});
        }
        m_report.binarySkipped += contact.binarySkipped;
        return true;
    }

    // Copies the staged contacts into the user's file in one transaction.
    // False when the caller stops it: then nothing is stored.
    bool finish()
    {
        m_stage.endBatch();
        const qint64 total = m_done;
        // Contacts another program stored meanwhile are looked at before the
        // write lock is taken; only a change in the last moment under it.
        CatchUpBeforeTheCopy(m_version, [this] { dropNewDuplicates(); });
        const bool rebuildIndexes = m_report.imported >= contactCount();
        const ChangesKeptUntilCommit keptUntilCommit;
        WriteTransaction transaction;
        if (MainDataVersion() != m_version) {
            dropNewDuplicates();
        }
        QHash<QString, qint64> groups;
        for (const GroupRecord& g : m_store.groups()) {
            if (g.idParent == 0 && !groups.contains(groupKey(g.fullName))) {
                groups.insert(groupKey(g.fullName), g.id);
            }
        }
        QSqlQuery mapping(dbConnection());
        Prepare(mapping, QStringLiteral("INSERT INTO import_stage.GROUPS (GNUM, ID) VALUES (?, ?)"));
        for (qsizetype n = 0; n < m_groupNames.size(); ++n) {
            const QString key = groupKey(m_groupNames.at(n));
            auto it = groups.constFind(key);
            if (it == groups.constEnd()) {
                it = groups.insert(key, m_store.insertGroup(m_groupNames.at(n)));
                ++m_report.groupsCreated;
            }
            mapping.addBindValue(n + 1);
            mapping.addBindValue(*it);
            Exec(mapping);
        }
        mapping.finish();
        const QStringList rebuilt = rebuildIndexes ? dropContactIndexes() : QStringList();
        ExecSql(QStringLiteral("INSERT INTO main.TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, ADRESS, WORKPHONE, "
                               "INTERNET, KOMMENTARY, BIRTHDAY) SELECT coalesce(g.ID, 0), c.FULLNAME, c.PHONE, "
                               "c.ADRESS, c.WORKPHONE, c.INTERNET, c.KOMMENTARY, c.BIRTHDAY FROM "
                               "import_stage.CONTACTS c LEFT JOIN import_stage.GROUPS g ON g.GNUM = c.GNUM "
                               "ORDER BY c.rowid"));
        for (const QString& index : rebuilt) {
            ExecSql(index);
        }
        if (m_progress && !m_progress(total, total)) {
            return false;
        }
        transaction.commit();
        for (const auto& [row, note] : std::as_const(m_notes)) {
            m_report.noted << note;
        }
        return true;
    }

    ImportReport report() const { return m_report; }

private:
    static qint64 contactCount()
    {
        QSqlQuery query(dbConnection());
        if (!query.exec(QStringLiteral("SELECT count(*) FROM main.TBL_PRIVATE")) || !query.next()) {
            throw SqlError::from(query.lastError());
        }
        return query.value(0).toLongLong();
    }

    // When the import at least doubles the contacts, their indexes are built
    // anew once the rows are in (one sort) rather than grown row by row,
    // which holds the write lock half as long again at a million rows. Only an
    // index the file keeps exactly as the schema makes it is dropped, within
    // the copy's transaction; returns the statements that make them again.
    static QStringList dropContactIndexes()
    {
        QStringList dropped;
        QSqlQuery stored(dbConnection());
        Prepare(stored, QStringLiteral("SELECT name, sql FROM main.sqlite_schema WHERE type = 'index' AND "
                                       "tbl_name = 'TBL_PRIVATE'"));
        Exec(stored);
        QStringList names;
        while (stored.next()) {
            const QString sql = stored.value(1).toString();
            for (const char* ours : kContactIndexSql) {
                if (sql == QLatin1String(ours)) {
                    names << stored.value(0).toString();
                    dropped << sql;
                }
            }
        }
        stored.finish();
        for (const QString& name : std::as_const(names)) {
            ExecSql(QStringLiteral("DROP INDEX main.\"%1\"").arg(name));
        }
        return dropped;
    }

    // Another program changed the contacts since they were read: those of
    // the file that are now in the directory are not copied but reported.
    void dropNewDuplicates()
    {
        // Only a contact of the file that is now in the directory too is looked for among the staged rows.
        QSet<QString> now;
        m_store.forEachContactUnsorted([this, &now](const ContactRecord& c) {
            QString key = DuplicateKey(c.fields);
            const auto it = m_known.find(key);
            if (it == m_known.end()) {
                m_known.insert(std::move(key), Known::InDirectory);
            } else if (*it == Known::Staged) {
                *it = Known::InDirectory;
                now.insert(std::move(key));
            }
        });
        if (now.isEmpty()) {
            return;
        }
        QSqlQuery staged(dbConnection());
        staged.setForwardOnly(true);
        Prepare(staged, QStringLiteral("SELECT rowid, LINE, FULLNAME, DKEY, BINARY FROM import_stage.CONTACTS "
                                       "ORDER BY rowid"));
        Exec(staged);
        QSet<qint64> dropped;
        while (staged.next()) {
            if (now.contains(staged.value(3).toString())) {
                dropped.insert(staged.value(0).toLongLong());
                m_report.skipped << SkippedContact{staged.value(1).toInt(), staged.value(2).toString(), kAlreadyThere};
                --m_report.imported;
                m_report.binarySkipped -= staged.value(4).toInt();
            }
        }
        staged.finish();
        if (dropped.isEmpty()) {
            return;
        }
        std::stable_sort(m_report.skipped.begin(), m_report.skipped.end(),
                         [](const SkippedContact& a, const SkippedContact& b) { return a.line < b.line; });
        // Outside the copy's transaction, in one of the staging file's own.
        const bool batch = !TransactionOpen();
        if (batch) {
            ExecSql(QStringLiteral("BEGIN"));
        }
        QSqlQuery remove(dbConnection());
        Prepare(remove, QStringLiteral("DELETE FROM import_stage.CONTACTS WHERE rowid = ?"));
        for (const qint64 row : std::as_const(dropped)) {
            remove.addBindValue(row);
            Exec(remove);
        }
        remove.finish();
        if (batch) {
            ExecSql(QStringLiteral("COMMIT"));
        }
        m_notes.removeIf([&dropped](const auto& note) { return dropped.contains(note.first); });
    }

    const ExchangeProgress& m_progress;
    DirectoryStore m_store;
    ImportStage m_stage;
    ImportReport m_report;
    // The duplicate keys of the directory's contacts and of those staged.
    enum class Known { InDirectory, Staged };
    QHash<QString, Known> m_known;
    qint64 m_version = 0;
    qint64 m_done = 0;
    QStringList m_groupNames;              // each group of the file by the first name it was given, in the order met
    QHash<QString, qint64> m_groupNumbers; // by groupKey: its place in m_groupNames, from 1
    QList<std::pair<qint64, SkippedContact>> m_notes; // by staged row
};

ImportReport cancelledImport()
{
    ImportReport report;
    report.cancelled = true;
    return report;
}

// Where the first run of whole top-level cards of a vCard text, at least
// `least` bytes long, ends, fed the text as it is read. A cut is made only
// after an END:VCARD line that closes every card begun, and never after a
// line the reader takes the next line as more of (a quoted-printable soft
// break, a value ending in a lone backslash), so that each piece reads as the
// whole file would.
class CardCutter
{
public:
    // The length of the piece at the start of `bytes`; -1 when `bytes` ends
    // before one (what was scanned is remembered for the next call).
    qsizetype cut(const QByteArray& bytes, qsizetype least)
    {
        while (true) {
            const qsizetype end = bytes.indexOf('\n', m_scanned);
            if (end < 0) {
                return -1;
            }
            QByteArrayView line(bytes.constData() + m_scanned, end - m_scanned);
            m_scanned = end + 1;
            while (line.endsWith('\r')) {
                line.chop(1);
            }
            const bool goesOn = m_goesOn;
            if (!goesOn) {
                // Only a line that ends in '=' can go on: the others are not looked at.
                m_quotedPrintable = line.endsWith('=') && line.toByteArray().toUpper().contains("QUOTED-PRINTABLE");
            }
            // A closing '=' only in a quoted-printable value: base64 data ends in one too.
            m_goesOn = (m_quotedPrintable && line.endsWith('=')) || (line.endsWith('\\') && !line.endsWith("\\\\"));
            if (!goesOn && line.size() == 11 && line.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0) {
                ++m_depth;
            } else if (!goesOn && line.size() == 9 && line.compare("END:VCARD", Qt::CaseInsensitive) == 0 &&
                       m_depth > 0) {
                if (--m_depth == 0 && m_scanned >= least) {
                    const qsizetype piece = m_scanned;
                    m_scanned = 0;
                    return piece;
                }
            }
        }
    }

private:
    qsizetype m_scanned = 0;
    int m_depth = 0;
    bool m_goesOn = false;
    bool m_quotedPrintable = false; // the value of the line is quoted-printable
};

// Reads the cards of one piece of a vCard file and stages them, each card
// freed once it is a contact. `linesBefore` are the lines of the file before
// the piece, `readBefore` the cards; `last` says that the piece ends the file.
bool importCards(Importer& importer, const QByteArray& piece, int linesBefore, qint64& readBefore, bool last,
                 const ExchangeProgress& progress)
{
    bool stopped = false;
    const ReadProgress reading = progress ? ReadProgress([&](qsizetype read) {
        stopped = stopped || !progress(readBefore + read, 0);
        return !stopped;
    })
                                          : ReadProgress();
    QList<VCard> cards = ReadVCards(piece, reading);
    if (stopped) {
        return false;
    }
    const qint64 total = last ? readBefore + cards.size() : 0;
    readBefore += cards.size();
    for (VCard& card : cards) {
        ImportedContact contact = ContactFromVCard(card);
        card = VCard();
        contact.line += linesBefore;
        for (auto& note : contact.notes) {
            note.first += linesBefore;
        }
        if (!importer.add(contact, total)) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void failNoContacts()
{
    throw ExchangeError(QStringLiteral("Файл не является файлом контактов: это не vCard (нет строки "
                                       "BEGIN:VCARD) и не таблица CSV с заголовками столбцов контактов."));
}

// The bytes of an open file a piece at a time.
class FileSource : public ByteSource
{
public:
    explicit FileSource(QFile& file) : m_file(file) {}
    QByteArray next() override
    {
        QByteArray bytes = m_file.read(g_pieceBytes);
        failOnError();
        return bytes;
    }
    bool atEnd() const override { return m_file.atEnd(); }
    void rewind() override
    {
        m_file.seek(0);
        failOnError();
    }

private:
    void failOnError() const
    {
        if (m_file.error() != QFileDevice::NoError) {
            throw ExchangeError(QStringLiteral("Не удалось прочитать файл: %1").arg(m_file.errorString()));
        }
    }

    QFile& m_file;
};

// The first bytes of `source` from its start, enough to tell its format: at
// least 4096 and its first line, or all there are.
QByteArray headOf(ByteSource& source)
{
    source.rewind();
    QByteArray head;
    bool lineEnded = false;
    while (head.size() < 4096 || !lineEnded) {
        const QByteArray bytes = source.next();
        if (bytes.isEmpty()) {
            break;
        }
        lineEnded = lineEnded || bytes.contains('\n');
        head += bytes;
    }
    return head;
}

// Imports the vCard text of `text`, a piece of whole cards at a time.
// `mayHoldNone`: the text did not begin like a vCard file, and is none
// unless a card comes later.
ImportReport importCardText(ByteSource& text, const ExchangeProgress& progress, bool mayHoldNone)
{
    Importer importer(progress);
    CardCutter cutter;
    text.rewind();
    QByteArray buffer;
    qint64 read = 0;
    int lines = 0;
    bool holdsCards = !mayHoldNone;
    while (true) {
        qsizetype length = cutter.cut(buffer, g_pieceBytes);
        while (length < 0 && !text.atEnd()) {
            buffer += text.next();
            length = cutter.cut(buffer, g_pieceBytes);
        }
        if (buffer.isEmpty()) {
            break;
        }
        const bool last = length < 0 || (length == buffer.size() && text.atEnd());
        if (last) {
            length = buffer.size();
        }
        const QByteArray piece = buffer.left(length);
        buffer.remove(0, length);
        holdsCards = holdsCards || HoldsVCards(piece);
        if (!importCards(importer, piece, lines, read, last, progress)) {
            return cancelledImport();
        }
        lines += int(piece.count('\n'));
    }
    if (!holdsCards) {
        failNoContacts();
    }
    return importer.finish() ? importer.report() : cancelledImport();
}

// Imports the CSV table of `text`, a record at a time: the rows are counted
// (and the table checked) first, then each is stored as it is read.
ImportReport importCsvText(ByteSource& text, const ExchangeProgress& progress)
{
    bool stopped = false;
    const ReadProgress reading = progress ? ReadProgress([&](qsizetype read) {
        stopped = stopped || !progress(read, 0);
        return !stopped;
    })
                                          : ReadProgress();
    CsvContactReader reader(text);
    QString refusal;
    if (!reader.survey(refusal, reading)) {
        if (stopped) {
            return cancelledImport();
        }
        throw ExchangeError(refusal);
    }
    Importer importer(progress);
    const qint64 total = reader.rowCount();
    if (!reader.readContacts([&](ImportedContact& row) { return importer.add(row, total); }, refusal)) {
        if (!refusal.isEmpty()) {
            throw ExchangeError(refusal);
        }
        return cancelledImport();
    }
    return importer.finish() ? importer.report() : cancelledImport();
}

// Imports the contacts of a text in UTF-8 or a single-byte encoding.
ImportReport importText(ByteSource& text, const ExchangeProgress& progress)
{
    const QByteArray head = headOf(text);
    switch (DetectFileFormat(head)) {
    case FileFormat::VCard:
        return importCardText(text, progress, false);
    case FileFormat::Csv:
        return importCsvText(text, progress);
    case FileFormat::ICalendar:
        throw ExchangeError(QStringLiteral("Это файл iCalendar с задачами и датами, а не с контактами. "
                                           "Контакты читаются из файлов vCard (.vcf) и CSV (.csv)."));
    case FileFormat::Unknown:
        break;
    }
    if (text.atEnd()) {
        failNoContacts();
    }
    // A vCard file whose first card comes after the first bytes (mail headers, a note).
    return importCardText(text, progress, true);
}

// Imports the contacts of a file of `size` bytes read from `bytes`.
// Windows programs may write UTF-16, with a byte order mark or without; the
// readers take its text in UTF-8, made a piece at a time.
ImportReport importFile(ByteSource& bytes, qint64 size, const ExchangeProgress& progress, bool mayBeUtf16 = true)
{
    if (mayBeUtf16) {
        if (const std::optional<Utf16Form> form = DetectUtf16(headOf(bytes), size)) {
            try {
                Utf16Source text(bytes, *form);
                return importText(text, progress);
            } catch (const NotUtf16Text&) {
                // Zero bytes as UTF-16 has them, but no UTF-16 further on: read as it is.
                return importFile(bytes, size, progress, false);
            }
        }
    }
    return importText(bytes, progress);
}

} // namespace

void SetImportPieceBytesForTesting(qsizetype bytes)
{
    g_pieceBytes = bytes > 0 ? bytes : kPieceBytes;
}

ImportReport ImportContacts(const QByteArray& input, const ExchangeProgress& progress)
{
    ArraySource bytes(input, g_pieceBytes);
    return importFile(bytes, input.size(), progress);
}

ImportReport ImportContactsFile(const QString& path, const ExchangeProgress& progress)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ExchangeError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString()));
    }
    // Before a byte is read: what an import keeps of each contact, in memory
    // and staged, still grows with the file.
    if (file.size() > kLargestImport) {
        throw ExchangeError(QStringLiteral("Файл «%1» не импортирован: в нём %2 МБ, а импортируются файлы "
                                           "не больше %3 МБ. Разделите его на несколько файлов.")
                                .arg(name)
                                .arg((file.size() + (1 << 20) - 1) >> 20)
                                .arg(kLargestImport >> 20));
    }
    try {
        FileSource bytes(file);
        return importFile(bytes, file.size(), progress);
    } catch (const ExchangeError& e) {
        throw ExchangeError(QStringLiteral("Файл «%1» не импортирован. %2").arg(name, e.message));
    }
}

namespace {

// The cards of `contacts`, one after another.
QByteArray cardsOf(const QList<ContactRecord>& contacts, qsizetype from, qsizetype to,
                   const QHash<qint64, QString>& names)
{
    QByteArray out;
    // 400 bytes a card is only a first estimate; the array grows when the cards need more.
    out.reserve((to - from) * 400);
    for (qsizetype i = from; i < to; ++i) {
        const ContactRecord& contact = contacts.at(i);
        WriteVCard(VCardOfContact(contact.fields, names.value(contact.idParent)), out);
    }
    return out;
}

// Writes the chosen contacts into `out`; false when stopped.
bool writeContacts(ExportFormat format, std::optional<qint64> groupId, QByteArray& out, int& count,
                   const ExchangeProgress& progress)
{
    const DirectoryStore store;
    const QList<GroupRecord> groups = store.groups();
    QHash<qint64, QString> names;
    QHash<qint64, QList<qint64>> children;
    for (const GroupRecord& g : groups) {
        names.insert(g.id, g.fullName);
        children[g.idParent] << g.id;
    }
    // Filled from the given group downwards, with a list of groups still to visit. With no group
    // given it stays empty, and the filters below let every contact through.
    QSet<qint64> chosen;
    if (groupId) {
        QList<qint64> pending{*groupId};
        while (!pending.isEmpty()) {
            const qint64 id = pending.takeLast();
            if (chosen.contains(id)) {
                continue; // a loop in damaged data
            }
            chosen.insert(id);
            pending << children.value(id);
        }
    }
    count = 0;
    bool stopped = false;
    if (format == ExportFormat::Csv) {
        out += CsvHeader();
        store.forEachContact(QStringLiteral("FULLNAME"), [&](const ContactRecord& contact) {
            // Returning leaves only the current row, so the flag makes the callback do nothing for
            // rows that still follow a stop.
            if (stopped || (groupId && !chosen.contains(contact.idParent))) {
                return;
            }
            if (progress && count % 500 == 0 && !progress(count, 0)) {
                stopped = true;
                return;
            }
            AppendCsvRow(contact.fields, names.value(contact.idParent), out);
            ++count;
        });
        return !stopped;
    }

    // A card takes far longer to make than its row takes to read: the rows
    // are read first, the cards made in slices side by side, then joined in
    // order.
    QList<ContactRecord> contacts;
    store.forEachContact(QStringLiteral("FULLNAME"), [&](const ContactRecord& contact) {
        if (stopped || (groupId && !chosen.contains(contact.idParent))) {
            return;
        }
        // The figure told is half the rows gathered: at 4000 rows the caller hears 2000.
        if (progress && contacts.size() % 2000 == 0 && !progress(contacts.size() / 2, 0)) {
            stopped = true;
            return;
        }
        contacts << contact;
    });
    if (stopped) {
        return false;
    }
    // The cards are made in slices of kSlice contacts, taken in turn by the
    // workers; this thread works too, from the first slice on, and after
    // each of its slices tells the caller how many are done, so that a stop
    // is heard within a slice.
    constexpr qsizetype kSlice = 500;
    const qsizetype total = contacts.size();
    // Rounded up so that a short last slice counts: 1250 contacts make 3 slices, the last holding
    // 250. No contacts make none.
    const qsizetype slices = (total + kSlice - 1) / kSlice;
    // hardware_concurrency() may return 0 when the number is unknown; the clamp then gives one
    // worker, this thread alone.
    const int workers = total < 2000 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
    // Sized before any thread starts: each worker fills only the elements of its own slices, and
    // the list must not grow or move meanwhile.
    QList<QByteArray> parts(slices);
    // Starts at 1 because this thread takes slice 0 directly. Each increment hands out an index
    // once; a worker given one past the end leaves its loop at once.
    std::atomic<qsizetype> nextSlice{1};
    std::atomic<qsizetype> slicesDone{0};
    std::atomic<bool> stop{false};
    const auto work = [&](qsizetype first, bool reporting) {
        for (qsizetype s = first; s < slices && !stop; s = nextSlice++) {
            parts[s] = cardsOf(contacts, s * kSlice, std::min(total, (s + 1) * kSlice), names);
            // Counts the slices of all workers, though only the calling thread reports, so the
            // progress function never runs on another thread. The min keeps a short last slice
            // from overshooting: 3 slices of 1250 contacts tell 1250, not 1500.
            const qsizetype done = ++slicesDone;
            if (reporting && progress && !progress(std::min(total, done * kSlice), total)) {
                stop = true;
            }
        }
    };
    {
        std::vector<std::thread> threads;
        for (int w = 1; w < workers; ++w) {
            threads.emplace_back([&] { work(nextSlice++, false); });
        }
        work(0, true);
        // The threads use this function's locals by reference, so they must end before the parts
        // are read or the function returns.
        for (std::thread& t : threads) {
            t.join();
        }
    }
    if (stop || (progress && !progress(total, total))) {
        return false;
    }
    // Joined by slice index, so the FULLNAME order holds whichever worker finished first.
    for (const QByteArray& part : parts) {
        out += part;
    }
    count = int(total);
    return true;
}

} // namespace

QByteArray ExportContactsData(ExportFormat format, std::optional<qint64> groupId, int* count)
{
    QByteArray out;
    int written = 0;
    // With an empty progress function nothing can stop the work, so the result needs no check.
    writeContacts(format, groupId, out, written, {});
    if (count) {
        *count = written;
    }
    return out;
}

std::optional<int> ExportContacts(ExportFormat format, std::optional<qint64> groupId, const QString& path,
                                  const ExchangeProgress& progress)
{
    QByteArray out;
    int count = 0;
    if (!writeContacts(format, groupId, out, count, progress)) {
        return std::nullopt;
    }
    ReplacementFile file(path);
    if (!file.open() || !file.write(out) || !file.commit()) {
        throw ExchangeError(QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, file.errorString()));
    }
    return count;
}
