/*
 * Turns bytes in a given charset into text, or reports that they do not fit it. DecodeText picks
 * the road by the trimmed charset name: UTF-8 through a strict Qt decoder, Windows-1251 through
 * the table here, Latin-1 through Qt, and the rest through iconv, whose UTF-8 output then goes to
 * Utf8Text. No state is kept between calls.
 */
#include "TextDecoding.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace {

// Windows-1251 from 0x80 to 0xBF; from 0xC0 on it is А..я in order.
constexpr char16_t kWindows1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

bool isCharset(const QByteArray& charset, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (charset.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Through iconv into UTF-8; nothing for an unknown charset or bytes that are
// not text in it.
std::optional<QString> viaIconv(const QByteArray& bytes, const QByteArray& charset)
{
    iconv_t cd = ::iconv_open("UTF-8", charset.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Four bytes for each input byte plus 16 is a first guess, 56 for 10 bytes; the loop below
    // doubles it if it falls short.
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* to = out.data();
    size_t outLeft = size_t(out.size());
    bool ok = true;
    while (inLeft > 0) {
        if (::iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1)) {
            if (errno == E2BIG) {
                // iconv has already moved `in` and `to` past what it converted, so the next call
                // goes on from there. Only the offset is saved, because resize may move the buffer
                // and leave `to` dangling.
                const qsizetype used = to - out.data();
                out.resize(out.size() * 2);
                to = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            ok = false;
            break;
        }
    }
    ::iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    out.truncate(to - out.data());
    return Utf8Text(out);
}

} // namespace

QString Utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool IsUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when the result becomes a QString, so hasError() tells nothing
    // before this line.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString DecodeWindows1251(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // char may be signed: without the cast 0xE0 would be negative and pass for ASCII. As 224
        // it gives 0x0410 + 32 = 0x0430.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *out++ = QChar(b);
        } else if (b < 0xC0) {
            *out++ = QChar(kWindows1251High[b - 0x80]);
        } else {
            *out++ = QChar(char16_t(0x0410 + (b - 0xC0)));
        }
    }
    return text;
}

std::optional<QString> DecodeText(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed();
    // An empty name is read as UTF-8.
    if (name.isEmpty() || isCharset(name, {"UTF-8", "UTF8", "US-ASCII", "ASCII"})) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            return std::nullopt;
        }
        return text;
    }
    if (isCharset(name, {"windows-1251", "cp1251", "x-cp1251", "win-1251"})) {
        return DecodeWindows1251(bytes);
    }
    if (isCharset(name, {"ISO-8859-1", "latin1", "us-ascii"})) {
        return QString::fromLatin1(bytes);
    }
    return viaIconv(bytes, name);
}
