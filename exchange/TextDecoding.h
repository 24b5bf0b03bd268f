#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// True when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const QByteArray& bytes);

// UTF-8 bytes as text, a U+FEFF at their start included: QString::fromUtf8
// drops it there, so a value that begins with one would change on its way
// out and back in.
QString Utf8Text(const QByteArray& bytes);

// Decodes `bytes` written in `charset` (a MIME charset name: "UTF-8",
// "windows-1251", "KOI8-R", "ISO-8859-5", "UTF-16", ...). UTF-8 is read by
// Qt, other charsets through the system's iconv. Nothing when the charset is
// unknown or the bytes are not text in it.
std::optional<QString> DecodeText(const QByteArray& bytes, const QByteArray& charset);

// Decodes Windows-1251, the encoding of Russian Windows programs. Every byte
// has a meaning but 0x98, which is read as U+FFFD.
QString DecodeWindows1251(const QByteArray& bytes);
