#include "RussianCollation.h"

#include <QCollator>
#include <QLocale>
#include <cstdint>
#include <unicode/ucol.h>

namespace {

const QCollator& qtCollator()
{
    static const QCollator c = [] {
        QCollator russian(QLocale(QLocale::Russian, QLocale::Russia));
        russian.setCaseSensitivity(Qt::CaseInsensitive);
        return russian;
    }();
    return c;
}

// ICU's Russian rules at the strength that ignores case but not accents,
// with canonical forms compared alike (и with a combining breve is й): what
// QCollator asks of ICU for a case-insensitive Russian collator. Opened once;
// ICU allows any number of threads to compare with one collator. Null when
// ICU has no collation data, and then QCollator decides.
const UCollator* icuCollator()
{
    static UCollator* const c = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* russian = ucol_open("ru_RU", &status);
        ucol_setAttribute(russian, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(russian, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(russian, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(russian, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status)) {
            ucol_close(russian);
            return static_cast<UCollator*>(nullptr);
        }
        return russian;
    }();
    return c;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Whether `text` is well-formed UTF-8: no overlong form, no surrogate,
// nothing past U+10FFFF, no sequence cut short. ICU and Qt read such text
// alike; a broken sequence each replaces in its own way (one U+FFFD for the
// bytes ICU sees as one attempt, where Qt may make two), and the order of the
// rows SQLite sorts must be the order of the texts the program reads from them.
bool wellFormed(const char* text, qsizetype length)
{
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    qsizetype i = 0;
    while (i < length) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        qsizetype size = 0;
        unsigned char low = 0x80; // the range of the second byte
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            size = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            size = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            size = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (length - i < size || b[i + 1] < low || b[i + 1] > high) {
            return false;
        }
        for (qsizetype k = 2; k < size; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += size;
    }
    return true;
}

} // namespace

int CompareRussianUtf8(const char* left, qsizetype leftLength, const char* right, qsizetype rightLength)
{
    // An empty text comes first, before one of marks only that ICU weighs as
    // nothing: the order QCollator gives.
    if (leftLength == 0 || rightLength == 0) {
        return (leftLength > 0) - (rightLength > 0);
    }
    const UCollator* c = icuCollator();
    if (c && leftLength <= INT32_MAX && rightLength <= INT32_MAX && wellFormed(left, leftLength) &&
        wellFormed(right, rightLength)) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            ucol_strcollUTF8(c, left, int32_t(leftLength), right, int32_t(rightLength), &status);
        if (U_SUCCESS(status)) {
            return int(result);
        }
    }
    return CompareRussian(QString::fromUtf8(left, leftLength), QString::fromUtf8(right, rightLength));
}

int CompareRussianByCollator(QStringView left, QStringView right)
{
    return qtCollator().compare(left, right);
}

int CompareRussian(QStringView left, QStringView right)
{
    if (left.isEmpty() || right.isEmpty()) {
        return int(!left.isEmpty()) - int(!right.isEmpty());
    }
    if (const UCollator* c = icuCollator(); c && left.size() <= INT32_MAX && right.size() <= INT32_MAX) {
        return int(ucol_strcoll(c, reinterpret_cast<const UChar*>(left.utf16()), int32_t(left.size()),
                                reinterpret_cast<const UChar*>(right.utf16()), int32_t(right.size())));
    }
    return sign(qtCollator().compare(left, right));
}
