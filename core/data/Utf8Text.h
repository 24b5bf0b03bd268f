#pragma once
#include <QByteArrayView>
#include <QString>

// The decoding of the UTF-8 bytes the engine hands over, for the walks
// over many rows and the lists that keep their texts as those bytes.

// The same text as QString::fromUtf8(bytes) gives, for every input, valid or
// not. Runs of ASCII and of two-byte characters (Cyrillic, Latin accents) are
// decoded here several times faster, which counts for the walks over many
// rows and for texts of megabytes; anything else is decoded by Qt.
QString TextFromUtf8(QByteArrayView bytes);
// The same text written to `out`, which has room for one unit per byte (no
// text has more); returns how many units it wrote.
qsizetype DecodeUtf8(QByteArrayView bytes, char16_t* out);
