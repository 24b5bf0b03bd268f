// vCard files: whatever the bytes, reading them never crashes, no card holds
// more than the readers' bounds allow, every card read is written back as
// lines of at most 75 octets of whole UTF-8 characters, and that card read
// again gives the very same contact.
#include "ContactMapping.h"
#include "FuzzCheck.h"
#include "TextDecoding.h"
#include "VCard.h"

#include <cstddef>
#include <cstdint>

namespace {

// Serves as the comparison of two contacts as well as their text in a message, so a field left out
// here would not be checked by the round trip. The error is not part of it and is tested
// separately.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const VCard& card : ReadVCards(input)) {
        if (card.properties.size() > kMaxProperties) {
            failCheck(QStringLiteral("a card of %1 properties (input %2)")
                          .arg(card.properties.size())
                          .arg(QString::fromLatin1(escapedBytes(input))));
        }
        for (const VCardProperty& p : card.properties) {
            if (p.value.size() > kMaxValueLength) {
                failCheck(QStringLiteral("a value of %1 characters (input %2)")
                              .arg(p.value.size())
                              .arg(QString::fromLatin1(escapedBytes(input))));
            }
        }
        const ImportedContact contact = ContactFromVCard(card);
        // A card that makes no contact has only its bounds checked; there is nothing to write
        // back.
        if (!contact.error.isEmpty()) {
            continue;
        }
        // A fresh buffer for each card, so that reading it again must give exactly one.
        QByteArray out;
        WriteVCard(VCardOfContact(contact.fields, contact.group), out);
        // Splitting at "\n" leaves the "\r" on each line and an empty piece after the last break:
        // "A\r\nB\r\n" gives "A\r", "B\r" and "".
        for (const QByteArray& raw : out.split('\n')) {
            if (raw.isEmpty()) {
                continue;
            }
            // The limit counts bytes without the line break: 76 with the "\r" pass, 77 do not.
            // Each line is tested as UTF-8 by itself, so a fold between the two bytes of a
            // Cyrillic letter is caught.
            if (!raw.endsWith('\r') || raw.size() - 1 > 75 || !IsUtf8(raw.chopped(1))) {
                failCheck(QStringLiteral("written line %1 of the card from %2")
                              .arg(QString::fromLatin1(escapedBytes(raw)), QString::fromLatin1(escapedBytes(input))));
            }
        }
        const QList<VCard> again = ReadVCards(out);
        if (again.size() != 1) {
            failCheck(QStringLiteral("the written card reads as %1 cards (input %2)")
                          .arg(again.size())
                          .arg(QString::fromLatin1(escapedBytes(input))));
        }
        const ImportedContact back = ContactFromVCard(again.first());
        // The contacts are compared, not the cards, so properties that do not reach a contact may
        // be lost in writing.
        if (describe(back) != describe(contact) || !back.error.isEmpty()) {
            failCheck(QStringLiteral("read back as\n%1\ninstead of\n%2\n(input %3)")
                          .arg(describe(back), describe(contact), QString::fromLatin1(escapedBytes(input))));
        }
    }
    return 0;
}
