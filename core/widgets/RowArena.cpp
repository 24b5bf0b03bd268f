#include "RowArena.h"

#include "ShownText.h"
#include "SqliteStatement.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cstring>

// A row's block, in units of UTF-16:
//   [number of sub-items n] [value]  [entry 0] [entry 1] ... [entry n]
// where entry 0 is the row itself and entry k its sub-item k:
//   [bold] [key] [text] [tag]
// (the row's bold is also in its record, where it is read).
// A text is its length (one unit below 0x8000, else two, the first with the
// high bit set) followed by its characters; an empty text and a null one are
// the same. A text of more than kLongText characters is kept aside as the
// string it came as, shared with the rows made of it: the unit kLongTextMark
// and two units of its index into m_longTexts. A key may also be one made
// when read (kRowIdKeyMark, kPositionKeyMark), followed by one unit: the
// index of its prefix in m_keyPrefixes. An entry's text may be one made when
// read: a moment's from the row's value (kMomentTextMark) or one kept as its
// UTF-8 bytes (kUtf8LineMark). A tag or value is one unit of kind followed by what that kind
// needs: a text, or four units of a 64-bit number.

namespace {

constexpr qsizetype kChunkUnits = 32 * 1024; // 64 KB
constexpr qsizetype kOwnChunkUnits = kChunkUnits / 4;
constexpr size_t kSpareChunks = 8;
constexpr qsizetype kLongText = 4096;
constexpr char16_t kLongTextMark = 0xFFFF; // never the first unit of a length up to kLongText
// A key made when read, followed by the index of its prefix: the prefix and
// the row's ID, or the prefix and the row's position in its list.
constexpr char16_t kRowIdKeyMark = 0xFFFE;
constexpr char16_t kPositionKeyMark = 0xFFFD;
// A text made when read from the row's value, followed by one unit: the
// index of its writer in RowArena::m_momentTexts.
constexpr char16_t kMomentTextMark = 0xFFFC;
// A text kept as the UTF-8 bytes it came as and decoded when read, shown on
// one line: followed by its length in bytes and the bytes, two to a unit.
constexpr char16_t kUtf8LineMark = 0xFFFB;

enum Kind : char16_t {
    kInvalid,
    kNullString,
    kString,
    kInt,
    kLongLong,
    kDate,
    kUtcDateTime, // a QDateTime in UTC, by milliseconds since the epoch
    kOther,       // an index into RowArena::m_others
    kSameAsText,  // a string equal to the entry's text, as a task's whole text beside its line
};

qsizetype lengthUnits(qsizetype length)
{
    return length < 0x8000 ? 1 : 2;
}

qsizetype textUnits(QStringView text)
{
    return lengthUnits(text.size()) + text.size();
}

void putLength(char16_t*& out, qsizetype length)
{
    if (length < 0x8000) {
        *out++ = char16_t(length);
    } else {
        *out++ = char16_t(0x8000 | (length >> 16));
        *out++ = char16_t(length & 0xFFFF);
    }
}

void putText(char16_t*& out, QStringView text)
{
    putLength(out, text.size());
    if (!text.isEmpty()) {
        std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    }
    out += text.size();
}

void putNumber(char16_t*& out, qint64 number)
{
    std::memcpy(out, &number, sizeof number);
    out += 4;
}

qsizetype readLength(const char16_t*& in)
{
    qsizetype length = *in++;
    if (length & 0x8000) {
        length = ((length & 0x7FFF) << 16) | *in++;
    }
    return length;
}

// A text packed in the block itself (every tag's text, which is kept aside
// as a whole variant when long).
QStringView readInlineText(const char16_t*& in)
{
    const qsizetype length = readLength(in);
    const QStringView text(in, length);
    in += length;
    return text;
}

void skipText(const char16_t*& in)
{
    if (*in == kLongTextMark) {
        in += 3;
    } else if (*in == kMomentTextMark) {
        in += 2;
    } else if (*in == kUtf8LineMark) {
        ++in;
        in += (readLength(in) + 1) / 2;
    } else if (*in == kRowIdKeyMark || *in == kPositionKeyMark) {
        in += 2;
    } else {
        in += readLength(in);
    }
}

quint32 readIndex(const char16_t* in)
{
    return quint32(in[0]) | (quint32(in[1]) << 16);
}

void putIndex(char16_t*& out, quint32 index)
{
    *out++ = char16_t(index & 0xFFFF);
    *out++ = char16_t(index >> 16);
}

// Takes a free slot of `table` for `value`, or a new one.
template <typename T> quint32 keepAside(std::vector<T>& table, std::vector<quint32>& free, const T& value)
{
    if (free.empty()) {
        table.push_back(value);
        return quint32(table.size() - 1);
    }
    const quint32 index = free.back();
    free.pop_back();
    table[index] = value;
    return index;
}

qint64 readNumber(const char16_t*& in)
{
    qint64 number = 0;
    std::memcpy(&number, in, sizeof number);
    in += 4;
    return number;
}

// True when an entry's tag is the text it shows: packed once.
bool tagIsText(const QVariant& tag, const QString& text)
{
    if (tag.typeId() != QMetaType::QString || text.isEmpty()) {
        return false;
    }
    const QString& s = *static_cast<const QString*>(tag.constData());
    return s.size() == text.size() && (s.constData() == text.constData() || s == text);
}

void skipVariant(const char16_t*& in)
{
    switch (*in++) {
    case kString:
        skipText(in);
        break;
    case kInt:
    case kLongLong:
    case kDate:
    case kUtcDateTime:
        in += 4;
        break;
    case kOther:
        in += 2;
        break;
    default:
        break;
    }
}

QString toQString(QStringView text)
{
    return text.isEmpty() ? QString() : text.toString();
}

const QString& stringOf(const QVariant& value)
{
    return *static_cast<const QString*>(value.constData());
}

bool isUtcMoment(const QVariant& value)
{
    if (value.typeId() != QMetaType::QDateTime) {
        return false;
    }
    const QDateTime moment = value.toDateTime();
    return moment.isValid() && moment.timeSpec() == Qt::UTC;
}

// The start of entry `column` (0 the row, n sub-item n), or null when the row has no such entry.
const char16_t* entryOf(const RowArena::Row& row, int column)
{
    const char16_t* in = row.packed;
    if (!in || column < 0) {
        return nullptr;
    }
    const qsizetype cells = readLength(in);
    if (column > cells) {
        return nullptr;
    }
    skipVariant(in);
    for (int k = 0; k < column; ++k) {
        ++in;
        skipText(in);
        skipText(in);
        skipVariant(in);
    }
    return in;
}

bool sameRows(const ListRow& a, const ListRow& b)
{
    if (a.key != b.key || a.id != b.id || a.text != b.text || a.icon != b.icon || a.bold != b.bold || a.tag != b.tag ||
        a.value != b.value || a.cells.size() != b.cells.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.cells.size(); ++i) {
        const ListCell& x = a.cells.at(i);
        const ListCell& y = b.cells.at(i);
        if (x.key != y.key || x.text != y.text || x.bold != y.bold || x.tag != y.tag) {
            return false;
        }
    }
    return true;
}

} // namespace

qsizetype RowArena::keyUnitsOf(const Key& key)
{
    return key.m_from == Key::kText ? textUnits(key.m_text) : 2;
}

void RowArena::putKey(char16_t*& out, const Key& key)
{
    if (key.m_from == Key::kText) {
        putText(out, key.m_text);
        return;
    }
    const int index = key.m_knownBy == this ? key.m_prefixIndex : known(key).m_prefixIndex;
    *out++ = key.m_from == Key::kFromRowId ? kRowIdKeyMark : kPositionKeyMark;
    *out++ = char16_t(index);
}

RowArena::Key RowArena::known(Key key)
{
    if (key.m_from == Key::kText) {
        return key;
    }
    // A list has a prefix or two, the same for all its rows.
    auto found = std::find(m_keyPrefixes.begin(), m_keyPrefixes.end(), key.m_prefix);
    if (found == m_keyPrefixes.end()) {
        if (m_keyPrefixes.size() > 0xFFFF) {
            qFatal("RowArena: more key prefixes than a unit can number");
        }
        m_keyPrefixes.emplace_back(key.m_prefix);
        found = m_keyPrefixes.end() - 1;
    }
    key.m_knownBy = this;
    key.m_prefixIndex = int(found - m_keyPrefixes.begin());
    return key;
}

QString RowArena::readKey(const char16_t*& in, const Row& row, int position) const
{
    if (*in != kRowIdKeyMark && *in != kPositionKeyMark) {
        return readString(in);
    }
    const qint64 number = *in == kRowIdKeyMark ? row.id : position;
    const QString& prefix = m_keyPrefixes[in[1]];
    in += 2;
    char16_t digits[24];
    const qsizetype size = PutKeyText(digits, QLatin1String(), number);
    QString key(prefix.size() + size, Qt::Uninitialized);
    auto* const out = reinterpret_cast<char16_t*>(key.data());
    std::memcpy(out, prefix.utf16(), size_t(prefix.size()) * sizeof(char16_t));
    std::memcpy(out + prefix.size(), digits, size_t(size) * sizeof(char16_t));
    return key;
}

qsizetype PutKeyText(char16_t* out, QLatin1String prefix, qint64 n)
{
    char16_t digits[20];
    int count = 0;
    quint64 rest = n < 0 ? 0 - quint64(n) : quint64(n);
    do {
        digits[count++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    char16_t* at = out;
    for (const char c : prefix) {
        *at++ = char16_t(uchar(c));
    }
    if (n < 0) {
        *at++ = u'-';
    }
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at - out;
}

qsizetype RowArena::tagUnits(const QVariant& tag, const QString& text) const
{
    return tagIsText(tag, text) ? 1 : variantUnits(tag);
}

qsizetype RowArena::variantUnits(const QVariant& value) const
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 1;
    case QMetaType::QString:
        if (stringOf(value).size() > kLongText) {
            return 3; // kept aside whole, as kOther
        }
        return stringOf(value).isNull() ? 1 : 1 + textUnits(stringOf(value));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::QDate:
        return 5;
    default:
        return isUtcMoment(value) ? 5 : 3;
    }
}

void RowArena::putVariant(char16_t*& out, const QVariant& value, bool& hasOthers)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        *out++ = kInvalid;
        return;
    case QMetaType::QString:
        if (stringOf(value).size() > kLongText) {
            break; // kept aside whole
        }
        if (stringOf(value).isNull()) {
            *out++ = kNullString;
        } else {
            *out++ = kString;
            putText(out, stringOf(value));
        }
        return;
    case QMetaType::Int:
        *out++ = kInt;
        putNumber(out, value.toInt());
        return;
    case QMetaType::LongLong:
        *out++ = kLongLong;
        putNumber(out, value.toLongLong());
        return;
    case QMetaType::QDate:
        *out++ = kDate;
        putNumber(out, value.toDate().toJulianDay());
        return;
    default:
        break;
    }
    if (isUtcMoment(value)) {
        *out++ = kUtcDateTime;
        putNumber(out, value.toDateTime().toMSecsSinceEpoch());
        return;
    }
    *out++ = kOther;
    putIndex(out, keepAside(m_others, m_freeOthers, value));
    hasOthers = true;
}

qsizetype RowArena::textUnitsOf(const QString& text) const
{
    return text.size() > kLongText ? 3 : textUnits(text);
}

void RowArena::putTextOf(char16_t*& out, const QString& text, bool& hasOthers)
{
    if (text.size() > kLongText) {
        *out++ = kLongTextMark;
        putIndex(out, keepAside(m_longTexts, m_freeLongTexts, text));
        hasOthers = true;
    } else {
        putText(out, text);
    }
}

QStringView RowArena::readView(const char16_t*& in) const
{
    if (*in == kLongTextMark) {
        const QString& text = m_longTexts[readIndex(in + 1)];
        in += 3;
        return text;
    }
    return readInlineText(in);
}

QByteArrayView RowArena::readKeptBytes(const char16_t*& in)
{
    ++in; // the mark
    const qsizetype bytes = readLength(in);
    const QByteArrayView text(reinterpret_cast<const char*>(in), bytes);
    in += (bytes + 1) / 2;
    return text;
}

QString RowArena::keptText(QByteArrayView bytes, bool line)
{
    const QString text = TextFromUtf8(bytes);
    return line ? OneLineText(text) : text;
}

QStringView RowArena::readText(const char16_t*& in, const Row& row) const
{
    if (*in == kUtf8LineMark) {
        QString& text = m_madeKept[m_nextMadeKept];
        m_nextMadeKept = (m_nextMadeKept + 1) % kMadeTexts;
        text = keptText(readKeptBytes(in), true);
        return text;
    }
    if (*in != kMomentTextMark) {
        return readView(in);
    }
    const MomentText write = m_momentTexts[in[1]];
    in += 2;
    const char16_t* value = row.packed;
    readLength(value);
    if (*value != kUtcDateTime) {
        return {};
    }
    ++value;
    char16_t* const out = m_made[m_nextMade];
    m_nextMade = (m_nextMade + 1) % kMadeTexts;
    return QStringView(out, write(out, readNumber(value)));
}

QString RowArena::readTextString(const char16_t*& in, const Row& row) const
{
    if (*in == kUtf8LineMark) {
        return keptText(readKeptBytes(in), true); // never empty
    }
    if (*in != kMomentTextMark) {
        return readString(in);
    }
    return toQString(readText(in, row));
}

QString RowArena::readString(const char16_t*& in) const
{
    if (*in == kLongTextMark) {
        const QString& text = m_longTexts[readIndex(in + 1)];
        in += 3;
        return text; // shared, not copied
    }
    return toQString(readInlineText(in));
}

void RowArena::putTag(char16_t*& out, const QVariant& tag, const QString& text, bool& hasOthers)
{
    if (tagIsText(tag, text)) {
        *out++ = kSameAsText;
    } else {
        putVariant(out, tag, hasOthers);
    }
}

QVariant RowArena::readTag(const char16_t*& in, const char16_t* textAt, const Row& row) const
{
    if (*in == kSameAsText) {
        ++in;
        if (*textAt == kUtf8LineMark) {
            return QVariant(keptText(readKeptBytes(textAt), false)); // the whole text, not its line
        }
        return QVariant(readTextString(textAt, row));
    }
    return readVariant(in);
}

QVariant RowArena::readVariant(const char16_t*& in) const
{
    switch (*in++) {
    case kNullString:
        return QVariant(QString());
    case kString: {
        const QStringView text = readInlineText(in);
        return QVariant(text.isEmpty() ? QStringLiteral("") : text.toString()); // empty, not null
    }
    case kInt:
        return QVariant(int(readNumber(in)));
    case kLongLong:
        return QVariant(qlonglong(readNumber(in)));
    case kDate:
        return QVariant(QDate::fromJulianDay(readNumber(in)));
    case kUtcDateTime:
        return QVariant(QDateTime::fromMSecsSinceEpoch(readNumber(in), Qt::UTC));
    case kOther: {
        const quint32 index = readIndex(in);
        in += 2;
        return m_others.at(index);
    }
    default:
        return {};
    }
}

qint32 RowArena::newChunk(qsizetype capacity)
{
    qint32 slot = 0;
    if (m_emptySlots.empty()) {
        slot = qint32(m_chunks.size());
        m_chunks.emplace_back();
    } else {
        slot = m_emptySlots.back();
        m_emptySlots.pop_back();
    }
    Chunk& c = m_chunks[size_t(slot)];
    c.units.reset(new char16_t[size_t(capacity)]);
    c.capacity = capacity;
    c.used = 0;
    c.live = 0;
    return slot;
}

void RowArena::dropChunk(qint32 chunk)
{
    Chunk& c = m_chunks[size_t(chunk)];
    c.units.reset();
    c.capacity = 0;
    c.used = 0;
    c.live = 0;
    m_emptySlots.push_back(chunk);
}

qint32 RowArena::standardChunkWithRoom(qsizetype units)
{
    if (m_current < 0 || m_chunks[size_t(m_current)].capacity - m_chunks[size_t(m_current)].used < units) {
        if (m_freeChunks.empty()) {
            m_current = newChunk(kChunkUnits);
        } else {
            m_current = m_freeChunks.back();
            m_freeChunks.pop_back();
        }
    }
    return m_current;
}

char16_t* RowArena::reserve(qsizetype units, qint32& chunk)
{
    abandonRow();
    // A long text: a chunk of its own, given back whole with its row.
    chunk = units > kOwnChunkUnits ? newChunk(units) : standardChunkWithRoom(units);
    Chunk& c = m_chunks[size_t(chunk)];
    char16_t* start = c.units.get() + c.used;
    c.used += units;
    ++c.live;
    return start;
}

RowArena::Row RowArena::pack(const ListRow& row)
{
    qsizetype units = lengthUnits(row.cells.size()) + variantUnits(row.value) + 1 + textUnitsOf(row.key) +
                      textUnitsOf(row.text) + tagUnits(row.tag, row.text);
    for (const ListCell& cell : row.cells) {
        units += 1 + textUnitsOf(cell.key) + textUnitsOf(cell.text) + tagUnits(cell.tag, cell.text);
    }
    Row packed;
    packed.id = row.id;
    packed.icon = row.icon;
    packed.bold = row.bold;
    packed.size = quint32(units);
    char16_t* out = reserve(units, packed.chunk);
    packed.packed = out;
    putLength(out, row.cells.size());
    putVariant(out, row.value, packed.hasOthers);
    *out++ = row.bold ? 1 : 0;
    putTextOf(out, row.key, packed.hasOthers);
    putTextOf(out, row.text, packed.hasOthers);
    putTag(out, row.tag, row.text, packed.hasOthers);
    for (const ListCell& cell : row.cells) {
        *out++ = cell.bold ? 1 : 0;
        putTextOf(out, cell.key, packed.hasOthers);
        putTextOf(out, cell.text, packed.hasOthers);
        putTag(out, cell.tag, cell.text, packed.hasOthers);
    }
    if (out != packed.packed + units) {
        qFatal("RowArena::pack: the row took %lld units, not the %lld counted", qlonglong(out - packed.packed),
               qlonglong(units));
    }
    return packed;
}

void RowArena::moveRow(qsizetype units)
{
    // Into the current chunk when it has the room, else a fresh one, or a
    // chunk of its own for a long row, which then grows by doubling. What
    // is written of the row so far goes along.
    const qint32 from = m_rowChunk;
    const bool fromOwn = m_rowOwnChunk;
    m_rowOwnChunk = units > kOwnChunkUnits;
    m_rowChunk = m_rowOwnChunk ? newChunk(std::max(units, 2 * m_rowRoom)) : standardChunkWithRoom(units);
    Chunk& c = m_chunks[size_t(m_rowChunk)];
    char16_t* const at = c.units.get() + c.used;
    if (m_rowUsed > 0) {
        std::memcpy(at, m_rowAt, size_t(m_rowUsed) * sizeof(char16_t));
    }
    if (fromOwn) {
        dropChunk(from); // it held nothing but this row
    }
    m_rowAt = at;
    m_rowRoom = c.capacity - c.used;
}

void RowArena::abandonRow()
{
    if (m_rowOwnChunk) {
        dropChunk(m_rowChunk);
    }
    m_rowAt = nullptr;
    m_rowRoom = 0;
    m_rowChunk = -1;
    m_rowOwnChunk = false;
    m_rowUsed = 0;
}

void RowArena::startRow(qsizetype cells)
{
    abandonRow(); // a row started and never finished
    if (m_current >= 0) {
        // After the rows of the current chunk, unless it outgrows the room left there.
        Chunk& c = m_chunks[size_t(m_current)];
        m_rowChunk = m_current;
        m_rowAt = c.units.get() + c.used;
        m_rowRoom = c.capacity - c.used;
    }
    m_rowHasOthers = false;
    m_firstEntry = -1;
    m_entryLongText = -1;
    char16_t* out = room(2);
    char16_t* const start = out;
    putLength(out, cells);
    m_rowUsed += out - start;
}

void RowArena::putValue(const QVariant& value)
{
    char16_t* out = room(variantUnits(value));
    char16_t* const start = out;
    putVariant(out, value, m_rowHasOthers);
    m_rowUsed += out - start;
}

void RowArena::putUtcMoment(qint64 msecsSinceEpoch)
{
    char16_t* out = room(5);
    *out++ = kUtcDateTime;
    putNumber(out, msecsSinceEpoch);
    m_rowUsed += 5;
}

void RowArena::putEntry(bool bold, const Key& key, QStringView text)
{
    if (text.size() > kLongText) {
        putEntry(bold, key, text.toString());
        return;
    }
    if (m_firstEntry < 0) {
        m_firstEntry = m_rowUsed;
    }
    char16_t* out = room(1 + keyUnitsOf(key) + textUnits(text));
    char16_t* const start = out;
    *out++ = bold ? 1 : 0;
    putKey(out, key);
    m_entryTextSize = text.size();
    m_entryText = m_rowUsed + (out - start) + lengthUnits(text.size());
    m_entryLongText = -1;
    putText(out, text);
    m_rowUsed += out - start;
}

void RowArena::putEntryMomentText(bool bold, const Key& key, MomentText moment)
{
    if (m_firstEntry < 0) {
        m_firstEntry = m_rowUsed;
    }
    auto known = std::find(m_momentTexts.begin(), m_momentTexts.end(), moment);
    if (known == m_momentTexts.end()) {
        m_momentTexts.push_back(moment);
        known = m_momentTexts.end() - 1;
    }
    char16_t* out = room(1 + keyUnitsOf(key) + 2);
    char16_t* const start = out;
    *out++ = bold ? 1 : 0;
    putKey(out, key);
    m_entryText = m_rowUsed + (out - start);
    m_entryTextSize = 0; // a tag is never the same as a made text
    m_entryLongText = -1;
    *out++ = kMomentTextMark;
    *out++ = char16_t(known - m_momentTexts.begin());
    m_rowUsed += out - start;
}

void RowArena::putEntry(bool bold, const Key& key, const QString& text)
{
    if (text.size() <= kLongText) {
        putEntry(bold, key, QStringView(text));
        return;
    }
    if (m_firstEntry < 0) {
        m_firstEntry = m_rowUsed;
    }
    char16_t* out = room(1 + keyUnitsOf(key) + 3);
    char16_t* const start = out;
    *out++ = bold ? 1 : 0;
    putKey(out, key);
    *out++ = kLongTextMark;
    m_entryLongText = qint64(keepAside(m_longTexts, m_freeLongTexts, text));
    putIndex(out, quint32(m_entryLongText));
    m_entryTextSize = text.size();
    m_rowHasOthers = true;
    m_rowUsed += out - start;
}

void RowArena::putEntryUtf8(bool bold, const Key& key, QByteArrayView text)
{
    if (text.size() > kLongText) {
        putEntry(bold, key, TextFromUtf8(text)); // kept aside if it is long in characters too
        return;
    }
    if (m_firstEntry < 0) {
        m_firstEntry = m_rowUsed;
    }
    // No more characters than bytes: the text goes in after room for the
    // form of its length that its bytes need, and when that is the longer
    // form and its characters need only the short one, it moves back a unit.
    const qsizetype lengthRoom = lengthUnits(text.size());
    char16_t* out = room(1 + keyUnitsOf(key) + lengthRoom + text.size());
    char16_t* const start = out;
    *out++ = bold ? 1 : 0;
    putKey(out, key);
    char16_t* const lengthAt = out;
    const qsizetype size = DecodeUtf8(text, lengthAt + lengthRoom);
    char16_t* at = lengthAt;
    putLength(at, size);
    if (at != lengthAt + lengthRoom) {
        std::memmove(at, lengthAt + lengthRoom, size_t(size) * sizeof(char16_t));
    }
    m_entryText = m_rowUsed + (at - start);
    m_entryTextSize = size;
    m_entryLongText = -1;
    m_rowUsed += (at - start) + size;
}

void RowArena::putEntryUtf8Line(bool bold, const Key& key, QByteArrayView text)
{
    // A tag equal to the line is packed as the one unit that says so.
    const QString whole = TextFromUtf8(text);
    putEntry(bold, key, OneLineText(whole));
    putTagText(whole);
}

void RowArena::putEntryUtf8LineKept(bool bold, const Key& key, QByteArrayView text)
{
    if (text.size() > kLongText) {
        putEntryUtf8Line(bold, key, text);
        return;
    }
    if (text.isEmpty()) {
        putEntry(bold, key, QStringView());
        putTagEntryText(text.isNull());
        return;
    }
    if (m_firstEntry < 0) {
        m_firstEntry = m_rowUsed;
    }
    const qsizetype units = (text.size() + 1) / 2;
    char16_t* out = room(1 + keyUnitsOf(key) + 1 + 2 + units + 1);
    char16_t* const start = out;
    *out++ = bold ? 1 : 0;
    putKey(out, key);
    m_entryText = m_rowUsed + (out - start);
    m_entryTextSize = 0; // no tag written after it compares with bytes
    m_entryLongText = -1;
    *out++ = kUtf8LineMark;
    putLength(out, text.size());
    out[units - 1] = 0; // the unit half filled by an odd count, the same in every row
    std::memcpy(out, text.data(), size_t(text.size()));
    out += units;
    *out++ = kSameAsText; // the whole text
    m_rowUsed += out - start;
}

void RowArena::putTagText(QStringView tag)
{
    const char16_t* const entryText =
        m_entryLongText >= 0 ? QStringView(m_longTexts[size_t(m_entryLongText)]).utf16() : m_rowAt + m_entryText;
    if (!tag.isEmpty() && tag.size() == m_entryTextSize &&
        (tag.utf16() == entryText || std::memcmp(tag.utf16(), entryText, size_t(tag.size()) * sizeof(char16_t)) == 0)) {
        *room(1) = kSameAsText;
        ++m_rowUsed;
        return;
    }
    if (tag.size() > kLongText) {
        putValue(QVariant(tag.toString())); // kept aside whole, as pack() keeps it
        return;
    }
    char16_t* out = room(1 + textUnits(tag));
    char16_t* const start = out;
    *out++ = tag.isNull() ? kNullString : kString;
    if (!tag.isNull()) {
        putText(out, tag);
    }
    m_rowUsed += out - start;
}

void RowArena::putTagEntryText(bool null)
{
    char16_t* out = room(2);
    if (m_entryTextSize > 0) {
        *out = kSameAsText;
        m_rowUsed += 1;
    } else if (null) {
        *out = kNullString;
        m_rowUsed += 1;
    } else {
        out[0] = kString;
        out[1] = 0; // the empty text
        m_rowUsed += 2;
    }
}

void RowArena::putTag(const QVariant& tag)
{
    if (tag.typeId() == QMetaType::QString) {
        putTagText(stringOf(tag));
    } else {
        putValue(tag);
    }
}

void RowArena::putTagInt(int tag)
{
    char16_t* out = room(5);
    *out++ = kInt;
    putNumber(out, tag);
    m_rowUsed += 5;
}

RowArena::Row RowArena::finishRow(qint64 id, int icon, bool bold)
{
    Row packed;
    packed.id = id;
    packed.icon = icon;
    packed.bold = bold;
    packed.hasOthers = m_rowHasOthers;
    packed.size = quint32(m_rowUsed);
    Q_ASSERT(m_firstEntry >= 0 && m_rowChunk >= 0);
    m_rowAt[m_firstEntry] = bold ? 1 : 0; // the row's entry carries the row's bold, as pack() writes it
    Chunk& c = m_chunks[size_t(m_rowChunk)];
    if (m_rowOwnChunk && c.capacity > m_rowUsed) {
        // A chunk of its own keeps no more room than its row takes.
        std::unique_ptr<char16_t[]> exact(new char16_t[size_t(m_rowUsed)]);
        std::memcpy(exact.get(), m_rowAt, size_t(m_rowUsed) * sizeof(char16_t));
        c.units = std::move(exact);
        c.capacity = m_rowUsed;
        m_rowAt = c.units.get();
    }
    c.used += m_rowUsed;
    ++c.live;
    packed.packed = m_rowAt;
    packed.chunk = m_rowChunk;
    // The chunk now holds the row: nothing is left to abandon.
    m_rowAt = nullptr;
    m_rowRoom = 0;
    m_rowChunk = -1;
    m_rowOwnChunk = false;
    m_rowUsed = 0;
    return packed;
}

void RowArena::releaseOthers(const Row& row)
{
    const auto releaseVariant = [this](const char16_t* in) {
        if (*in == kOther) {
            const quint32 index = readIndex(in + 1);
            m_others[index] = QVariant();
            m_freeOthers.push_back(index);
        }
    };
    const auto releaseText = [this](const char16_t* in) {
        if (*in == kLongTextMark) {
            const quint32 index = readIndex(in + 1);
            m_longTexts[index] = QString();
            m_freeLongTexts.push_back(index);
        }
    };
    const char16_t* in = row.packed;
    const qsizetype cells = readLength(in);
    releaseVariant(in);
    skipVariant(in);
    for (qsizetype k = 0; k <= cells; ++k) {
        ++in;
        releaseText(in);
        skipText(in);
        releaseText(in);
        skipText(in);
        releaseVariant(in);
        skipVariant(in);
    }
}

void RowArena::release(const Row& row)
{
    if (row.chunk < 0) {
        return;
    }
    if (row.hasOthers) {
        releaseOthers(row);
    }
    Chunk& c = m_chunks[size_t(row.chunk)];
    if (--c.live > 0) {
        return;
    }
    if (c.capacity != kChunkUnits) {
        dropChunk(row.chunk);
        return;
    }
    c.used = 0; // no row left in it: its room is free again
    if (row.chunk != m_current) {
        m_freeChunks.push_back(row.chunk);
    }
}

void RowArena::trimSpare()
{
    while (m_freeChunks.size() > kSpareChunks) {
        dropChunk(m_freeChunks.back());
        m_freeChunks.pop_back();
    }
}

ListRow RowArena::unpack(const Row& row, int position) const
{
    ListRow unpacked;
    unpacked.id = row.id;
    unpacked.icon = row.icon;
    unpacked.bold = row.bold;
    const char16_t* in = row.packed;
    if (!in) {
        return unpacked;
    }
    const qsizetype cells = readLength(in);
    unpacked.value = readVariant(in);
    ++in;
    unpacked.key = readKey(in, row, position);
    const auto readTextAndTag = [&](QString& text, QVariant& tag) {
        const char16_t* const textAt = in;
        text = readTextString(in, row);
        if (*in == kSameAsText && *textAt != kUtf8LineMark) {
            ++in;
            tag = QVariant(text); // shared, not decoded again
        } else {
            tag = readTag(in, textAt, row);
        }
    };
    readTextAndTag(unpacked.text, unpacked.tag);
    unpacked.cells.reserve(cells);
    for (qsizetype k = 0; k < cells; ++k) {
        ListCell cell;
        cell.bold = *in++ != 0;
        cell.key = readKey(in, row, position);
        readTextAndTag(cell.text, cell.tag);
        unpacked.cells.append(std::move(cell));
    }
    return unpacked;
}

int RowArena::cellCount(const Row& row) const
{
    const char16_t* in = row.packed;
    return in ? int(readLength(in)) : 0;
}

QString RowArena::key(const Row& row, int column, int position) const
{
    const char16_t* in = entryOf(row, column);
    if (!in) {
        return {};
    }
    ++in;
    return readKey(in, row, position);
}

QStringView RowArena::text(const Row& row, int column) const
{
    const char16_t* in = entryOf(row, column);
    if (!in) {
        return {};
    }
    ++in;
    skipText(in);
    return readText(in, row);
}

QVariant RowArena::tag(const Row& row, int column) const
{
    const char16_t* in = entryOf(row, column);
    if (!in) {
        return {};
    }
    ++in;
    skipText(in);
    const char16_t* const textAt = in;
    skipText(in);
    return readTag(in, textAt, row);
}

bool RowArena::bold(const Row& row, int column) const
{
    if (column == 0) {
        return row.bold;
    }
    const char16_t* in = entryOf(row, column);
    return in && *in != 0;
}

QVariant RowArena::value(const Row& row) const
{
    const char16_t* in = row.packed;
    if (!in) {
        return {};
    }
    readLength(in);
    return readVariant(in);
}

bool RowArena::same(const Row& a, const Row& b) const
{
    if (a.id != b.id || a.icon != b.icon || a.bold != b.bold) {
        return false;
    }
    if (a.hasOthers || b.hasOthers) {
        return sameRows(unpack(a, 0), unpack(b, 0)); // at the same position: its keys are the same
    }
    return a.size == b.size && std::memcmp(a.packed, b.packed, size_t(a.size) * sizeof(char16_t)) == 0;
}

int RowArena::longTextCount() const
{
    return int(m_longTexts.size() - m_freeLongTexts.size());
}

int RowArena::chunkCount() const
{
    return int(m_chunks.size() - m_emptySlots.size());
}

qsizetype RowArena::reservedUnits() const
{
    qsizetype units = 0;
    for (const Chunk& c : m_chunks) {
        units += c.capacity;
    }
    return units;
}
