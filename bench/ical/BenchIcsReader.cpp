// The iCalendar reader against files made to cost it more than their size:
// how the time to read grows with one long line (joined and on one line),
// with nesting refused, with yearly rules that never match and with time
// zones; each size twice the one before, so a reader linear in its input
// doubles its time and a quadratic one quadruples it.
#include "BenchSupport.h"
#include "IcsFormat.h"

#include <cstdio>
#include <functional>

namespace {

QByteArray calendar(const QByteArray& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Bench//RU\r\n" + body + "END:VCALENDAR\r\n";
}

QByteArray longLine(qsizetype size)
{
    return calendar("BEGIN:VTODO\r\nDUE:20261222T100000\r\nDESCRIPTION:" + QByteArray(size, 'x') + "\r\nEND:VTODO\r\n");
}

QByteArray foldedLine(qsizetype size)
{
    return calendar("BEGIN:VTODO\r\nDUE:20261222T100000\r\nDESCRIPTION:x" +
                    QByteArray("\r\n " + QByteArray(73, 'y')).repeated(size / 76) + "\r\nEND:VTODO\r\n");
}

QByteArray nested(qsizetype size)
{
    const int count = int(size / 24);
    return calendar(QByteArray("BEGIN:VTODO\r\n").repeated(count) + QByteArray("END:VTODO\r\n").repeated(count));
}

QByteArray unmatchedYearly(qsizetype size)
{
    const QByteArray event = "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250101\r\n"
                             "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:x\r\nEND:VEVENT\r\n";
    return calendar(event.repeated(size / event.size()));
}

QByteArray zones(qsizetype size)
{
    QByteArray body;
    for (int i = 0; body.size() < size; ++i) {
        const QByteArray name = "Z" + QByteArray::number(i);
        body += "BEGIN:VTIMEZONE\r\nTZID:" + name +
                "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                "DTSTART:16010101T000000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\n"
                "TZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                "BEGIN:VTODO\r\nDUE;TZID=" +
                name + ":20260115T090000\r\nSUMMARY:x\r\nEND:VTODO\r\n";
    }
    return calendar(body);
}

void series(const char* name, qsizetype from, int steps, const std::function<QByteArray(qsizetype)>& make)
{
    double before = 0;
    for (qsizetype size = from; steps-- > 0; size *= 2) {
        const QByteArray text = make(size);
        IcsParseResult result;
        const double ms = MedianMs(3, [&] { result = ParseIcs(text); });
        std::printf(
            "%-26s %9.1f KB %9.1f ms  x%.1f  %s\n", name, double(text.size()) / 1024, ms,
            before > 0 ? ms / before : 0.0,
            result.refusal.isEmpty()
                ? qPrintable(QStringLiteral("%1 read, %2 skipped").arg(result.items.size()).arg(result.skipped.size()))
                : qPrintable(result.refusal));
        before = ms;
    }
}

} // namespace

int main()
{
    series("one long line", 1 << 20, 5, longLine);
    series("one long line, folded", 1 << 20, 5, foldedLine);
    series("nested (refused)", 1 << 20, 4, nested);
    series("yearly, never matching", 64 << 10, 4, unmatchedYearly);
    series("a time zone a task", 64 << 10, 5, zones);
    return 0;
}
