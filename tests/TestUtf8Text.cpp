/*
 * Decodes the same bytes by TextFromUtf8, by DecodeUtf8 and by QString::fromUtf8, and requires the
 * three results to be equal. No expected text is written out: Qt's answer is the reference, also
 * for how many replacement characters a broken sequence gives. Named rows cover single cases, then
 * two tests with generated input mix valid and broken sequences at changing offsets. Their seeds
 * are fixed, so each run sees the same inputs, and a failure prints the bytes in hex to be made
 * into a new row.
 */
#include "Utf8Text.h"

#include <QRandomGenerator>
#include <QTest>
#include <memory>

namespace {

// What DecodeUtf8 writes, into room of exactly one unit per byte (a copy of
// its own, so that the sanitizer sees a write past it).
QString decoded(const QByteArray& bytes)
{
    // No input needs more than a unit per byte: a stray byte becomes one U+FFFD, two or three
    // bytes make one unit, and four bytes make a surrogate pair. The units are not initialised, so
    // only as many as DecodeUtf8 reports may be read.
    std::unique_ptr<char16_t[]> room(new char16_t[size_t(bytes.size()) + 1]);
    const qsizetype size = DecodeUtf8(bytes, room.get());
    // A size out of range is turned into a text that no row expects, so the comparison fails and
    // shows both numbers, and nothing is read outside the room.
    if (size < 0 || size > bytes.size()) {
        return QStringLiteral("<%1 units for %2 bytes>").arg(size).arg(bytes.size());
    }
    // The size is passed on, so NULs stay in the text; the constructor copies the units before
    // `room` is freed.
    return QString(reinterpret_cast<const QChar*>(room.get()), size);
}

} // namespace

// Texts read from the file are decoded by our own quick path where it can:
// every input, valid or not, must come out exactly as Qt decodes it.
class TestUtf8Text : public QObject
{
    Q_OBJECT
private slots:
    void givesWhatQtGives_data();
    void givesWhatQtGives();
    void givesWhatQtGivesOnRandomBytes();
    void givesWhatQtGivesOnRandomPieces();
};

void TestUtf8Text::givesWhatQtGives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii, shorter than eight") << QByteArray("abc");
    // 28 bytes: three whole groups of eight and a rest of four.
    QTest::newRow("ascii, longer than eight") << QByteArray("2020-01-01 10:00:00 and more");
    QTest::newRow("cyrillic") << QString("Позвонить в банк, Ёлкин").toUtf8();
    QTest::newRow("three and four bytes") << QString("№ 5 — «да» … 😀 €").toUtf8();
    // The literal is split because "c" and "d" are hex digits and would be read as part of the
    // escape \xBF. The same goes for the other split literals before a letter from a to f.
    QTest::newRow("byte order mark inside") << QByteArray("ab\xEF\xBB\xBF"
                                                          "cd");
    // Qt drops a byte order mark at the very start but keeps one further in as U+FEFF, so the two
    // rows differ.
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBF"
                                                         "cd");
    QTest::newRow("NUL inside") << QByteArray("a\0b\xD0\x96", 5);
    QTest::newRow("lone continuation") << QByteArray("a\x80"
                                                     "b");
    // Decoded by the bits alone, these would be U+002F and U+007F, which have to be written in one
    // byte.
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF\xC1\xBF"
                                                      "x");
    QTest::newRow("lead at the end") << QByteArray("\xD0\x96\xD0");
    QTest::newRow("lead before ascii") << QByteArray("\xD0"
                                                     "a");
    QTest::newRow("cut three bytes") << QByteArray("\xE2\x80"
                                                   "a\xE2\x80");
    // The bits give U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("surrogate encoded") << QByteArray("\xED\xA0\x80"
                                                     "z");
    // F4 90 80 80 comes to 0x110000, one past the last code point, and F5 can start no character.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80\xF5\x80");
    // C1 BF has the bit pattern of a lead and a continuation byte, so a check of the patterns
    // alone would take it for one more letter.
    QTest::newRow("overlong in a run of cyrillic") << QByteArray("\xD0\x96\xD0\x96\xC1\xBF\xD0\x96\xD0\x96\xD0\x96");
    // The extra lead moves the following letters to odd offsets, so pairs can no longer be taken
    // two bytes at a time from the start.
    QTest::newRow("lead cut in a run of cyrillic") << QByteArray("\xD0\x96\xD0\x96\xD0\xD0\x96\xD0\x96\xD0\x96");
    QTest::newRow("stray bytes before ascii") << QByteArray("\x80\x80\x80\x80\x80\x80"
                                                            "abcdefghijkl");
    QTest::newRow("stray bytes before cyrillic") << QByteArray("\xBF\xBF\xBF\xD0\x96\xD0\x96\xD0\x96\xD0\x96");
    QTest::newRow("invalid then cyrillic") << QByteArray("\xFF\xD0\x96\xFE\xD0\x96");
}

void TestUtf8Text::givesWhatQtGives()
{
    QFETCH(QByteArray, bytes);
    const QString text = TextFromUtf8(bytes);
    QCOMPARE(text, QString::fromUtf8(bytes));
    QCOMPARE(decoded(bytes), QString::fromUtf8(bytes));
}

void TestUtf8Text::givesWhatQtGivesOnRandomBytes()
{
    // Bytes drawn mostly from the ranges that make characters, so that valid
    // runs, cut sequences and stray bytes meet in every order.
    static const uchar pieces[] = {'a',  ' ',  0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xD0, 0xD1, 0xDF, 0xE0,
                                   0xE2, 0xED, 0xEF, 0xBB, 0xF0, 0xF4, 0xF5, 0xFF, 0x96, 0xA0, 0x8F, 0x90};
    QRandomGenerator random(12345);
    for (int round = 0; round < 20000; ++round) {
        // From 0 to 39 bytes, so empty input comes up as well.
        QByteArray bytes(int(random.bounded(40)), Qt::Uninitialized);
        for (char& b : bytes) {
            // One byte in three is drawn from all 256 values, the others from the table. `sizeof
            // pieces` is the number of entries only while each entry is one byte.
            b = char(random.bounded(3) == 0 ? uchar(random.bounded(256)) : pieces[random.bounded(int(sizeof pieces))]);
        }
        const QString expected = QString::fromUtf8(bytes);
        const QString got = TextFromUtf8(bytes);
        if (got != expected || decoded(bytes) != expected) {
            QFAIL(qPrintable(QStringLiteral("differs for %1").arg(QString::fromLatin1(bytes.toHex(' ')))));
        }
    }
}

void TestUtf8Text::givesWhatQtGivesOnRandomPieces()
{
    // Long runs of whole characters, as real texts hold, broken now and then
    // by a piece that is no character, anywhere in a run of eight bytes.
    const QList<QByteArray> pieces = {QByteArray("\xD0\x96"),
                                      QByteArray("\xD1\x8F"),
                                      QByteArray("\xC2\xA0"),
                                      QByteArray("\xDF\xBF"),
                                      QByteArray("a"),
                                      QByteArray(" "),
                                      QByteArray("\xC0\xAF"),
                                      QByteArray("\xC1\xBF"),
                                      QByteArray("\xD0"),
                                      QByteArray("\x96"),
                                      QByteArray("\xD0\xC0"),
                                      QByteArray("\xE2\x80\x94"),
                                      QByteArray("\xEF\xBB\xBF"),
                                      QByteArray("\xF0\x9F\x98\x80"),
                                      QByteArray("\xFF"),
                                      QByteArray("\0", 1)};
    QRandomGenerator random(54321);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int count = int(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            // Mostly the first four, two-byte characters.
            const int which = random.bounded(4) > 0 ? int(random.bounded(4)) : int(random.bounded(pieces.size()));
            // Neighbours may join: a lone D0 followed by a lone 96 makes a valid letter, which is
            // why the result is compared with Qt's and not put together from the pieces.
            bytes += pieces.at(which);
        }
        if (TextFromUtf8(bytes) != QString::fromUtf8(bytes) || decoded(bytes) != QString::fromUtf8(bytes)) {
            QFAIL(qPrintable(QStringLiteral("differs for %1").arg(QString::fromLatin1(bytes.toHex(' ')))));
        }
    }
}

QTEST_GUILESS_MAIN(TestUtf8Text)
#include "TestUtf8Text.moc"
