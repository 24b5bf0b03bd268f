#include "TextDecoding.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <span>

namespace {

bool isCharset(const QByteArray& charset, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (charset.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Through Qt (ICU underneath); nothing when the bytes are not text in the
// decoder's charset. Microsoft's code pages leave a few bytes undefined,
// which ICU gives as the C1 controls of the same number and iconv refuses: no
// text of those pages holds one, so they are refused here too.
std::optional<QString> viaQt(QStringDecoder& decoder, const QByteArray& bytes)
{
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    if (qstrncmp(decoder.name(), "windows-12", 10) == 0 &&
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80 && c.unicode() < 0xA0; })) {
        return std::nullopt;
    }
    return text;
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

// The accented letters of the languages each Latin encoding serves, lower
// case. A word whose accented letters belong to no one language of them is
// most likely text in another encoding.
constexpr const char16_t* kWesternLanguages[] = {
    u"àâæçéèêëîïôœùûüÿ", // French
    u"äöüß",             // German
    u"áéíñóúü",          // Spanish
    u"àçèéíïòóúü",       // Catalan
    u"àáâãçéêíóôõú",     // Portuguese
    u"àèéìíîòóù",        // Italian
    u"áäéèêëíïóöúü",     // Dutch
    u"æøåé",             // Danish, Norwegian
    u"åäöéšž",           // Swedish, Finnish
    u"áðéíóúýþæö",       // Icelandic
    u"äõöüšž",           // Estonian
};
constexpr const char16_t* kCentralLanguages[] = {
    u"ąćęłńóśźż",         // Polish
    u"áčďéěíňóřšťúůýž",   // Czech
    u"áäčďéíĺľňóôŕšťúýž", // Slovak
    u"áéíóöőúüű",         // Hungarian
    u"čćđšž",             // Croatian, Slovenian, Bosnian
    u"ăâîşţ",             // Romanian
    u"äöüß",              // German
    u"çë",                // Albanian
};

enum class Script { Cyrillic, Latin, Japanese };

struct Candidate
{
    const char* charset;
    Script script;
    std::span<const char16_t* const> languages; // Latin only
};

// In the order that wins a tie: Russian first.
const Candidate kCandidates[] = {
    {"windows-1251", Script::Cyrillic, {}},
    {"KOI8-R", Script::Cyrillic, {}},
    {"windows-1252", Script::Latin, kWesternLanguages},
    {"windows-1250", Script::Latin, kCentralLanguages},
    {"Shift_JIS", Script::Japanese, {}},
};

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Words lie between spaces and the ASCII characters other than letters,
// which every encoding here reads alike.
bool isSeparator(QChar c)
{
    return (c.unicode() < 0x80 && !isAsciiLetter(c)) || c.isSpace();
}

// A character no text has: an undefined byte of the encoding (read by Qt as a
// C1 control or U+FFFD) or a private-use code.
bool isImpossible(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0xFFFD || (u >= 0x80 && u < 0xA0) || c.category() == QChar::Other_PrivateUse ||
           c.category() == QChar::Other_NotAssigned || c.isSurrogate();
}

// Quotes, dashes and the signs of addresses and prices may stand before or
// after a word: «Мир», №5, 20°, 5 €. Box-drawing and mathematical signs,
// which the upper halves of KOI8-R and Windows-1252 are full of, may not.
bool isEdgeMark(QChar c)
{
    const char16_t u = c.unicode();
    return c.isPunct() || c.category() == QChar::Symbol_Currency || u == 0x2116 || u == 0x00B0 || u == 0x00B1 ||
           u == 0x00A7 || u == 0x00A9 || u == 0x00AE || u == 0x2122;
}

bool isVowel(QChar c)
{
    const QString base = c.decomposition().isEmpty() ? QString(c) : c.decomposition().left(1);
    return QStringView(u"aeiouyæœøå").contains(base.front().toLower());
}

// Lower case, capitalised or all capitals; capitals inside a word only where
// they are plain ASCII letters ("McDonald"), never "мИР" or "ИвАн".
bool plausibleCase(QStringView word)
{
    if (word.size() < 2) {
        return true;
    }
    qsizetype upper = 0;
    qsizetype lower = 0;
    bool accentedUpperInside = false;
    for (qsizetype k = 1; k < word.size(); ++k) {
        const QChar c = word.at(k);
        if (c.isUpper()) {
            ++upper;
            accentedUpperInside = accentedUpperInside || c.unicode() >= 0x80;
        } else if (c.isLower()) {
            ++lower;
        }
    }
    if (lower == 0) {
        return !(word.front().isLower() && word.front().unicode() >= 0x80);
    }
    return upper == 0 || !accentedUpperInside;
}

// The letters of Russian, Ukrainian and Belarusian.
bool isRussianLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451 || u == 0x0406 || u == 0x0456 || u == 0x0407 ||
           u == 0x0457 || u == 0x0404 || u == 0x0454 || u == 0x0490 || u == 0x0491 || u == 0x040E || u == 0x045E;
}

// What a word says about the reading it comes from.
enum class Word { Impossible, Unsure, Plausible };

Word verdictOf(bool plausible)
{
    return plausible ? Word::Plausible : Word::Impossible;
}

// A Latin letter that looks like a Cyrillic one: typed into a Russian word
// by mistake on the other keyboard layout ("Иванoв"). Such a word says
// nothing either way: "Peña" read as Windows-1251 is one too ("Peсa").
bool looksCyrillic(QChar c)
{
    return QStringView(u"aceopxyiABCEHKMOPTX").contains(c);
}

Word cyrillicWord(QStringView text)
{
    bool latin = false;
    bool lookalikes = true;
    bool cyrillic = false;
    for (const QChar c : text) {
        if (isAsciiLetter(c)) {
            latin = true;
            lookalikes = lookalikes && looksCyrillic(c);
        } else if (isRussianLetter(c)) {
            cyrillic = true;
        } else {
            return Word::Impossible;
        }
    }
    if (latin && cyrillic) {
        return lookalikes ? Word::Unsure : Word::Impossible;
    }
    return verdictOf(plausibleCase(text));
}

bool latinWord(QStringView word, std::span<const char16_t* const> languages)
{
    QString accented;
    qsizetype plain = 0;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const QChar c = word.at(k);
        if (isAsciiLetter(c)) {
            ++plain;
            continue;
        }
        if (!c.isLetter() || c.script() != QChar::Script_Latin) {
            return false;
        }
        const QChar lower = c.toLower();
        const bool last = k + 1 == word.size();
        // A Spanish ñ comes before a vowel, a French œ after a consonant, a
        // French or Italian è never before a vowel, an Italian ì or ù ends
        // its word: a Polish ń or ś, a Czech č, ě or ů read as Western text
        // gives none of these.
        if (lower == u'ñ' && (last || !isVowel(word.at(k + 1)))) {
            return false;
        }
        if (lower == u'œ' && k > 0 && isVowel(word.at(k - 1))) {
            return false;
        }
        if (lower == u'è' && !last && isVowel(word.at(k + 1))) {
            return false;
        }
        if ((lower == u'ì' || lower == u'ù') && !last) {
            return false;
        }
        accented += lower;
    }
    // Accented letters stand among plain ones; a long word of accented
    // letters only is Cyrillic text read as Latin ("Ěčđ" for "Мир").
    if ((plain == 0 && accented.size() >= 3) || !plausibleCase(word)) {
        return false;
    }
    return std::any_of(languages.begin(), languages.end(), [&accented](const char16_t* letters) {
        const QStringView set(letters);
        return std::all_of(accented.cbegin(), accented.cend(), [set](QChar c) { return set.contains(c); });
    });
}

bool isJapanese(char16_t u)
{
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF01 && u <= 0xFF60);
}

// Kana and kanji, not glued to Latin letters; half-width katakana (the
// readings of old phones) in words of their own.
bool japaneseWord(QStringView word)
{
    bool latin = false;
    bool full = false;
    bool half = false;
    bool mark = false;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (isAsciiLetter(c)) {
            latin = true;
        } else if (u >= 0xFF61 && u <= 0xFF9F) {
            half = true;
        } else if (isJapanese(u)) {
            full = true;
        } else if (isImpossible(c) || !(c.isPunct() || c.isSymbol())) {
            return false;
        } else {
            mark = true;
        }
    }
    return !(latin && (full || half || mark)) && !(half && full);
}

// How many characters beyond ASCII stand in plausible words of `text` read
// in `candidate`, and how many in impossible ones.
struct Score
{
    qsizetype good = 0;
    qsizetype bad = 0;
    qsizetype firstBad = -1;

    // A few odd words are allowed: "м’ята" has a quote inside.
    bool fits() const { return bad * 10 <= good; }
};

Score score(QStringView text, const Candidate& candidate)
{
    Score s;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (isSeparator(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && !isSeparator(text.at(end))) {
            ++end;
        }
        // Japanese words keep their marks: a mark glued to a Latin letter
        // is a sign of Western text read as Shift_JIS.
        const bool trim = candidate.script != Script::Japanese;
        qsizetype from = i;
        qsizetype to = end;
        while (trim && from < to && isEdgeMark(text.at(from))) {
            ++from;
        }
        while (trim && to > from && isEdgeMark(text.at(to - 1))) {
            --to;
        }
        const QStringView word = text.mid(from, to - from);
        const auto weight =
            qsizetype(std::count_if(word.begin(), word.end(), [](QChar c) { return c.unicode() >= 0x80; }));
        if (weight > 0) {
            Word verdict = Word::Impossible;
            switch (candidate.script) {
            case Script::Cyrillic:
                verdict = cyrillicWord(word);
                break;
            case Script::Latin:
                verdict = verdictOf(latinWord(word, candidate.languages));
                break;
            case Script::Japanese:
                verdict = verdictOf(japaneseWord(word));
                break;
            }
            if (verdict == Word::Plausible) {
                s.good += weight;
            } else if (verdict == Word::Impossible) {
                s.bad += weight;
                if (s.firstBad < 0) {
                    s.firstBad = from;
                }
            }
        }
        i = end;
    }
    return s;
}

// Nothing when Qt cannot read the charset or the bytes are not text in it.
std::optional<QString> readAs(const QByteArray& bytes, const char* charset)
{
    if (qstrcmp(charset, "windows-1251") == 0) {
        return DecodeWindows1251(bytes);
    }
    QStringDecoder decoder(charset, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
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
    // One decoder a thread, kept: opening one costs several times the
    // decoding of a short value, and a file has thousands of them.
    thread_local QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
    decoder.resetState();
    QString text = decoder.decode(bytes);
    // ICU gives the one byte the code page leaves undefined as a C1 control.
    text.replace(QChar(char16_t(0x98)), QChar(char16_t(0xFFFD)));
    return text;
}

std::optional<QString> DecodeText(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed();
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
    // Qt's own decoders of UTF-16 and UTF-32 read a text cut short or a lone
    // surrogate without a word of error, so those names stay with iconv, as
    // do the names Qt does not know.
    if (QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
        decoder.isValid() && !QStringConverter::encodingForName(name.constData())) {
        if (qstrcmp(decoder.name(), "windows-1251") == 0) {
            return DecodeWindows1251(bytes); // under another of its names
        }
        return viaQt(decoder, bytes);
    }
    return viaIconv(bytes, name);
}

std::optional<QString> Utf16Text(const QByteArray& bytes)
{
    const bool littleMark = bytes.startsWith("\xFF\xFE");
    if (littleMark || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(littleMark ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    if (bytes.size() < 4 || bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    // No text in a single-byte encoding or UTF-8 holds a zero byte; UTF-16
    // has one in every ASCII character, on the high side of the pair.
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    const qsizetype head = std::min<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < head; ++i) {
        if (bytes.at(i) == 0) {
            ++(i % 2 == 0 ? evenZeros : oddZeros);
        }
    }
    QStringDecoder::Encoding encoding;
    if (oddZeros >= 2 && evenZeros * 4 < oddZeros) {
        encoding = QStringDecoder::Utf16LE;
    } else if (evenZeros >= 2 && oddZeros * 4 < evenZeros) {
        encoding = QStringDecoder::Utf16BE;
    } else {
        return std::nullopt;
    }
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || !text.isValidUtf16()) {
        return std::nullopt;
    }
    return text;
}

ArraySource::ArraySource(const QByteArray& bytes, qsizetype pieceBytes)
    : m_bytes(bytes), m_pieceBytes(std::max<qsizetype>(pieceBytes, 1))
{
}

QByteArray ArraySource::next()
{
    const qsizetype length = std::min(m_pieceBytes, m_bytes.size() - m_at);
    const QByteArray piece = m_bytes.mid(m_at, length);
    m_at += length;
    return piece;
}

std::optional<Utf16Form> DetectUtf16(const QByteArray& head, qint64 size)
{
    const bool littleMark = head.startsWith("\xFF\xFE");
    if (littleMark || head.startsWith("\xFE\xFF")) {
        return Utf16Form{littleMark ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, true};
    }
    if (size < 4 || size % 2 != 0) {
        return std::nullopt;
    }
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    const qsizetype first = std::min<qsizetype>(head.size(), 4096);
    for (qsizetype i = 0; i < first; ++i) {
        if (head.at(i) == 0) {
            ++(i % 2 == 0 ? evenZeros : oddZeros);
        }
    }
    if (oddZeros >= 2 && evenZeros * 4 < oddZeros) {
        return Utf16Form{QStringDecoder::Utf16LE, false};
    }
    if (evenZeros >= 2 && oddZeros * 4 < evenZeros) {
        return Utf16Form{QStringDecoder::Utf16BE, false};
    }
    return std::nullopt;
}

Utf16Source::Utf16Source(ByteSource& raw, Utf16Form form) : m_raw(raw), m_form(form)
{
    rewind();
}

void Utf16Source::rewind()
{
    m_raw.rewind();
    m_decoder = QStringDecoder(m_form.encoding);
    m_markLeft = m_form.mark ? 2 : 0;
    m_highHalf = QChar();
}

QByteArray Utf16Source::next()
{
    while (true) {
        QByteArray bytes = m_raw.next();
        const qsizetype passed = std::min(m_markLeft, bytes.size());
        m_markLeft -= passed;
        QString text = m_decoder.decode(QByteArrayView(bytes).sliced(passed));
        if (!m_highHalf.isNull()) {
            text.prepend(m_highHalf);
            m_highHalf = QChar();
        }
        const bool end = m_raw.atEnd();
        if (!end && !text.isEmpty() && text.back().isHighSurrogate()) {
            m_highHalf = text.back();
            text.chop(1);
        }
        // The checks of Utf16Text, piece by piece: an odd byte left at the
        // end cannot happen, the file's size being even.
        if (!m_form.mark && (m_decoder.hasError() || !text.isValidUtf16())) {
            throw NotUtf16Text();
        }
        if (!text.isEmpty() || end) {
            return text.toUtf8();
        }
    }
}

std::optional<QString> ReadGuessedCharset(const QByteArray& bytes, const QByteArray& charset)
{
    return readAs(bytes, charset.constData());
}

GuessedText GuessText(const QByteArray& bytes, const QByteArray& preferred)
{
    // Text the preferred encoding reads without one odd word needs no other reading.
    for (const Candidate& candidate : kCandidates) {
        if (!preferred.isEmpty() && preferred.compare(candidate.charset, Qt::CaseInsensitive) == 0) {
            std::optional<QString> text = readAs(bytes, candidate.charset);
            if (text && score(*text, candidate).bad == 0) {
                return {candidate.charset, std::move(*text)};
            }
        }
    }
    GuessedText best;
    qsizetype bestNet = 0;
    qsizetype likeliestNet = 0;
    for (const Candidate& candidate : kCandidates) {
        std::optional<QString> text = readAs(bytes, candidate.charset);
        if (!text) {
            continue;
        }
        const Score s = score(*text, candidate);
        const qsizetype net = s.good - s.bad;
        if (s.fits()) {
            const bool isPreferred = preferred.compare(candidate.charset, Qt::CaseInsensitive) == 0;
            if (best.charset.isEmpty() || net > bestNet || (net == bestNet && isPreferred)) {
                best.charset = candidate.charset;
                best.text = std::move(*text);
                best.unreadableAt = -1;
                bestNet = net;
            }
        } else if (best.charset.isEmpty() && (best.unreadableAt < 0 || net > likeliestNet)) {
            best.text = std::move(*text);
            best.unreadableAt = s.firstBad;
            likeliestNet = net;
        }
    }
    return best;
}

QString CharsetLabel(const QByteArray& charset)
{
    if (charset.startsWith("windows-")) {
        return QLatin1String("Windows-") + QLatin1String(charset.mid(8));
    }
    return QLatin1String(charset);
}
