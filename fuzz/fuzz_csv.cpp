// CSV files: whatever the bytes, reading them as contacts never crashes, no
// row holds more cells or longer cells than the reader's bounds allow, and
// every contact read is written back by our own export as a row that reads
// as the very same contact; read in small pieces (of a size the input's
// last byte picks), the file gives the very contacts it gives read whole.
#include "ContactMapping.h"
#include "Csv.h"
#include "FuzzCheck.h"
#include "TextDecoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

QString describe(const ImportedContact& c)
{
    const ContactFields& f = c.fields;
    return QStringList{f.fullName,
                       f.phone,
                       f.adress,
                       f.workPhone,
                       f.internet,
                       f.kommentary,
                       f.birthday ? f.birthday->toString(Qt::ISODate) : QStringLiteral("none"),
                       c.group}
        .join(QLatin1Char('|'));
}

// The contacts of `input` read from pieces of `pieceBytes`, as an import reads a file.
std::optional<QStringList> readInPieces(const QByteArray& input, qsizetype pieceBytes, QString& refusal)
{
    ArraySource bytes(input, pieceBytes);
    std::optional<Utf16Source> utf16;
    if (!input.startsWith("\xEF\xBB\xBF") && Utf16Text(input)) {
        utf16.emplace(bytes, *DetectUtf16(input.left(4096), input.size()));
    }
    CsvContactReader reader(utf16 ? static_cast<ByteSource&>(*utf16) : bytes, utf16.has_value());
    if (!reader.survey(refusal)) {
        return std::nullopt;
    }
    QStringList contacts;
    const bool read = reader.readContacts(
        [&contacts](ImportedContact& contact) {
            contacts << QString::number(contact.line) + QLatin1Char('|') + contact.error + QLatin1Char('|') +
                            describe(contact);
            return true;
        },
        refusal);
    if (!read) {
        return std::nullopt;
    }
    return contacts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const CsvRecord& record : ReadCsv(input).records) {
        const bool tooLong = std::any_of(record.cells.cbegin(), record.cells.cend(),
                                         [](const QString& cell) { return cell.size() > kMaxValueLength; });
        if (record.cells.size() > kMaxColumns || tooLong) {
            failCheck(QStringLiteral("a row of %1 cells past a bound (input %2)")
                          .arg(record.cells.size())
                          .arg(QString::fromLatin1(escapedBytes(input))));
        }
    }
    QString refusal;
    const std::optional<QList<ImportedContact>> contacts = ContactsFromCsv(input, refusal);
    const qsizetype pieceBytes = input.isEmpty() ? 1 : 1 + static_cast<unsigned char>(input.back()) % 17;
    QString pieceRefusal;
    const std::optional<QStringList> inPieces = readInPieces(input, pieceBytes, pieceRefusal);
    QStringList whole;
    for (const ImportedContact& contact : contacts ? *contacts : QList<ImportedContact>()) {
        whole << QString::number(contact.line) + QLatin1Char('|') + contact.error + QLatin1Char('|') +
                     describe(contact);
    }
    if (inPieces.has_value() != contacts.has_value() || pieceRefusal != refusal || (inPieces && *inPieces != whole)) {
        failCheck(QStringLiteral("read in pieces of %1 bytes, not as read whole (input %2)")
                      .arg(pieceBytes)
                      .arg(QString::fromLatin1(escapedBytes(input))));
    }
    if (!contacts) {
        if (refusal.isEmpty()) {
            failCheck(QStringLiteral("refused without a reason: %1").arg(QString::fromLatin1(escapedBytes(input))));
        }
        return 0;
    }
    for (const ImportedContact& contact : *contacts) {
        if (!contact.error.isEmpty()) {
            continue;
        }
        QByteArray out = CsvHeader();
        AppendCsvRow(contact.fields, contact.group, out);
        QString again;
        const std::optional<QList<ImportedContact>> back = ContactsFromCsv(out, again);
        if (back && back->size() == 1 && !back->first().error.isEmpty() &&
            describe(contact) == QStringLiteral("||||||none|")) {
            continue; // a row that is all empty is no contact, only a blank row
        }
        if (!back || back->size() != 1) {
            failCheck(QStringLiteral("our own row does not read back (input %1)")
                          .arg(QString::fromLatin1(escapedBytes(input))));
        }
        if (describe(back->first()) != describe(contact)) {
            failCheck(QStringLiteral("read back as\n%1\ninstead of\n%2\n(input %3)")
                          .arg(describe(back->first()), describe(contact), QString::fromLatin1(escapedBytes(input))));
        }
    }
    return 0;
}
