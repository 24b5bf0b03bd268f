// The Russian order on UTF-8 bytes, as SQLite hands texts over: its quick
// path must give the collator's sign for any two byte strings, well-formed
// UTF-8 or not, and it must stay an order (equal bytes compare equal, and
// swapping the sides flips the sign).
#include "FuzzCheck.h"
#include "RussianCollation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// A copy in a buffer of exactly `length` bytes, so that AddressSanitizer sees
// a read one byte past the end (a QByteArray would end in a terminating zero).
std::unique_ptr<char[]> exactCopy(const uint8_t* data, size_t length)
{
    auto copy = std::make_unique<char[]>(length);
    if (length > 0) {
        std::memcpy(copy.get(), data, length);
    }
    return copy;
}

int compareUtf8(const std::unique_ptr<char[]>& a, qsizetype aLength, const std::unique_ptr<char[]>& b,
                qsizetype bLength)
{
    return sign(CompareRussianUtf8(a.get(), aLength, b.get(), bLength));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte is the length of the left text (cut to what there is);
    // the right text is everything after it.
    const size_t leftLength = std::min<size_t>(data[0], size - 1);
    const size_t rightLength = size - 1 - leftLength;
    const auto left = exactCopy(data + 1, leftLength);
    const auto leftAgain = exactCopy(data + 1, leftLength);
    const auto right = exactCopy(data + 1 + leftLength, rightLength);
    const auto rightAgain = exactCopy(data + 1 + leftLength, rightLength);
    const qsizetype l = qsizetype(leftLength);
    const qsizetype r = qsizetype(rightLength);

    const QByteArray leftBytes(left.get(), l);
    const QByteArray rightBytes(right.get(), r);
    const auto pair = [&] { return QString::fromLatin1(escapedBytes(leftBytes) + " and " + escapedBytes(rightBytes)); };

    if (compareUtf8(left, l, leftAgain, l) != 0 || compareUtf8(right, r, rightAgain, r) != 0) {
        failCheck(QStringLiteral("CompareRussianUtf8 is not 0 for equal bytes: %1").arg(pair()));
    }

    const QString leftText = QString::fromUtf8(leftBytes);
    const QString rightText = QString::fromUtf8(rightBytes);
    const int expected = sign(CompareRussianByCollator(leftText, rightText));
    const int forward = compareUtf8(left, l, right, r);
    const int backward = compareUtf8(right, r, left, l);
    if (forward != expected) {
        failCheck(QStringLiteral("CompareRussianUtf8 gives %1, the collator %2, for %3")
                      .arg(forward)
                      .arg(expected)
                      .arg(pair()));
    }
    if (backward != -forward) {
        failCheck(QStringLiteral("CompareRussianUtf8 gives %1 one way and %2 the other for %3")
                      .arg(forward)
                      .arg(backward)
                      .arg(pair()));
    }
    // The quick path on UTF-16 makes the same promise for the decoded texts.
    const int text = sign(CompareRussian(leftText, rightText));
    if (text != expected) {
        failCheck(
            QStringLiteral("CompareRussian gives %1, the collator %2, for %3").arg(text).arg(expected).arg(pair()));
    }
    return 0;
}
