#pragma once
#include <QStringView>

// Compares texts as a Russian user expects them sorted: case-insensitive,
// in alphabet order, Cyrillic before Latin, Ё with Е (ICU's Russian
// collation). Negative, zero or positive, like strcmp.
int CompareRussian(QStringView left, QStringView right);

// The same for UTF-8 texts, as SQLite hands them over: most pairs are decided
// on the bytes, without converting either text.
int CompareRussianUtf8(const char* left, qsizetype leftLength, const char* right, qsizetype rightLength);

// The same order straight from the collator, without the quick path for the
// usual case; kept for checking CompareRussian against it.
int CompareRussianByCollator(QStringView left, QStringView right);

// The place of `c` in the order when it alone decides between two texts that
// first differ in it (letters, digits, the space, ASCII signs); -1 for a
// character left to the collator. For checking what the quick path covers.
int RussianQuickRank(char32_t c);
