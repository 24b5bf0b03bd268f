// iCalendar text: whatever the bytes, reading them never crashes; a refused
// file gives nothing; every task and date read is one the tables can keep,
// with line breaks as the programs store them and lines in the file's order;
// and what was read, written back and read again, is the same. Read in
// pieces, as a large file is, it never crashes either.
#include "FuzzCheck.h"
#include "IcsFormat.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

QString described(const IcsItem& item)
{
    return QStringLiteral("%1 %2 %3 \"%4\" done %5 line %6")
        .arg(item.kind == IcsItem::Task ? QStringLiteral("task") : QStringLiteral("date"),
             item.date.toString(Qt::ISODate), item.time.toString(Qt::ISODate), item.text)
        .arg(item.done)
        .arg(item.line);
}

// True when every "\r" is followed by "\n" and every "\n" follows a "\r". So "a\r\nb" and an empty
// text pass, while "a\nb", "a\r" and "a\r\r\nb" do not.
bool breaksAsStored(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The end is tested first, so at(i + 1) is not asked for past the last character.
        if (text.at(i) == u'\r' && (i + 1 == text.size() || text.at(i + 1) != u'\n')) {
            return false;
        }
        if (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r')) {
            return false;
        }
    }
    return true;
}

// Run on the whole result and on each piece. Order is checked within one call only, since lastLine
// starts at 0 again for the next piece, but lineCount is that of the whole input in both cases.
void checkItems(const IcsParseResult& result, const QByteArray& input, int lineCount)
{
    const auto where = [&] { return QString::fromLatin1(escapedBytes(input)); };
    int lastLine = 0;
    for (const IcsItem& item : result.items) {
        // An empty text passes here as long as it is not null: a task may have one, a date may not
        // and is held to more below.
        if (!item.date.isValid() || !breaksAsStored(item.text) || item.text.isNull()) {
            failCheck(QStringLiteral("an item no table keeps: %1 from %2").arg(described(item), where()));
        }
        if (item.kind == IcsItem::Task) {
            if (!item.time.isValid() || item.date.year() < 1 || item.date.year() > 9999) {
                failCheck(QStringLiteral("a task moment out of range: %1 from %2").arg(described(item), where()));
            }
        } else if (item.date.year() != 2000 || item.time.isValid() || item.text.trimmed().isEmpty()) {
            // A yearly date is kept as a day of the year 2000, a leap year, so 29 February has a
            // place too. It has no time, and its name must be more than blanks.
            failCheck(QStringLiteral("a date no table keeps: %1 from %2").arg(described(item), where()));
        }
        if (item.line < 0 || item.line > lineCount || (item.line > 0 && item.line <= lastLine)) {
            failCheck(
                QStringLiteral("line %1 after %2 of %3: %4").arg(item.line).arg(lastLine).arg(lineCount).arg(where()));
        }
        lastLine = std::max(lastLine, item.line);
    }
    // Skipped components have an order of their own and are not compared with the items' lines.
    lastLine = 0;
    for (const IcsSkipped& s : result.skipped) {
        if (s.reason.isEmpty() || s.what.isEmpty()) {
            failCheck(QStringLiteral("a component skipped without a reason, line %1: %2").arg(s.line).arg(where()));
        }
        if (s.line < 0 || s.line > lineCount || (s.line > 0 && s.line <= lastLine)) {
            failCheck(QStringLiteral("skipped line %1 after %2 of %3: %4")
                          .arg(s.line)
                          .arg(lastLine)
                          .arg(lineCount)
                          .arg(where()));
        }
        lastLine = std::max(lastLine, s.line);
    }
}

// The same text read in pieces of a few lines, as a large file is: never a
// crash, and each piece keeps to what a text read whole does.
void readInPieces(QByteArray input)
{
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    IcsPieceReader reader(device, 64);
    // scan() goes over the device before the first next(). When it gives false there are no pieces
    // to ask for.
    if (!reader.scan()) {
        return;
    }
    // One more than the line feeds, for a last line without one: "a\nb" has 2 lines.
    const int lineCount = int(input.count('\n')) + 1;
    while (const std::optional<IcsParseResult> piece = reader.next()) {
        // A refusal may come after pieces that were read well and already checked. The refused
        // piece itself must be empty, and reading ends with it.
        if (!piece->refusal.isEmpty()) {
            if (!piece->items.isEmpty() || !piece->skipped.isEmpty()) {
                failCheck(
                    QStringLiteral("a refused piece gives rows: %1").arg(QString::fromLatin1(escapedBytes(input))));
            }
            return;
        }
        checkItems(*piece, input, lineCount);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    readInPieces(input);
    const IcsParseResult result = ParseIcs(input);
    if (!result.refusal.isEmpty()) {
        if (!result.items.isEmpty() || !result.skipped.isEmpty()) {
            failCheck(QStringLiteral("a refused file gives rows: %1").arg(QString::fromLatin1(escapedBytes(input))));
        }
        return 0;
    }
    checkItems(result, input, int(input.count('\n')) + 1);

    // A fixed moment instead of the clock, so that the same input gives the same written text on
    // every run.
    IcsWriter writer(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
    qsizetype expected = 0;
    for (const IcsItem& item : result.items) {
        if (item.kind == IcsItem::Task) {
            // All tasks get one id, and all dates another, so reading back must keep items apart
            // even when their ids are alike.
            writer.addTask(QStringLiteral("task@fuzz"), item.date, item.time, item.text, item.done);
        } else {
            writer.addYearly(QStringLiteral("date@fuzz"), item.date, item.text);
        }
        ++expected;
    }
    const IcsParseResult again = ParseIcs(writer.text());
    // Only items were written, not what was skipped, so the second reading must give exactly their
    // number and skip nothing.
    if (!again.refusal.isEmpty() || again.items.size() != expected || !again.skipped.isEmpty()) {
        failCheck(QStringLiteral("written back, %1 of %2 items read again (%3, %4 skipped, first: %5): %6")
                      .arg(again.items.size())
                      .arg(expected)
                      .arg(again.refusal)
                      .arg(again.skipped.size())
                      .arg(again.skipped.isEmpty() ? QString() : again.skipped.first().reason)
                      .arg(QString::fromLatin1(escapedBytes(input))));
    }
    for (qsizetype i = 0; i < expected; ++i) {
        const IcsItem& a = result.items.at(i);
        const IcsItem& b = again.items.at(i);
        // Items are paired by position, so their order must survive too. The line is left out,
        // because the written text has lines of its own.
        if (a.kind != b.kind || a.date != b.date || a.time != b.time || a.text != b.text || a.done != b.done) {
            failCheck(QStringLiteral("written back and read again: %1 became %2 (input %3)")
                          .arg(described(a), described(b), QString::fromLatin1(escapedBytes(input))));
        }
    }
    return 0;
}
