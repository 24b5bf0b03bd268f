#include "RussianCollation.h"

#include <QCollator>
#include <QLocale>

namespace {

const QCollator& collator()
{
    static const QCollator c = [] {
        QCollator russian(QLocale(QLocale::Russian, QLocale::Russia));
        russian.setCaseSensitivity(Qt::CaseInsensitive);
        return russian;
    }();
    return c;
}

// Rank of a character whose place in the order does not depend on what
// comes around it: the space (before every letter), а to я (but ё and й,
// whose weight the collator may share with е and и) and a to z, either case.
// -1 for anything else.
int plainRank(char16_t c)
{
    if (c == u' ') {
        return 0;
    }
    if (c >= u'А' && c <= u'Я') {
        c = char16_t(c + 0x20);
    }
    if (c >= u'а' && c <= u'я') {
        return c == u'й' ? -1 : 10 + int(c - u'а');
    }
    if (c >= u'A' && c <= u'Z') {
        c = char16_t(c + 0x20);
    }
    if (c >= u'a' && c <= u'z') {
        return 100 + int(c - u'a'); // Latin after Cyrillic
    }
    return -1;
}

// The code point that starts at `i`, or -1 for anything but a well-formed
// one- or two-byte sequence. Only other tools can store broken UTF-8, but a
// broken sequence read as a letter would make the order depend on which side
// is asked first; those go to the collator like every other hard case.
char32_t decodeAt(const unsigned char* text, qsizetype length, qsizetype i)
{
    const unsigned char c = text[i];
    if (c < 0x80) {
        return c;
    }
    // C0 and C1 would start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < length && (text[i + 1] & 0xC0) == 0x80) {
        return char32_t((c & 0x1F) << 6 | (text[i + 1] & 0x3F));
    }
    return char32_t(-1); // not one of the characters the quick path knows
}

} // namespace

int CompareRussianUtf8(const char* left, qsizetype leftLength, const char* right, qsizetype rightLength)
{
    const auto* a = reinterpret_cast<const unsigned char*>(left);
    const auto* b = reinterpret_cast<const unsigned char*>(right);
    const qsizetype length = std::min(leftLength, rightLength);
    qsizetype i = 0;
    while (i < length && a[i] == b[i]) {
        ++i;
    }
    if (i == leftLength && i == rightLength) {
        return 0; // the same text
    }
    if (i < length) {
        while (i > 0 && (a[i] & 0xC0) == 0x80) {
            --i; // back to the start of the character that differs
        }
        const char32_t ca = decodeAt(a, leftLength, i);
        const char32_t cb = decodeAt(b, rightLength, i);
        const int ra = ca <= 0xFFFF ? plainRank(char16_t(ca)) : -1;
        const int rb = cb <= 0xFFFF ? plainRank(char16_t(cb)) : -1;
        if (ra >= 0 && rb >= 0 && ra != rb) {
            return ra < rb ? -1 : 1;
        }
    }
    return collator().compare(QString::fromUtf8(left, leftLength), QString::fromUtf8(right, rightLength));
}

int CompareRussianByCollator(QStringView left, QStringView right)
{
    return collator().compare(left, right);
}

int CompareRussian(QStringView left, QStringView right)
{
    // Sorting names, two texts mostly first differ in a plain letter or a space
    // after a common run of the same characters: that letter alone decides, since the
    // common run weighs the same on both sides. Everything else goes to the
    // collator, which is many times slower.
    const qsizetype length = std::min(left.size(), right.size());
    qsizetype i = 0;
    while (i < length && left[i] == right[i]) {
        ++i;
    }
    if (i == left.size() && i == right.size()) {
        return 0; // the same text
    }
    if (i < length) {
        const int a = plainRank(left[i].unicode());
        const int b = plainRank(right[i].unicode());
        if (a >= 0 && b >= 0 && a != b) {
            return a < b ? -1 : 1;
        }
    }
    return collator().compare(left, right);
}
