#include "RussianCollation.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <array>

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

// Characters whose place in the order does not depend on what comes around
// them get a rank: the primary weight's place among those characters, as the
// collator itself orders them (found once, on first use). Two characters of
// one rank differ only in case or accent (е and ё), so the rest of the text
// decides between them; -1 for every other character.
constexpr char32_t kRankedLimit = 0x460; // ASCII, Latin-1 and the Cyrillic block's letters

class Ranks
{
public:
    Ranks()
    {
        m_rank.fill(-1);
        QList<char32_t> candidates;
        for (char32_t c = 0x20; c < 0x7F; ++c) {
            candidates << c;
        }
        for (char32_t c = 0x400; c < kRankedLimit; ++c) {
            candidates << c;
        }
        const QCollator& order = collator();
        const auto text = [](char32_t c) { return QString(QChar(char16_t(c))); };
        // Placed by its primary weight alone when a difference in it beats
        // whatever follows: then "xа" and "yя" compare as x and y do.
        const auto primaryOrder = [&](const QString& x, const QString& y) {
            const int plain = sign(order.compare(x, y));
            const int low = sign(order.compare(x + u'а', y + u'я'));
            const int high = sign(order.compare(x + u'я', y + u'а'));
            return plain == low && plain == high ? plain : 0;
        };
        QList<char32_t> placed;
        for (const char32_t c : candidates) {
            if (order.compare(text(c) + u'а', QStringLiteral("а")) != 0) {
                placed << c; // not ignorable
            }
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [&](char32_t a, char32_t b) { return order.compare(text(a), text(b)) < 0; });
        int rank = 0;
        for (qsizetype i = 0; i < placed.size(); ++i) {
            if (i > 0 && primaryOrder(text(placed.at(i - 1)), text(placed.at(i))) != 0) {
                ++rank;
            }
            m_rank[placed.at(i)] = rank;
        }
    }
    int of(char32_t c) const { return c < kRankedLimit ? m_rank[c] : -1; }

private:
    static int sign(int v) { return (v > 0) - (v < 0); }
    std::array<int, kRankedLimit> m_rank{};
};

const Ranks& ranks()
{
    static const Ranks r;
    return r;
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
        const int ra = ranks().of(ca);
        const int rb = ranks().of(cb);
        // A mark after the letter that differs could change what it weighs.
        const auto followerRanked = [](const unsigned char* text, qsizetype textLength, qsizetype at, char32_t c) {
            const qsizetype next = at + (c < 0x80 ? 1 : 2);
            return next >= textLength || ranks().of(decodeAt(text, textLength, next)) >= 0;
        };
        if (ra >= 0 && rb >= 0 && ra != rb && followerRanked(a, leftLength, i, ca) &&
            followerRanked(b, rightLength, i, cb)) {
            return ra < rb ? -1 : 1;
        }
    }
    return collator().compare(QString::fromUtf8(left, leftLength), QString::fromUtf8(right, rightLength));
}

int RussianQuickRank(char32_t c)
{
    return ranks().of(c);
}

int CompareRussianByCollator(QStringView left, QStringView right)
{
    return collator().compare(left, right);
}

int CompareRussian(QStringView left, QStringView right)
{
    // Sorting names, two texts mostly first differ in a plain letter, digit,
    // space or sign after a common run of the same characters: that character
    // alone decides, since the common run weighs the same on both sides (unless
    // a mark follows it). Everything else goes to the collator, which is many
    // times slower.
    const qsizetype length = std::min(left.size(), right.size());
    qsizetype i = 0;
    while (i < length && left[i] == right[i]) {
        ++i;
    }
    if (i == left.size() && i == right.size()) {
        return 0; // the same text
    }
    if (i < length) {
        const int a = ranks().of(left[i].unicode());
        const int b = ranks().of(right[i].unicode());
        const auto followerRanked = [](QStringView text, qsizetype next) {
            return next >= text.size() || ranks().of(text[next].unicode()) >= 0;
        };
        if (a >= 0 && b >= 0 && a != b && followerRanked(left, i + 1) && followerRanked(right, i + 1)) {
            return a < b ? -1 : 1;
        }
    }
    return collator().compare(left, right);
}
