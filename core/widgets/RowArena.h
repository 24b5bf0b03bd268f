#pragma once
#include "ListRow.h"

#include <QStringView>
#include <memory>
#include <type_traits>
#include <vector>

// `prefix` followed by `n` in decimal, as row keys and tags are made
// ("ID12", "PVT7"), written to `out`, which has room for the prefix and 21
// units more; returns the length.
qsizetype PutKeyText(char16_t* out, QLatin1String prefix, qint64 n);

// Where a RowListModel keeps its rows: each row's texts, keys and tags packed
// one after another, as UTF-16, into one block of a few large chunks shared by
// all rows, and per row a small fixed record that points to its block. A list
// of 100,000 rows then holds a few hundred allocations instead of millions of
// strings and variants, and comparing a row with the one it replaces is a
// comparison of two blocks. A text of more than a few thousand characters is
// kept aside as the string it came as, shared with the rows made of it; a
// list that reads its texts seldom may keep them as the UTF-8 they were read
// as, decoded when read (putEntryUtf8LineKept).
//
// A chunk is given back for new rows as soon as the last row packed into it
// is released, so a refill that writes row after row over the old ones takes
// little more memory than either list alone.
class RowArena
{
public:
    // One row. It owns nothing: the arena that packed it holds its block
    // until release().
    struct Row
    {
        const char16_t* packed = nullptr;
        qint64 id = 0;
        quint32 size = 0;  // units of `packed`
        qint32 chunk = -1; // the chunk that holds `packed`
        qint32 icon = 0;
        bool bold = false;
        bool hasOthers = false; // something is kept aside, in m_others or m_longTexts
    };

    // The key of a row or sub-item: a text, or a prefix followed by the row's
    // ID or by its 1-based position in its list, written out only when asked
    // for. A walk over many rows then formats no key for any of them.
    class Key
    {
    public:
        Key() = default; // the empty text
        template <typename T, typename = std::enable_if_t<std::is_convertible_v<const T&, QStringView>>>
        Key(const T& text) : m_text(text)
        {
        }
        static Key rowId(QLatin1String prefix) { return Key(prefix, kFromRowId); }
        static Key position(QLatin1String prefix) { return Key(prefix, kFromPosition); }

    private:
        friend class RowArena;
        enum From { kText, kFromRowId, kFromPosition };
        Key(QLatin1String prefix, From from) : m_prefix(prefix), m_from(from) {}
        QStringView m_text;
        QLatin1String m_prefix;
        From m_from = kText;
        // Where the arena that knows the key (known()) keeps its prefix.
        const RowArena* m_knownBy = nullptr;
        int m_prefixIndex = -1;
    };
    // `key` with its prefix looked up once by this arena: a walk that writes
    // the same made key into every row then looks up nothing at each.
    Key known(Key key);

    RowArena() = default;
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;

    // Packs `row` into the arena.
    Row pack(const ListRow& row);
    // Gives back what `row` holds; the record must not be read afterwards.
    void release(const Row& row);
    // Lets go of the free chunks beyond a few kept for the next rows.
    void trimSpare();

    // The same packing part by part, for walks over many rows that would
    // otherwise make a ListRow of strings for each: startRow() with the number
    // of sub-items, then the row's value, then for the row and each sub-item
    // in turn putEntry() and its tag, then finishRow(). The block is the one
    // pack() makes of the same row.
    void startRow(qsizetype cells);
    void putValue(const QVariant& value);
    void putUtcMoment(qint64 msecsSinceEpoch); // the value QDateTime(..., Qt::UTC) gives
    void putEntry(bool bold, const Key& key, QStringView text);
    void putEntry(bool bold, const Key& key, const QString& text); // a long text is shared, not copied
    // The text of the entry from UTF-8, decoded straight into the block.
    void putEntryUtf8(bool bold, const Key& key, QByteArrayView text);
    // The same with the text on one line, each CR LF pair of it as one space,
    // and the whole text as the entry's tag: what putEntry(bold, key, line)
    // and putTagText(whole) write.
    void putEntryUtf8Line(bool bold, const Key& key, QByteArrayView text);
    // The same entry and tag kept as the bytes themselves, decoded only when
    // the text or the tag is read: for a list whose rows are written far more
    // often than read (the task list, refilled at every change, where only
    // the rows on screen are read). A text read from such an entry is made
    // when read (see kMadeTexts). A row so written compares as changed with
    // the same row packed from strings. A text of more than a few thousand
    // bytes is decoded at once, as putEntryUtf8Line does.
    void putEntryUtf8LineKept(bool bold, const Key& key, QByteArrayView text);
    // An entry whose text is the row's value, a moment put with putUtcMoment,
    // as `text` writes it (into room for 32 units) when the text is read: a
    // walk then formats no moment, and the row keeps only the number.
    using MomentText = qsizetype (*)(char16_t* out, qint64 msecsSinceEpoch);
    void putEntryMomentText(bool bold, const Key& key, MomentText text);
    void putTag(const QVariant& tag);
    void putTagText(QStringView tag);
    void putTagInt(int tag);
    // The tag is the entry's text as a string; a null one when the text is
    // empty and `null`.
    void putTagEntryText(bool null);
    Row finishRow(qint64 id, int icon, bool bold);

    // `position` is the row's in its list, for the keys made from it.
    ListRow unpack(const Row& row, int position) const;
    // Column 0 is the row, column n its sub-item n; an empty view, an invalid
    // tag or false for a sub-item the row does not have. A view is valid
    // until the row is released; of a text made when read (a moment's, one
    // kept as UTF-8), until kMadeTexts more such texts are read.
    static constexpr int kMadeTexts = 8;
    int cellCount(const Row& row) const;
    QStringView text(const Row& row, int column) const;
    QString key(const Row& row, int column, int position) const;
    QVariant tag(const Row& row, int column) const;
    bool bold(const Row& row, int column) const;
    QVariant value(const Row& row) const;
    // True when the two rows show and answer exactly the same.
    bool same(const Row& a, const Row& b) const;

    // What the arena holds, for the tests: chunks with their room.
    int chunkCount() const;
    int longTextCount() const; // texts kept aside as strings of their own
    qsizetype reservedUnits() const;

private:
    struct Chunk
    {
        std::unique_ptr<char16_t[]> units;
        qsizetype capacity = 0;
        qsizetype used = 0;
        qsizetype live = 0; // rows packed into it and not yet released
    };

    char16_t* reserve(qsizetype units, qint32& chunk);
    void putVariant(char16_t*& out, const QVariant& value, bool& hasOthers);
    qsizetype variantUnits(const QVariant& value) const;
    qsizetype tagUnits(const QVariant& tag, const QString& text) const;
    QVariant readVariant(const char16_t*& in) const;
    void putTag(char16_t*& out, const QVariant& tag, const QString& text, bool& hasOthers);
    QVariant readTag(const char16_t*& in, const char16_t* textAt, const Row& row) const;
    qsizetype textUnitsOf(const QString& text) const;
    void putTextOf(char16_t*& out, const QString& text, bool& hasOthers);
    QStringView readView(const char16_t*& in) const;
    QString readKey(const char16_t*& in, const Row& row, int position) const;
    QStringView readText(const char16_t*& in, const Row& row) const; // an entry's text, made ones too
    QString readTextString(const char16_t*& in, const Row& row) const;
    static QByteArrayView readKeptBytes(const char16_t*& in); // `in` at kUtf8LineMark
    static QString keptText(QByteArrayView bytes, bool line); // the text of kept bytes, or its line
    static qsizetype keyUnitsOf(const Key& key);
    void putKey(char16_t*& out, const Key& key);
    QString readString(const char16_t*& in) const;
    void releaseOthers(const Row& row);

    qint32 newChunk(qsizetype capacity);
    void dropChunk(qint32 chunk); // gives its memory back
    qint32 standardChunkWithRoom(qsizetype units); // the current chunk, or a new current one
    // Room for `units` more in the row being written.
    char16_t* room(qsizetype units)
    {
        if (m_rowUsed + units > m_rowRoom) {
            moveRow(m_rowUsed + units);
        }
        return m_rowAt + m_rowUsed;
    }
    void moveRow(qsizetype units);   // the row being written to where `units` units fit
    void abandonRow();               // forgets a row being written

    // The row being written part by part, straight into the chunk that will
    // hold it: past the used part of the current chunk, or in a chunk of its
    // own when it is long. Offsets are from its start.
    char16_t* m_rowAt = nullptr;
    qsizetype m_rowRoom = 0; // units it may fill where it is
    qint32 m_rowChunk = -1;
    bool m_rowOwnChunk = false;
    qsizetype m_rowUsed = 0;
    qsizetype m_firstEntry = -1; // where entry 0 starts
    qsizetype m_entryText = 0;   // where the last entry's text starts
    qsizetype m_entryTextSize = 0;
    qint64 m_entryLongText = -1; // the last entry's text in m_longTexts, if kept there
    bool m_rowHasOthers = false;

    std::vector<Chunk> m_chunks;
    std::vector<qint32> m_freeChunks; // standard chunks with no row, ready for new ones
    std::vector<qint32> m_emptySlots; // entries of m_chunks without memory
    qint32 m_current = -1;            // the chunk new rows go into
    // Tags of types the packing does not know, by index; rare.
    std::vector<QVariant> m_others;
    std::vector<quint32> m_freeOthers;
    // Texts of more than a few thousand characters, as the strings they came
    // as: packing, reading back and comparing one never copies it.
    std::vector<QString> m_longTexts;
    std::vector<quint32> m_freeLongTexts;
    // The prefixes of the keys made when read, by index.
    std::vector<QString> m_keyPrefixes;
    // The writers of the texts made when read, by index, and the room the
    // last few made were written to.
    std::vector<MomentText> m_momentTexts;
    mutable char16_t m_made[kMadeTexts][32] = {};
    mutable int m_nextMade = 0;
    // The same for the texts kept as UTF-8.
    mutable QString m_madeKept[kMadeTexts];
    mutable int m_nextMadeKept = 0;
};
