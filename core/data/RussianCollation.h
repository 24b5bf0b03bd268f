#pragma once
#include <QStringView>

// Compares texts as a Russian user expects them sorted: case-insensitive,
// in alphabet order, Cyrillic before Latin, Ё with Е (ICU's Russian
// collation). Negative, zero or positive, like strcmp.
int CompareRussian(QStringView left, QStringView right);

// The same for UTF-8 texts, as SQLite hands them over: ICU reads the bytes
// themselves, so neither text is converted. A broken sequence weighs as the
// U+FFFD that QString::fromUtf8 would make of it.
int CompareRussianUtf8(const char* left, qsizetype leftLength, const char* right, qsizetype rightLength);

// The same order from QCollator, set up as the programs' order promises;
// kept for checking the two above against it.
int CompareRussianByCollator(QStringView left, QStringView right);
