#pragma once
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <exception>
#include <optional>

// True when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const QByteArray& bytes);

// UTF-8 bytes as text, a U+FEFF at their start included: QString::fromUtf8
// drops it there, so a value that begins with one would change on its way
// out and back in.
QString Utf8Text(const QByteArray& bytes);

// Decodes `bytes` written in `charset` (a MIME charset name: "UTF-8",
// "windows-1251", "KOI8-R", "ISO-8859-5", "UTF-16", ...). Qt reads the
// charsets it knows but UTF-16 and UTF-32, the system's iconv those and the
// names Qt does not know. Nothing when the charset is unknown or the bytes
// are not text in it (a byte its code page leaves undefined included).
std::optional<QString> DecodeText(const QByteArray& bytes, const QByteArray& charset);

// Decodes Windows-1251, the encoding of Russian Windows programs. Every byte
// has a meaning but 0x98, which is read as U+FFFD.
QString DecodeWindows1251(const QByteArray& bytes);

// The text of a file written in UTF-16: after a byte order mark, or without
// one, as some Windows programs write it, when the zero bytes of its ASCII
// characters (the line ends, the separators, "BEGIN:VCARD") fall, all but a
// few, on the same side of the byte pairs. Nothing when `bytes` are not UTF-16.
std::optional<QString> Utf16Text(const QByteArray& bytes);

// The bytes of a file, a piece at a time, and from the start again when asked.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // The next piece; empty only at the end.
    virtual QByteArray next() = 0;
    virtual bool atEnd() const = 0;
    virtual void rewind() = 0;
};

// The bytes of an array in pieces of `pieceBytes`.
class ArraySource : public ByteSource
{
public:
    ArraySource(const QByteArray& bytes, qsizetype pieceBytes);
    QByteArray next() override;
    bool atEnd() const override { return m_at >= m_bytes.size(); }
    void rewind() override { m_at = 0; }

private:
    QByteArray m_bytes;
    qsizetype m_pieceBytes;
    qsizetype m_at = 0;
};

// Thrown by Utf16Source when bytes without a byte order mark that looked
// like UTF-16 turn out not to be (Utf16Text would have said nothing).
struct NotUtf16Text : std::exception
{
    const char* what() const noexcept override { return "not UTF-16 after all"; }
};

// The form of UTF-16 a file is written in, by what Utf16Text looks at: its
// first bytes `head` (4096 or all there are) and its size. Nothing when it
// is not UTF-16.
struct Utf16Form
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf16LE;
    bool mark = false; // begins with a byte order mark
};
std::optional<Utf16Form> DetectUtf16(const QByteArray& head, qint64 size);

// The UTF-8 text of a UTF-16 file read from `raw`, a piece at a time: the
// pieces joined are the whole file's Utf16Text in UTF-8. A character made of
// two code units split across pieces of `raw` is held back until its second
// half is read. Without a byte order mark, a piece that is not UTF-16
// throws NotUtf16Text.
class Utf16Source : public ByteSource
{
public:
    Utf16Source(ByteSource& raw, Utf16Form form);
    QByteArray next() override;
    bool atEnd() const override { return m_raw.atEnd() && m_highHalf.isNull(); }
    void rewind() override;

private:
    ByteSource& m_raw;
    Utf16Form m_form;
    QStringDecoder m_decoder;
    qsizetype m_markLeft = 0; // bytes of the mark not yet passed over
    QChar m_highHalf;         // the first half of a character whose second is in the next piece
};

// The reading of text that names no charset and is not UTF-8.
struct GuessedText
{
    QByteArray charset;          // "windows-1251", "KOI8-R", "windows-1252", "windows-1250" or "Shift_JIS";
                                 // empty when no encoding gives plausible words
    QString text;                // the bytes read in `charset`; with no charset, the likeliest reading
    qsizetype unreadableAt = -1; // no charset: where in `text` its first impossible word starts
};

// Guesses which of the single-byte encodings of Russian and European programs,
// or Shift_JIS, `bytes` are written in, by which gives plausible words: a word
// of one script (never Latin and Cyrillic letters together; a Latin letter
// that looks Cyrillic typed into a Russian word counts for nothing), with the
// case of a word (lower, capitalised or all capitals), whose accented letters
// belong to one language of the encoding. Windows-1251 wins only where the
// bytes read as Russian. A reading may have a few impossible words (with a
// tenth of its letters beyond ASCII); when every reading has more, there is
// no charset. `preferred` (a charset above)
// wins a tie, so that the values of one file are read alike.
GuessedText GuessText(const QByteArray& bytes, const QByteArray& preferred = {});

// The name of a charset of GuessText as the reports show it: "Windows-1251".
QString CharsetLabel(const QByteArray& charset);

// `bytes` read in `charset`, one of GuessText's, as GuessText reads them: the
// pieces of a text cut after a byte below 0x40 read as the whole text does.
// Nothing when they are not text in it.
std::optional<QString> ReadGuessedCharset(const QByteArray& bytes, const QByteArray& charset);
