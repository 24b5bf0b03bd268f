// Files made to be slow, read by the contact readers: each file is made at
// n and at 4n of its hostile part (categories, folded pieces, nested cards,
// labels, columns, ...) and read whole, as the import reads it. A reader
// that is linear in its input takes about 4 times as long for the larger
// file; one that is quadratic takes 16 times. Reports each pair and fails
// when a ratio passes 8 (the noise of a busy machine stays well below).
//
// BenchHostileContacts
#include "BenchSupport.h"
#include "ContactMapping.h"
#include "Csv.h"
#include "VCard.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>

namespace {

struct Case
{
    const char* what;
    int n; // the smaller size of the hostile part
    std::function<QByteArray(int)> make;
    bool csv = false;
    bool written = false; // the file's one card read, then written back as the export writes it
};

QByteArray card(const QByteArray& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов Иван\r\n" + body + "END:VCARD\r\n";
}

QByteArray repeated(const QByteArray& piece, int n, const QByteArray& separator = {})
{
    QByteArray out;
    out.reserve((piece.size() + separator.size()) * n);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            out += separator;
        }
        out += piece;
    }
    return out;
}

QByteArray numbered(const QByteArray& prefix, int n, const QByteArray& separator)
{
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            out += separator;
        }
        out += prefix + QByteArray::number(i);
    }
    return out;
}

const QByteArray kCsvHeader = "Name,Phone 1 - Value,Group Membership\r\n";

const QList<Case>& cases()
{
    static const QList<Case> all{
        {"vCard: duplicate categories on one line", 20000,
         [](int n) { return card("CATEGORIES:" + repeated("Друзья", n, ",") + "\r\n"); }},
        {"vCard: distinct categories on one line", 20000,
         [](int n) { return card("CATEGORIES:" + numbered("g", n, ",") + "\r\n"); }},
        {"vCard: a CATEGORIES line each", 20000, [](int n) { return card(repeated("CATEGORIES:Друзья\r\n", n)); }},
        {"vCard: a note folded into 1-byte pieces", 200000,
         [](int n) { return card("NOTE:x\r\n" + repeated(" y\r\n", n)); }},
        {"vCard: one long note line", 2000000, [](int n) { return card("NOTE:" + QByteArray(n, 'z') + "\r\n"); }},
        {"vCard: one long line of quotes in a parameter", 2000000,
         [](int n) { return card("NOTE;X-A=" + QByteArray(n, '"') + ":x\r\n"); }},
        {"vCard: unfolded lines going on a note", 50000,
         [](int n) { return card("NOTE:a\r\n" + repeated("more text\r\n", n)); }},
        {"vCard: quoted-printable soft breaks", 100000,
         [](int n) { return card("NOTE;ENCODING=QUOTED-PRINTABLE:" + repeated("=D0=90=\r\n", n) + "x\r\n"); }},
        {"vCard: nested cards", 20000, [](int n) { return repeated("BEGIN:VCARD\r\nFN:x\r\n", n); }},
        {"vCard: titles and organisations in groups", 1000,
         [](int n) {
             QByteArray body;
             for (int i = 0; i < n; ++i) {
                 body += "item" + QByteArray::number(i) + ".ORG:o\r\n";
             }
             for (int i = 0; i < n; ++i) {
                 body += "item" + QByteArray::number(n - i) + ".TITLE:t\r\n";
             }
             return card(body);
         }},
        {"CSV: duplicate labels in one cell", 20000,
         [](int n) { return kCsvHeader + "Иванов,+7 916,\"" + repeated("Друзья", n, " ::: ") + "\"\r\n"; }, true},
        {"CSV: a long unquoted cell of quotes", 200000,
         [](int n) { return kCsvHeader + "Иванов,+7 916, a" + QByteArray(n, '"') + "\r\n"; }, true},
        {"CSV: distinct labels in one cell", 20000,
         [](int n) { return kCsvHeader + "Иванов,+7 916,\"" + numbered("g", n, " ::: ") + "\"\r\n"; }, true},
        {"vCard: a long Windows-1251 note", 200000,
         [](int n) { return card("NOTE:" + repeated("\xCF\xF0\xE8\xE2\xE5\xF2 ", n) + "\r\n"); }},
        {"vCard: a long Windows-1251 word", 200000,
         [](int n) { return card("NOTE:" + repeated("\xCF\xF0\xE8\xE2\xE5\xF2", n) + "\r\n"); }},
        {"export: a work line of digits that is no number", 20000,
         [](int n) { return card("TEL;TYPE=WORK:" + QByteArray(n, '1') + "a\r\n"); }, false, true},
        {"CSV: birthday columns over short rows", 2000,
         [](int n) { return repeated("Birthday,", 999) + "Name\r\n" + repeated("Иванов\r\n", n); }, true},
        {"CSV: address columns", 249,
         [](int n) {
             QByteArray header = "Name";
             QByteArray row = "Иванов";
             for (int i = 0; i < n; ++i) {
                 header += ",Address " + QByteArray::number(i) + " - City";
                 row += ",Москва";
             }
             return header + "\r\n" + repeated(row + "\r\n", 20);
         },
         true},
    };
    return all;
}

void read(const QByteArray& bytes, bool csv, bool written)
{
    if (written) {
        const ImportedContact contact = ContactFromVCard(ReadVCards(bytes).first());
        QByteArray out;
        WriteVCard(VCardOfContact(contact.fields, contact.group), out);
        return;
    }
    if (csv) {
        QString refusal;
        ContactsFromCsv(bytes, refusal);
        return;
    }
    for (const VCard& c : ReadVCards(bytes)) {
        ContactFromVCard(c);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr double kWorst = 8;
    constexpr double kTooSlowMs = 5000; // the smaller file already this slow: the larger one is not tried
    bool linear = true;
    std::printf("%-52s %10s %10s %7s\n", "reading", "n (ms)", "4n (ms)", "ratio");
    for (const Case& c : cases()) {
        const QByteArray small = c.make(c.n);
        const QByteArray large = c.make(4 * c.n);
        const double smallMs = MedianMs(3, [&] { read(small, c.csv, c.written); });
        if (smallMs > kTooSlowMs) {
            std::printf("%-52s %10.1f %10s %7s\n", c.what, smallMs, "-", "-");
            linear = false;
            continue;
        }
        const double largeMs = MedianMs(3, [&] { read(large, c.csv, c.written); });
        // Below a millisecond the ratio is noise.
        const double ratio = largeMs / std::max(smallMs, 1.0);
        std::printf("%-52s %10.1f %10.1f %7.1f\n", c.what, smallMs, largeMs, ratio);
        linear = linear && ratio < kWorst;
    }
    std::printf("%s\n", linear ? "Every reader is linear." : "SOME READER IS NOT LINEAR.");
    return linear ? 0 : 1;
}
