#include "VCard.h"

#include "TextDecoding.h"

#include <algorithm>

namespace {

bool isFoldStart(const QByteArray& line)
{
    return !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t');
}

// Position of the first ':' outside double quotes, or -1.
qsizetype headerEnd(const QByteArray& line)
{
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
        const bool upper = param.name == "TYPE" || param.name == "ENCODING" || param.name == "VALUE";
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

QStringList VCardProperty::param(const char* name) const
{
    QStringList values;
    for (const VCardParam& p : params) {
        if (p.name == name) {
            values << p.values;
        }
    }
    return values;
}

bool VCardProperty::hasType(const char* type) const
{
    for (const VCardParam& p : params) {
        if (p.name == "TYPE" && p.values.contains(QLatin1String(type))) {
            return true;
        }
    }
    return false;
}

QList<VCard> ReadVCards(const QByteArray& input, const ReadProgress& progress)
{
    // A byte order mark begins a file, and a line too where files were
    // joined one after the other (cat a.vcf b.vcf): it is no part of a text.
    QList<QByteArray> lines = input.split('\n');
    for (QByteArray& line : lines) {
        if (line.startsWith("\xEF\xBB\xBF")) {
            line.remove(0, 3);
        }
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }

    QList<VCard> cards;
    VCard card;
    bool inCard = false;
    const auto fail = [&card](int line, const QString& why) {
        if (card.error.isEmpty()) {
            card.error = why;
            card.errorLine = line;
        }
    };

    const qsizetype count = lines.size();
    qsizetype i = 0;
    std::optional<QByteArray> fileCharset; // found when the first value needs it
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
        while (next < count && isFoldStart(lines.at(next))) {
            logical += lines.at(next).mid(1);
            ++next;
        }
        const qsizetype colon = headerEnd(logical);
        if (colon < 0) {
            if (inCard) {
                fail(lineNumber, QStringLiteral("строка не является свойством карточки (нет двоеточия)"));
            }
            i = next;
            continue;
        }
        VCardProperty property;
        property.line = lineNumber;
        parseHeader(logical.left(colon), property);
        QByteArray raw = logical.mid(colon + 1);

        if (property.name == "BEGIN") {
            if (raw.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0) {
                if (inCard) {
                    fail(lineNumber, QStringLiteral("карточка не закончена строкой END:VCARD"));
                    cards << card;
                }
                card = VCard();
                card.line = lineNumber;
                inCard = true;
            } else if (inCard) {
                fail(lineNumber, QStringLiteral("вложенный блок BEGIN:%1").arg(QString::fromUtf8(raw.trimmed())));
            }
            i = next;
            continue;
        }
        if (!inCard) {
            i = next;
            continue; // text between cards
        }
        if (property.name == "END") {
            cards << card;
            card = VCard();
            inCard = false;
            i = next;
            if (progress && cards.size() % kReadStep == 0 && !progress(cards.size())) {
                return cards;
            }
            continue;
        }

        const bool quotedPrintable = hasParamValue(property, "ENCODING", "QUOTED-PRINTABLE");
        const bool base64 = hasParamValue(property, "ENCODING", "B") || hasParamValue(property, "ENCODING", "BASE64");
        if (quotedPrintable && headerEnd(first) >= 0) {
            // Soft line breaks: a '=' at the end joins the next line as it is.
            raw = first.mid(headerEnd(first) + 1);
            next = i + 1;
            while (next < count) {
                if (raw.endsWith('=')) {
                    raw.chop(1);
                    raw += lines.at(next);
                } else if (isFoldStart(lines.at(next))) {
                    raw += lines.at(next).mid(1);
                } else {
                    break;
                }
                ++next;
            }
        }
        if (base64 && card.version == "2.1") {
            // 2.1 lets the data run on unindented lines up to an empty one.
            while (next < count && !lines.at(next).trimmed().isEmpty() && headerEnd(lines.at(next)) < 0) {
                ++next;
            }
        }
        i = next;

        if (property.name == "VERSION") {
            card.version = raw.trimmed();
            continue;
        }
        const bool mediaData =
            (property.name == "PHOTO" || property.name == "LOGO" || property.name == "SOUND" || property.name == "KEY");
        if (base64 || hasParamValue(property, "VALUE", "BINARY") || mediaData) {
            property.binary = true;
            card.properties << property;
            continue;
        }
        const QByteArray decoded = quotedPrintable ? decodeQuotedPrintable(raw) : raw;
        const QStringList charset = property.param("CHARSET");
        std::optional<QString> text;
        if (!charset.isEmpty()) {
            text = DecodeText(decoded, charset.first().toLatin1());
            if (!text) {
                fail(lineNumber, QStringLiteral("текст не читается в кодировке %1").arg(charset.first()));
                continue;
            }
        } else if (IsUtf8(decoded)) {
            text = Utf8Text(decoded);
        } else {
            if (!fileCharset) {
                fileCharset = charsetOfUnmarkedValues(lines);
            }
            GuessedText guess = GuessText(decoded, *fileCharset);
            if (guess.charset.isEmpty()) {
                fail(lineNumber, QStringLiteral("кодировка текста не указана и не распознана: он не читается ни как "
                                                "UTF-8, ни как Windows-1251, KOI8-R, Windows-1252, Windows-1250 "
                                                "или Shift_JIS"));
                continue;
            }
            text = std::move(guess.text);
        }
        // Line breaks as the fields keep them: a line feed alone.
        if (text->contains(QLatin1Char('\r'))) {
            text->replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text->replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        property.value = *text;
        card.properties << property;
    }
    if (inCard) {
        fail(card.line, QStringLiteral("карточка не закончена строкой END:VCARD"));
        cards << card;
    }
    return cards;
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
            if (e == QLatin1Char('\\') || e == QLatin1Char(',') || e == QLatin1Char(';') || e == QLatin1Char(':')) {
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
    return text.contains(QLatin1Char('\\')) ? UnescapeText(QStringView(text)) : text;
}

namespace {

QString escaped(const QString& text, bool keepCarriageReturns)
{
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
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\')) {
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

bool needsQuotes(const QString& value)
{
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char(':')) || value.contains(QLatin1Char(','));
}

// Folds the line that starts at `start` of `out` in place and ends it.
void foldFrom(qsizetype start, QByteArray& out)
{
    constexpr qsizetype kFirst = 75;
    constexpr qsizetype kNext = 74; // after the leading space
    if (out.size() - start <= kFirst) {
        out.append("\r\n");
        return;
    }
    const QByteArray line = out.mid(start);
    out.truncate(start);
    qsizetype pos = 0;
    qsizetype room = kFirst;
    while (line.size() - pos > room) {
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
    out.append("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    for (const VCardProperty& property : properties) {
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
        out.append(':').append(property.value.toUtf8());
        foldFrom(start, out);
    }
    out.append("END:VCARD\r\n");
}
