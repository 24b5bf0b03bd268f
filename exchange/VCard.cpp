#include "VCard.h"

#include "TextDecoding.h"

#include <QLocale>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Why a card is skipped whose value names no charset and reads in none.
const QString kNoEncodingFits = QStringLiteral("кодировка текста не указана и не распознана: он не читается ни как "
                                               "UTF-8, ни как Windows-1251, KOI8-R, Windows-1252, Windows-1250 "
                                               "или Shift_JIS");

bool isFoldStart(const QByteArray& line)
{
    return !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t');
}

// Position of the first ':' outside double quotes, or -1.
qsizetype headerEnd(const QByteArray& line)
{
    // A colon inside quotes belongs to a parameter: in TEL;X="a:b":1 the result is 11, not 8. A
    // quote that is never closed hides every colon after it and gives -1.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ':' && !quoted) {
            return i;
        }
    }
    return -1;
}

// Splits on `separator` outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char separator)
{
    // The result has at least one part, even for empty text, so parseHeader can take first()
    // unchecked. Quotes stay in the parts for unquoted() to find.
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            current += c;
        } else if (c == separator && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

QByteArray unquoted(QByteArray value)
{
    value = value.trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

bool isEncodingWord(const QByteArray& upper)
{
    return upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "B" || upper == "8BIT" || upper == "7BIT";
}

// Parses "item1.TEL;TYPE=CELL;CHARSET=UTF-8" into the property.
void parseHeader(const QByteArray& header, VCardProperty& property)
{
    const QList<QByteArray> parts = splitOutsideQuotes(header, ';');
    QByteArray name = parts.first().trimmed();
    // The last dot divides: "a.b.TEL" has the group "a.b". The group keeps its case, while the
    // name is made upper case for the exact comparisons in ReadVCards.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        property.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    property.name = name.toUpper();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray& part = parts.at(i);
        if (part.trimmed().isEmpty()) {
            continue;
        }
        const qsizetype equals = part.indexOf('=');
        VCardParam param;
        QByteArray values;
        if (equals < 0) {
            // vCard 2.1 writes bare values: "TEL;WORK;VOICE", "NOTE;QUOTED-PRINTABLE".
            values = part.trimmed().toUpper();
            param.name = isEncodingWord(values) ? QByteArray("ENCODING") : QByteArray("TYPE");
        } else {
            param.name = part.left(equals).trimmed().toUpper();
            values = part.mid(equals + 1);
        }
        // Only these keyword values are made upper case; hasType compares case-sensitively and
        // depends on it. Others, such as CHARSET, keep their spelling.
        const bool upper = param.name == "TYPE" || param.name == "ENCODING" || param.name == "VALUE";
        // Two splits: this one leaves quoted text whole, the inner one cuts it once the quotes are
        // off. TYPE="work,voice",pref gives WORK, VOICE and PREF.
        for (const QByteArray& value : splitOutsideQuotes(values, ',')) {
            // A quoted list of types: TYPE="work,voice".
            for (const QByteArray& item : unquoted(value).split(',')) {
                const QByteArray trimmed = item.trimmed();
                if (!trimmed.isEmpty()) {
                    param.values << QString::fromUtf8(upper ? trimmed.toUpper() : trimmed);
                }
            }
        }
        property.params << param;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Quoted-printable (soft line breaks already joined). A '=' not followed by
// two hex digits is kept as it is: writers that forgot to encode one exist.
QByteArray decodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Both digits must exist: "=D" at the end of the text is copied as it stands. "=D0"
        // becomes the byte 13 * 16 + 0 = 208, and `i` skips the digits.
        if (c == '=' && i + 2 < text.size()) {
            const int high = hexDigit(text.at(i + 1));
            const int low = hexDigit(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool hasParamValue(const VCardProperty& property, const char* name, const char* value)
{
    return property.param(name).contains(QLatin1String(value), Qt::CaseInsensitive);
}

// The encoding that the values of a file without CHARSET, and not UTF-8, are
// most likely written in, read from all of them at once: one name says little,
// a file of them tells Polish from French. Empty when none fits.
QByteArray charsetOfUnmarkedValues(const QList<QByteArray>& lines)
{
    QByteArray sample;
    bool softBreak = false; // the next line goes on with a quoted-printable value
    bool quotedPrintable = false;
    bool marked = false; // the value names its charset
    for (const QByteArray& line : lines) {
        const bool continued = softBreak;
        if (!continued) {
            const QByteArray upper = line.toUpper();
            quotedPrintable = upper.contains("QUOTED-PRINTABLE");
            marked = upper.contains("CHARSET=");
        }
        softBreak = quotedPrintable && line.endsWith('=');
        if (marked) {
            continue;
        }
        const qsizetype colon = continued ? -1 : headerEnd(line);
        const QByteArray value = quotedPrintable ? decodeQuotedPrintable(line.mid(colon + 1)) : line;
        if (!IsUtf8(value)) {
            sample += value + '\n';
        }
    }
    return GuessText(sample).charset;
}

} // namespace

QStringList VCardProperty::param(const char* wanted) const
{
    QStringList values;
    for (const VCardParam& p : params) {
        if (p.name == wanted) {
            values << p.values;
        }
    }
    return values;
}

bool VCardProperty::hasType(const char* type) const
{
    // `type` must be upper case, as parseHeader stores the values.
    for (const VCardParam& p : params) {
        if (p.name == "TYPE" && p.values.contains(QLatin1String(type))) {
            return true;
        }
    }
    return false;
}

namespace {

// The names a card's properties are given, for a line that holds a name and
// no value ("FN" alone): such a line is an empty property, any other line
// without a property's header is a part of the value before it.
bool isKnownName(const QByteArray& upper)
{
    static const QList<QByteArray> names{
        "ADR",    "AGENT",   "ANNIVERSARY", "BDAY", "CATEGORIES",  "CLASS", "EMAIL",  "FN",
        "GENDER", "GEO",     "IMPP",        "KEY",  "KIND",        "LABEL", "LANG",   "LOGO",
        "MAILER", "MEMBER",  "N",           "NAME", "NICKNAME",    "NOTE",  "ORG",    "PHOTO",
        "PRODID", "RELATED", "REV",         "ROLE", "SORT-STRING", "SOUND", "SOURCE", "TEL",
        "TITLE",  "TZ",      "UID",         "URL",  "VERSION",     "FBURL", "CALURI", "CALADRURI"};
    return upper.startsWith("X-") || names.contains(upper);
}

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// "item1.TEL", "FN", "X-ABLabel": a group and a name of letters, digits and dashes.
bool isPropertyName(QByteArrayView text)
{
    if (text.isEmpty() || text.startsWith('.') || text.endsWith('.') || text.count('.') > 1) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || isNameCharacter(c); });
}

// A value that ends in a backslash that escapes nothing: the writer escaped
// the line break that follows it instead of writing "\n".
bool endsInOpenEscape(const QByteArray& value)
{
    qsizetype backslashes = 0;
    for (qsizetype i = value.size() - 1; i >= 0 && value.at(i) == '\\'; --i) {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

bool isUtf8Charset(const QString& charset)
{
    return charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
           charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

// In text read as UTF-8 with U+FFFD where the bytes are none: how many
// characters above ASCII were read, and how many U+FFFD stand in for bytes.
void countUtf8(const QString& decoded, qsizetype& characters, qsizetype& undecodable)
{
    characters = undecodable = 0;
    for (const QChar c : decoded) {
        if (c.unicode() == 0xFFFD) {
            ++undecodable;
        } else if (c.unicode() >= 0x80 && !c.isLowSurrogate()) {
            ++characters;
        }
    }
}

// Text in `charset` where some bytes are not: each part that decodes is
// kept, each byte that does not becomes U+FFFD. After a few such bytes (or
// in a very long value) the rest goes byte by byte, ASCII kept, so that a
// value of noise costs no more than a few reads of its length.
QString decodeAsFarAsItGoes(const QByteArray& bytes, const QByteArray& charset)
{
    constexpr qsizetype kLongestSearched = 64 * 1024;
    QString out;
    qsizetype pos = 0;
    int failures = 0;
    while (pos < bytes.size()) {
        const QByteArray rest = bytes.mid(pos);
        if (const std::optional<QString> whole = DecodeText(rest, charset)) {
            out += *whole;
            break;
        }
        if (++failures > 8 || rest.size() > kLongestSearched) {
            for (const char c : rest) {
                out += static_cast<unsigned char>(c) < 0x80 ? QChar(char16_t(c)) : QChar(char16_t(0xFFFD));
            }
            break;
        }
        // The longest start that decodes: [0, good) does, [0, bad) does not.
        qsizetype good = 0;
        qsizetype bad = rest.size();
        while (bad - good > 1) {
            const qsizetype middle = (good + bad) / 2;
            if (DecodeText(rest.left(middle), charset)) {
                good = middle;
            } else {
                bad = middle;
            }
        }
        if (good > 0) {
            out += *DecodeText(rest.left(good), charset);
        }
        out += QChar(char16_t(0xFFFD));
        pos += good + 1;
    }
    return out;
}

// The text of bytes that name no charset (or one nobody knows): UTF-8 when
// they are, UTF-8 with damage (marked) when all but a byte or two are, since
// valid UTF-8 sequences are rare in single-byte text, and Windows-1251 else.
std::optional<QString> guessedText(const QByteArray& bytes, VCardProperty& property,
                                   const std::function<QByteArray()>& charsetOfFile)
{
    if (IsUtf8(bytes)) {
        return Utf8Text(bytes);
    }
    QString lossy = Utf8Text(bytes);
    qsizetype characters = 0;
    qsizetype undecodable = 0;
    countUtf8(lossy, characters, undecodable);
    if (characters >= 2 && characters >= 2 * undecodable) {
        property.undecodable = true;
        return lossy;
    }
    GuessedText guess = GuessText(bytes, charsetOfFile());
    if (guess.charset.isEmpty()) {
        return std::nullopt;
    }
    return std::move(guess.text);
}

// The text of a value's bytes (quoted-printable already undone). A CHARSET
// the bytes do not fit, or UTF-8 with a stray byte, still gives the text as
// far as it decodes, U+FFFD for each byte that does not, and marks the
// property: one bad byte must not cost the card.
std::optional<QString> decodeText(const QByteArray& bytes, VCardProperty& property,
                                  const std::function<QByteArray()>& charsetOfFile)
{
    const QStringList charset = property.param("CHARSET");
    std::optional<QString> text;
    if (!charset.isEmpty()) {
        const QByteArray name = charset.first().toLatin1();
        text = DecodeText(bytes, name);
        if (!text && DecodeText(QByteArray(), name)) {
            text = isUtf8Charset(charset.first()) ? Utf8Text(bytes) : decodeAsFarAsItGoes(bytes, name);
            property.undecodable = true;
        }
    }
    if (!text) {
        text = guessedText(bytes, property, charsetOfFile);
        if (!text) {
            return std::nullopt;
        }
    }
    // Line breaks as the fields keep them: a line feed alone.
    if (text->contains(QLatin1Char('\r'))) {
        text->replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text->replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return *text;
}

// The header's property name with its group: "item1.TEL" of "item1.TEL;TYPE=CELL".
QByteArrayView headerName(const QByteArray& line, qsizetype colon)
{
    QByteArrayView header(line);
    if (colon >= 0) {
        header.truncate(colon);
    }
    if (const qsizetype semicolon = header.indexOf(';'); semicolon >= 0) {
        header.truncate(semicolon);
    }
    return header.trimmed();
}

} // namespace

namespace {

QString number(qsizetype n)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(qlonglong(n));
}

} // namespace

QString TooDeepReason()
{
    return QStringLiteral("карточки вложены одна в другую глубже %1 уровней: эта карточка и все, что начаты "
                          "внутри неё, не прочитаны")
        .arg(kMaxCardDepth);
}

QString LineTooLongReason()
{
    return QStringLiteral("строка со всеми её продолжениями длиннее %1 МБ").arg(kMaxLineBytes / (1024 * 1024));
}

QString ValueTooLongReason(const QByteArray& name)
{
    return QStringLiteral("значение %1 длиннее %2 знаков").arg(QString::fromLatin1(name), number(kMaxValueLength));
}

QString TooManyPropertiesReason()
{
    return QStringLiteral("в карточке больше %1 свойств").arg(number(kMaxProperties));
}

QString TooManyParametersReason(const QByteArray& name)
{
    return QStringLiteral("у свойства %1 больше %2 параметров и их значений")
        .arg(QString::fromUtf8(name))
        .arg(kMaxParameters);
}

QString TooManyCategoriesReason()
{
    return QStringLiteral("больше %1 разных категорий (групп)").arg(kMaxCategories);
}

QList<VCard> ReadVCards(const QByteArray& input, const ReadProgress& progress)
{
    // A byte order mark begins a file, and a line too where files were
    // joined one after the other (cat a.vcf b.vcf): it is no part of a text.
    // Some writers end a line with CR CR LF: every CR before the LF goes.
    QList<QByteArray> lines = input.split('\n');
    for (QByteArray& line : lines) {
        if (line.startsWith("\xEF\xBB\xBF")) {
            line.remove(0, 3);
        }
        while (line.endsWith('\r')) {
            line.chop(1);
        }
    }

    // Cards stay in the order of their BEGIN lines; `open` holds the cards
    // begun and not ended, innermost last. A card that begins inside another
    // is a card of its own (an AGENT's, or one whose END the outer card
    // lacks), and the outer card goes on after the inner one's END.
    QList<VCard> cards;
    QList<qsizetype> open;
    // Cards begun past kMaxCardDepth and not ended yet: their lines are
    // passed over, only their BEGIN and END lines counted.
    qsizetype tooDeep = 0;
    qsizetype ended = 0;
    const auto current = [&cards, &open]() -> VCard& { return cards[open.last()]; };
    const auto fail = [&](int line, const QString& why) {
        VCard& card = current();
        if (card.error.isEmpty()) {
            card.error = why;
            card.errorLine = line;
        }
    };

    const qsizetype count = lines.size();
    qsizetype i = 0;
    // The encoding that the file's unmarked values read best in, found when
    // the first value needs it: it settles a value that reads in two.
    std::optional<QByteArray> fileCharset;
    const std::function<QByteArray()> charsetOfFile = [&]() {
        if (!fileCharset) {
            fileCharset = charsetOfUnmarkedValues(lines);
        }
        return *fileCharset;
    };
    while (i < count) {
        const int lineNumber = int(i) + 1;
        const QByteArray& first = lines.at(i);
        if (first.trimmed().isEmpty()) {
            ++i;
            continue;
        }
        // The logical line: folded continuations joined.
        QByteArray logical = first;
        qsizetype next = i + 1;
        bool tooLong = logical.size() > kMaxLineBytes;
        while (next < count && isFoldStart(lines.at(next))) {
            const QByteArray& fold = lines.at(next);
            tooLong = tooLong || logical.size() + fold.size() - 1 > kMaxLineBytes;
            if (!tooLong) {
                logical.append(fold.constData() + 1, fold.size() - 1);
            }
            ++next;
        }
        if (tooLong) {
            if (!open.isEmpty() && tooDeep == 0) {
                fail(lineNumber, LineTooLongReason());
            }
            i = next;
            continue;
        }
        if (logical.startsWith('#')) {
            i = next; // a comment line, as some writers put at the top of a file or a card
            continue;
        }
        const qsizetype colon = headerEnd(logical);
        if (colon < 0 || !isPropertyName(headerName(logical, colon))) {
            if (!open.isEmpty() && tooDeep == 0) {
                const QByteArrayView name = headerName(logical, -1);
                QList<VCardProperty>& properties = current().properties;
                if (colon < 0 && isPropertyName(name) &&
                    isKnownName(name.sliced(name.lastIndexOf('.') + 1).toByteArray().toUpper())) {
                    // A name with no value ("FN" alone): nothing to keep.
                } else if (!properties.isEmpty() && !properties.last().binary) {
                    // A line break the writer did not fold or escape: the
                    // value before goes on, on a line of its own.
                    VCardProperty& previous = properties.last();
                    const bool quotedPrintable = hasParamValue(previous, "ENCODING", "QUOTED-PRINTABLE");
                    const std::optional<QString> more =
                        decodeText(quotedPrintable ? decodeQuotedPrintable(logical) : logical, previous, charsetOfFile);
                    if (!more) {
                        fail(lineNumber, kNoEncodingFits);
                    } else if (previous.value.size() + more->size() + 2 > kMaxValueLength) {
                        fail(lineNumber, ValueTooLongReason(previous.name));
                        previous.value.clear();
                    } else {
                        previous.value += QLatin1String("\\n") + *more;
                    }
                }
            }
            i = next;
            continue;
        }
        const QByteArray header = logical.left(colon);
        if (header.count(';') + header.count(',') > kMaxParameters) {
            // Counted before they are split: each would cost far more than its bytes.
            if (!open.isEmpty() && tooDeep == 0) {
                fail(lineNumber, TooManyParametersReason(headerName(logical, colon).toByteArray()));
            }
            i = next;
            continue;
        }
        VCardProperty property;
        property.line = lineNumber;
        parseHeader(header, property);
        QByteArray raw = logical.mid(colon + 1);

        if (tooDeep > 0) {
            if ((property.name == "BEGIN" || property.name == "END") &&
                raw.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0) {
                tooDeep += property.name == "BEGIN" ? 1 : -1;
            }
            i = next;
            continue;
        }
        if (property.name == "BEGIN") {
            if (raw.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0 && open.size() >= kMaxCardDepth) {
                // Past the depth of any card a program writes: the card at the
                // last depth is unreadable, and so is everything begun inside it.
                fail(lineNumber, TooDeepReason());
                tooDeep = 1;
            } else if (raw.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0) {
                open << cards.size();
                cards << VCard();
                cards.last().line = lineNumber;
            } else if (!open.isEmpty()) {
                fail(lineNumber, QStringLiteral("вложенный блок BEGIN:%1").arg(QString::fromUtf8(raw.trimmed())));
            }
            i = next;
            continue;
        }
        if (open.isEmpty()) {
            i = next;
            continue; // text between cards
        }
        if (property.name == "END") {
            if (raw.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0) {
                open.removeLast();
                ++ended;
                if (progress && ended % kReadStep == 0 && !progress(ended)) {
                    return cards;
                }
            }
            i = next;
            continue;
        }

        const bool quotedPrintable = hasParamValue(property, "ENCODING", "QUOTED-PRINTABLE");
        const bool base64 = hasParamValue(property, "ENCODING", "B") || hasParamValue(property, "ENCODING", "BASE64");
        if (quotedPrintable && headerEnd(first) >= 0) {
            // Soft line breaks: a '=' at the end joins the next line as it is.
            raw = first.mid(headerEnd(first) + 1);
            next = i + 1;
            while (next < count) {
                const QByteArray& more = lines.at(next);
                if (raw.endsWith('=')) {
                    raw.chop(1);
                    raw += more;
                } else if (isFoldStart(more)) {
                    raw.append(more.constData() + 1, more.size() - 1);
                } else {
                    break;
                }
                ++next;
                if (raw.size() > kMaxLineBytes) {
                    // The rest of the value is passed over as one would read it.
                    while (next < count && (lines.at(next - 1).endsWith('=') || isFoldStart(lines.at(next)))) {
                        ++next;
                    }
                    break;
                }
            }
        } else if (!base64) {
            // "ADR:;;ул. Ленина\" and the address goes on on the next line:
            // the backslash stood for the line break.
            // Past kMaxLineBytes the lines that go on are passed over, not kept.
            bool openEscape = endsInOpenEscape(raw);
            while (openEscape && next < count && !lines.at(next).trimmed().isEmpty()) {
                qsizetype after = next + 1;
                QByteArray more = lines.at(next);
                while (after < count && isFoldStart(lines.at(after))) {
                    more += lines.at(after).mid(1);
                    ++after;
                }
                const qsizetype moreColon = headerEnd(more);
                if (more.startsWith('#') || (moreColon >= 0 && isPropertyName(headerName(more, moreColon)))) {
                    break; // a line of its own
                }
                openEscape = endsInOpenEscape(more);
                if (raw.size() <= kMaxLineBytes) {
                    raw.chop(1);
                    raw += "\\n" + more;
                }
                next = after;
            }
        }
        if (raw.size() > kMaxLineBytes) {
            fail(lineNumber, LineTooLongReason());
            i = next;
            continue;
        }
        if (base64 && current().version == "2.1") {
            // 2.1 lets the data run on unindented lines up to an empty one.
            while (next < count && !lines.at(next).trimmed().isEmpty() && headerEnd(lines.at(next)) < 0) {
                ++next;
            }
        }
        i = next;

        if (property.name == "VERSION") {
            current().version = raw.trimmed();
            continue;
        }
        const bool mediaData =
            (property.name == "PHOTO" || property.name == "LOGO" || property.name == "SOUND" || property.name == "KEY");
        if (current().properties.size() >= kMaxProperties) {
            fail(lineNumber, TooManyPropertiesReason());
            continue;
        }
        if (base64 || hasParamValue(property, "VALUE", "BINARY") || mediaData) {
            property.binary = true;
            current().properties << std::move(property);
            continue;
        }
        std::optional<QString> text =
            decodeText(quotedPrintable ? decodeQuotedPrintable(raw) : raw, property, charsetOfFile);
        if (!text) {
            fail(lineNumber, kNoEncodingFits);
            continue;
        }
        if (text->size() > kMaxValueLength) {
            fail(lineNumber, ValueTooLongReason(property.name));
            continue;
        }
        property.value = std::move(*text);
        current().properties << std::move(property);
    }
    for (const qsizetype unended : open) {
        VCard& card = cards[unended];
        if (card.error.isEmpty()) {
            card.error = QStringLiteral("карточка не закончена строкой END:VCARD");
            card.errorLine = card.line;
        }
    }
    return cards;
}

bool HoldsVCards(const QByteArray& bytes)
{
    const QByteArrayView all(bytes);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0) {
            end = all.size();
        }
        QByteArrayView line = all.sliced(start, end - start).trimmed();
        if (line.startsWith("\xEF\xBB\xBF")) {
            line = line.sliced(3);
        }
        if (line.size() == 11 && qstrnicmp(line.data(), line.size(), "BEGIN:VCARD", 11) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

QString UnescapeText(QStringView text)
{
    if (!text.contains(QLatin1Char('\\'))) {
        return text.toString();
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar e = text.at(i + 1);
            if (e == QLatin1Char('n') || e == QLatin1Char('N')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (e == QLatin1Char('\\') || e == QLatin1Char(',') || e == QLatin1Char(';') || e == QLatin1Char(':') ||
                e == QLatin1Char('"') || e == QLatin1Char('\'')) {
                out += e;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString UnescapeText(const QString& text)
{
    // The explicit QStringView picks the other overload; passing `text` itself would call this
    // function again without end.
    return text.contains(QLatin1Char('\\')) ? UnescapeText(QStringView(text)) : text;
}

namespace {

QString escaped(const QString& text, bool keepCarriageReturns)
{
    // Most texts need no escape, and this first pass lets them be returned without building a new
    // string.
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == ',' || u == ';' || u == '\n' || u == '\r') {
            plain = false;
            break;
        }
    }
    if (plain) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case ',':
            out += QLatin1String("\\,");
            break;
        case ';':
            out += QLatin1String("\\;");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            // "a\r\nb" becomes `a\nb`, or `a\r\nb` when carriage returns are kept. UnescapeText
            // does not undo `\r`: it leaves those two characters as they are.
            if (keepCarriageReturns) {
                out += QLatin1String("\\r");
            }
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString EscapeText(const QString& text)
{
    return escaped(text, false);
}

QString EscapeTextKeepingCarriageReturns(const QString& text)
{
    return escaped(text, true);
}

QStringList SplitValue(QStringView value, QChar separator)
{
    // The split runs on the escaped text, since after unescaping a separator and an escaped one
    // look the same: `a\;b;c` gives "a;b" and "c". An empty value gives one empty part, and empty
    // parts in between keep their places.
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\')) {
            // Steps over the escaped character, whatever it is. In `a\\;b` the second backslash is
            // used up here, so the ';' does separate.
            ++i;
        } else if (c == separator) {
            parts << UnescapeText(value.mid(start, i - start));
            start = i + 1;
        }
    }
    parts << UnescapeText(value.mid(start));
    return parts;
}

namespace {

// Unquoted, each of these would end the parameter value early when the line is read back.
bool needsQuotes(const QString& value)
{
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char(':')) || value.contains(QLatin1Char(','));
}

// Folds the line that starts at `start` of `out` in place and ends it.
void foldFrom(qsizetype start, QByteArray& out)
{
    constexpr qsizetype kFirst = 75;
    // With its space a continuation line is 75 bytes again. 200 bytes of ASCII are cut into 75, 74
    // and 51.
    constexpr qsizetype kNext = 74; // after the leading space
    if (out.size() - start <= kFirst) {
        out.append("\r\n");
        return;
    }
    // A copy, because `out` is cut back to `start` and the pieces are appended to it again.
    const QByteArray line = out.mid(start);
    out.truncate(start);
    qsizetype pos = 0;
    qsizetype room = kFirst;
    while (line.size() - pos > room) {
        // `cut` is the first byte of the next piece. If a two-byte letter lies at 74 and 75, byte
        // 75 is a continuation, so the cut moves to 74. The pos + 1 limit keeps at least one byte
        // per piece, so the loop ends even on malformed bytes.
        qsizetype cut = pos + room;
        // Never inside a UTF-8 sequence: back off over continuation bytes.
        while (cut > pos + 1 && (static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80) {
            --cut;
        }
        out.append(line.constData() + pos, cut - pos);
        out.append("\r\n ");
        pos = cut;
        room = kNext;
    }
    out.append(line.constData() + pos, line.size() - pos);
    out.append("\r\n");
}

} // namespace

void WriteVCard(const QList<VCardProperty>& properties, QByteArray& out)
{
    // Appends to `out`, so several cards can be written one after another. BEGIN, VERSION and END
    // are written here and do not belong in `properties`.
    out.append("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    for (const VCardProperty& property : properties) {
        // Folding counts from the start of the line, name and parameters included, so the place is
        // noted before anything is added.
        const qsizetype start = out.size();
        if (!property.group.isEmpty()) {
            out.append(property.group).append('.');
        }
        out.append(property.name);
        for (const VCardParam& param : property.params) {
            out.append(';').append(param.name).append('=');
            for (qsizetype v = 0; v < param.values.size(); ++v) {
                const QString& value = param.values.at(v);
                if (v > 0) {
                    out.append(',');
                }
                if (needsQuotes(value)) {
                    out.append('"').append(value.toUtf8()).append('"');
                } else {
                    out.append(value.toUtf8());
                }
            }
        }
        // The value goes out as it is: an unescaped line feed in it would break the line in two.
        out.append(':').append(property.value.toUtf8());
        foldFrom(start, out);
    }
    out.append("END:VCARD\r\n");
}
