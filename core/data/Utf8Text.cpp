#include "Utf8Text.h"

#include <QString>
#include <cstring>

namespace {

// The UTF-16 length of `bytes` when they are valid UTF-8: the bytes that are
// not continuation bytes, and once more each lead of four. `ascii` tells
// whether every byte is below 0x80.
qsizetype characterCount(QByteArrayView bytes, bool* ascii = nullptr)
{
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    const auto* const end = in + bytes.size();
    qsizetype continuations = 0, fours = 0;
    constexpr quint64 high = 0x8080808080808080ULL;
    quint64 highBits = 0;
    for (; end - in >= 8; in += 8) {
        quint64 eight = 0;
        std::memcpy(&eight, in, 8);
        highBits |= eight & high;
        if ((eight & high) != 0) {
            // Bit 7 of each byte, with bits 6 to 4 shifted under it; the flags
            // of the eight bytes summed into the top byte by one product.
            constexpr quint64 ones = 0x0101010101010101ULL;
            continuations += qsizetype((((eight & ~(eight << 1) & high) >> 7) * ones) >> 56);
            const quint64 leadsOfFour = eight & (eight << 1) & (eight << 2) & (eight << 3) & high;
            if (leadsOfFour != 0) {
                fours += qsizetype(((leadsOfFour >> 7) * ones) >> 56);
            }
        }
    }
    for (; in < end; ++in) {
        highBits |= *in & 0x80;
        continuations += (*in & 0xC0) == 0x80;
        fours += *in >= 0xF0;
    }
    if (ascii) {
        *ascii = highBits == 0;
    }
    return bytes.size() - continuations + fours;
}

// Decodes `bytes` into `out` and returns the end of what it wrote, or null
// when bytes that are no character need more room than counted for them:
// one unit per byte when `roomPerByte`, else what characterCount counts.
char16_t* decodeInto(QByteArrayView bytes, char16_t* out, bool roomPerByte)
{
    const auto* const start = reinterpret_cast<const uchar*>(bytes.data());
    const auto* const end = start + bytes.size();
    const uchar* in = start;
    while (in < end) {
        // A run of ASCII, eight bytes at a time, as in dates, numbers and Latin words.
        quint64 eight = 0;
        while (end - in >= 8 && (std::memcpy(&eight, in, 8), (eight & 0x8080808080808080ULL) == 0)) {
            for (int i = 0; i < 8; ++i) {
                out[i] = in[i];
            }
            in += 8;
            out += 8;
        }
        while (in < end && *in < 0x80) {
            *out++ = *in++;
        }
        // A run of two-byte characters, four at a time where the bytes are
        // read in their order: the leads 0xC2 to 0xDF, each followed by a
        // continuation byte.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        while (end - in >= 8 &&
               (std::memcpy(&eight, in, 8), (eight & 0xC0E0C0E0C0E0C0E0ULL) == 0x80C080C080C080C0ULL) &&
               (((eight & 0x001E001E001E001EULL) + 0x00FE00FE00FE00FEULL) & 0x0100010001000100ULL) ==
                   0x0100010001000100ULL) {
            const quint64 four = ((eight & 0x001F001F001F001FULL) << 6) | ((eight >> 8) & 0x003F003F003F003FULL);
            std::memcpy(out, &four, 8);
            in += 8;
            out += 4;
        }
#endif
        while (end - in >= 2 && uint(in[0] - 0xC2) <= 0xDF - 0xC2 && (in[1] & 0xC0) == 0x80) {
            *out++ = char16_t(((in[0] & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
        }
        if (in == end || *in < 0x80) {
            continue;
        }
        if (in != start && end - in >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) {
            // Qt drops a byte order mark only at the start of what it decodes.
            *out++ = 0xFEFF;
            in += 3;
            continue;
        }
        // Longer characters and bytes that are no character, up to the next
        // ASCII byte, where any decoding starts afresh: Qt's own result,
        // replacement characters included.
        const uchar* stop = in + 1;
        while (stop < end && *stop >= 0x80) {
            ++stop;
        }
        const QByteArrayView piece(in, stop - in);
        const QString rest = QString::fromUtf8(piece);
        if (rest.size() > (roomPerByte ? piece.size() : characterCount(piece))) {
            // Bytes that are no character took more room than counted for them.
            return nullptr;
        }
        std::memcpy(out, rest.utf16(), size_t(rest.size()) * sizeof(char16_t));
        out += rest.size();
        in = stop;
    }
    return out;
}

} // namespace

QString TextFromUtf8(QByteArrayView bytes)
{
    // A text held for the life of a list takes exactly its room: one
    // character for each byte that starts one, two for a character beyond
    // the basic plane. Each piece decoded fills at most the room counted for
    // its bytes; only bytes that are no character may need more, and then Qt
    // decodes the whole.
    bool ascii = false;
    const qsizetype room = characterCount(bytes, &ascii);
    if (ascii) {
        // Phone numbers, addresses of mail, dates: Qt widens them fastest.
        return QString::fromLatin1(bytes.data(), bytes.size());
    }
    QString text(room, Qt::Uninitialized);
    char16_t* const first = reinterpret_cast<char16_t*>(text.data());
    const char16_t* const last = decodeInto(bytes, first, false);
    if (!last) {
        return QString::fromUtf8(bytes);
    }
    text.truncate(last - first);
    return text;
}

qsizetype DecodeUtf8(QByteArrayView bytes, char16_t* out)
{
    if (const char16_t* last = decodeInto(bytes, out, true)) {
        return last - out;
    }
    const QString text = QString::fromUtf8(bytes); // never longer than its bytes
    std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return text.size();
}
