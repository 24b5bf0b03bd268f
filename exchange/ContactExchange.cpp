#include "ContactExchange.h"

#include "ContactMapping.h"
#include "Csv.h"
#include "Database.h"
#include "ReplacementFile.h"
#include "SqlError.h"
#include "TextDecoding.h"
#include "VCard.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

QByteArray leadingText(const QByteArray& bytes)
{
    QByteArray head = bytes.left(4096);
    if (head.startsWith("\xEF\xBB\xBF")) {
        head.remove(0, 3);
    }
    return head.trimmed();
}

// Stopped by the caller: unwinds to the transaction, which rolls back.
struct Stopped
{
};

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

ImportReport ImportContacts(const QByteArray& input, const ExchangeProgress& progress)
{
    // Windows programs may write UTF-16, with a byte order mark or without; the readers take UTF-8.
    const std::optional<QString> utf16 = Utf16Text(input);
    const QByteArray bytes = utf16 ? utf16->toUtf8() : input;
    // While the file is read the number of contacts is not known yet: the
    // caller is told how many cards or rows are read, with a total of 0.
    bool stopped = false;
    const ReadProgress reading = progress ? ReadProgress([&](qsizetype read) {
        stopped = stopped || !progress(read, 0);
        return !stopped;
    })
                                          : ReadProgress();
    const auto cancelled = [] {
        ImportReport report;
        report.cancelled = true;
        return report;
    };
    QList<ImportedContact> contacts;
    switch (DetectFileFormat(bytes)) {
    case FileFormat::VCard: {
        const QList<VCard> cards = ReadVCards(bytes, reading);
        if (stopped) {
            return cancelled();
        }
        contacts.reserve(cards.size());
        for (const VCard& card : cards) {
            // Not at 0: a dialog not shown yet would take it as a new start.
            if (reading && !contacts.isEmpty() && contacts.size() % kReadStep == 0 && !reading(contacts.size())) {
                return cancelled();
            }
            contacts << ContactFromVCard(card);
        }
        break;
    }
    case FileFormat::Csv: {
        QString refusal;
        std::optional<QList<ImportedContact>> rows = ContactsFromCsv(bytes, refusal, reading);
        if (stopped) {
            return cancelled();
        }
        if (!rows) {
            throw ExchangeError(refusal);
        }
        contacts = std::move(*rows);
        break;
    }
    case FileFormat::ICalendar:
        throw ExchangeError(QStringLiteral("Это файл iCalendar с задачами и датами, а не с контактами. "
                                           "Контакты читаются из файлов vCard (.vcf) и CSV (.csv)."));
    case FileFormat::Unknown:
        throw ExchangeError(QStringLiteral("Файл не является файлом контактов: это не vCard (нет строки "
                                           "BEGIN:VCARD) и не таблица CSV с заголовками столбцов контактов."));
    }

    const DirectoryStore store;
    ImportReport report;
    const qint64 total = contacts.size();
    try {
        WriteTransaction transaction;
        QSet<QString> known;
        store.forEachContact(QStringLiteral("FULLNAME"),
                             [&known](const ContactRecord& c) { known.insert(DuplicateKey(c.fields)); });
        QHash<QString, qint64> groups;
        for (const GroupRecord& g : store.groups()) {
            if (g.idParent == 0 && !groups.contains(groupKey(g.fullName))) {
                groups.insert(groupKey(g.fullName), g.id);
            }
        }
        qint64 done = 0;
        for (const ImportedContact& contact : contacts) {
            if (progress && done % 100 == 0 && !progress(done, total)) {
                throw Stopped();
            }
            ++done;
            if (!contact.error.isEmpty()) {
                report.skipped << SkippedContact{contact.line, contact.fields.fullName, contact.error};
                continue;
            }
            const QString key = DuplicateKey(contact.fields);
            if (known.contains(key)) {
                report.skipped << SkippedContact{contact.line, contact.fields.fullName,
                                                 QStringLiteral("такой контакт уже есть в справочнике")};
                continue;
            }
            qint64 groupId = 0;
            if (!contact.group.trimmed().isEmpty()) {
                const QString name = contact.group.trimmed();
                const auto it = groups.constFind(groupKey(name));
                if (it != groups.constEnd()) {
                    groupId = *it;
                } else {
                    groupId = store.insertGroup(name);
                    groups.insert(groupKey(name), groupId);
                    ++report.groupsCreated;
                }
            }
            store.insertContact(groupId, contact.fields);
            known.insert(key);
            ++report.imported;
            for (const auto& [line, what] : contact.notes) {
                report.noted << SkippedContact{line, contact.fields.fullName, what};
            }
            report.binarySkipped += contact.binarySkipped;
        }
        if (progress && !progress(total, total)) {
            throw Stopped();
        }
        transaction.commit();
    } catch (const Stopped&) {
        return cancelled();
    }
    return report;
}

ImportReport ImportContactsFile(const QString& path, const ExchangeProgress& progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ExchangeError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    try {
        return ImportContacts(bytes, progress);
    } catch (const ExchangeError& e) {
        throw ExchangeError(QStringLiteral("Файл «%1» не импортирован. %2").arg(QFileInfo(path).fileName(), e.message));
    }
}

namespace {

// The cards of `contacts`, one after another.
QByteArray cardsOf(const QList<ContactRecord>& contacts, qsizetype from, qsizetype to,
                   const QHash<qint64, QString>& names)
{
    QByteArray out;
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
    const qsizetype slices = (total + kSlice - 1) / kSlice;
    const int workers = total < 2000 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
    QList<QByteArray> parts(slices);
    std::atomic<qsizetype> nextSlice{1};
    std::atomic<qsizetype> slicesDone{0};
    std::atomic<bool> stop{false};
    const auto work = [&](qsizetype first, bool reporting) {
        for (qsizetype s = first; s < slices && !stop; s = nextSlice++) {
            parts[s] = cardsOf(contacts, s * kSlice, std::min(total, (s + 1) * kSlice), names);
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
        for (std::thread& t : threads) {
            t.join();
        }
    }
    if (stop || (progress && !progress(total, total))) {
        return false;
    }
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
