#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One property of a card as the file gives it: "item1.TEL;TYPE=CELL:+7 916".
// Names and parameter names are upper case; the value is decoded text
// (quoted-printable and the charset undone) still in its escaped form, so
// that a structured value can be split on its unescaped ';' and ','.
struct VCardParam
{
    QByteArray name;    // "TYPE", "CHARSET", ...; a bare 2.1 "WORK" is TYPE=WORK
    QStringList values; // TYPE values in upper case, others as given
};

struct VCardProperty
{
    QByteArray group; // "item1", for the iOS labels; empty when none
    QByteArray name;
    QList<VCardParam> params;
    QString value;
    int line = 0;        // where the property starts in the file, from 1
    bool binary = false; // inline data (a photo, a sound, a key): never read
    // Some bytes of the value are no text in its charset: each is U+FFFD in
    // `value`, the rest is read as it is.
    bool undecodable = false;

    // The values of parameter `wanted`, e.g. every TYPE; TYPE values upper case.
    QStringList param(const char* wanted) const;
    bool hasType(const char* type) const;
};

struct VCard
{
    int line = 0;       // the line of BEGIN:VCARD
    QByteArray version; // "2.1", "3.0", "4.0"; empty when the card gave none
    QList<VCardProperty> properties;
    QString error; // why the card cannot be read; empty when it can
    int errorLine = 0;
};

// Called every kReadStep cards or rows with how many have been read so far;
// returning false stops the reading, and the caller drops what it got.
using ReadProgress = std::function<bool(qsizetype read)>;
inline constexpr qsizetype kReadStep = 256;

// What one card (or one CSV row) may ask of the readers, far beyond any file
// a program writes: past a bound the card or row is skipped with a reason
// that names it, and the rest of the file is read as usual.
inline constexpr int kMaxCardDepth = 32;                     // cards begun inside one another
inline constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024; // a line with its folds, inline photos too
inline constexpr qsizetype kMaxValueLength = 1000000;        // characters of a text value or a cell
inline constexpr qsizetype kMaxProperties = 10000;           // properties of a card
inline constexpr qsizetype kMaxCategories = 1000;            // different categories of a card, labels of a row
inline constexpr qsizetype kMaxColumns = 1000;
inline constexpr qsizetype kMaxParameters =
    1000; // parameters of a property with their values               // cells of a CSV row

// The reasons given when a bound is passed, in the words of the report.
QString TooDeepReason();
QString LineTooLongReason();
QString ValueTooLongReason(const QByteArray& name);
QString TooManyPropertiesReason();
QString TooManyParametersReason(const QByteArray& name);
QString TooManyCategoriesReason();

// Reads every card of a vCard file. Handles 2.1 (quoted-printable with soft
// line breaks, CHARSET, bare parameters, 2.1 base64 blocks), 3.0 and 4.0
// (lines folded anywhere, even inside a UTF-8 sequence). A value without a
// CHARSET is UTF-8 when it is valid UTF-8 (a few stray bytes in it mark the
// property undecodable), otherwise in the encoding whose words it reads as
// (see GuessText; Windows-1251, the encoding of old Russian phones and
// programs, when it reads as Russian), a tie going to the encoding that all
// such values of the file read best in; a value that reads as no encoding
// makes its card unreadable. Odd lines cost no card: text before the first
// BEGIN:VCARD and between cards, "#" comment lines and a name alone ("FN")
// are passed over; a line that is no property continues the value before it,
// as does the line after a value ending in a lone backslash; a card that
// begins inside another is a card of its own and the outer one goes on, down
// to kMaxCardDepth cards: the card at that depth is unreadable, with all that
// is begun inside it. A card that cannot be read (no END:VCARD, reported at
// its BEGIN line; a bound above passed, at the line that passed it) carries
// its error and is never partly used by the caller. Linear in the size of
// `bytes`.
QList<VCard> ReadVCards(const QByteArray& bytes, const ReadProgress& progress = {});

// True when a line of `bytes` is BEGIN:VCARD (in any case), wherever it is:
// mail headers or a note may stand before the first card.
bool HoldsVCards(const QByteArray& bytes);

// Undoes the text escapes \n \N \, \; \: \\ and the \" \' some writers
// leave (an unknown escape keeps its backslash).
QString UnescapeText(QStringView text);
// The same without a copy when `text` holds no escape.
QString UnescapeText(const QString& text);
// Escapes a text for a vCard value: \ , ; and line breaks; a carriage
// return is left out.
QString EscapeText(const QString& text);
// The same, with a carriage return kept as "\r" (the exact texts of the
// program's own X- properties).
QString EscapeTextKeepingCarriageReturns(const QString& text);
// Splits a value on `separator` where it is not escaped, then unescapes each part.
QStringList SplitValue(QStringView value, QChar separator);

// Writes one card as vCard 3.0 text: UTF-8, CRLF line ends, lines folded at
// 75 octets without splitting a character. `properties` hold escaped values.
void WriteVCard(const QList<VCardProperty>& properties, QByteArray& out);
