/*
 * Builds and reads the texts of a moment: fixed places of digits joined by dots, colons or
 * slashes. Text coming in is matched against a layout first and then checked as a real date and
 * time, so a well-formed 31.02 is still refused. Bad input is answered by a return value, either
 * no value or the all-zero text. The list's text has a single builder that fills the caller's
 * buffer, and the QString form wraps it.
 */
#include "DateTimeTexts.h"

#include <QRegularExpression>

namespace {

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString fourDigits(int n)
{
    return QString::number(n).rightJustified(4, QLatin1Char('0'));
}

// Writes `n` with at least `width` digits, leading zeros before it, at `out`;
// returns the end of what it wrote.
char16_t* putDigits(char16_t* out, int n, int width)
{
    // The sign is not counted in `width`: -44 at width 4 gives "-0044".
    if (n < 0) {
        *out++ = u'-';
        n = -n;
    }
    char16_t reversed[12];
    int count = 0;
    // Digits come out lowest first; running the body at least once gives 0 its digit.
    do {
        reversed[count++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count < width) {
        reversed[count++] = u'0';
    }
    while (count > 0) {
        *out++ = reversed[--count];
    }
    return out;
}

} // namespace

QString TypedDateTimeText(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999) {
        return QStringLiteral("00.00.0000 00:00:00");
    }
    return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QDateTime> ParseTypedDateTime(const QString& text)
{
    static const QString layout = QStringLiteral("##.##.#### ##:##:##");
    // Equal lengths let the loop below index both texts with the same `i`.
    if (text.size() != layout.size()) {
        return std::nullopt;
    }
    for (int i = 0; i < layout.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (layout.at(i) == u'#' ? (c < u'0' || c > u'9') : c != layout.at(i).unicode()) {
            return std::nullopt;
        }
    }
    // The parts sit at fixed offsets: in "10.02.2006 09:05:07" the year starts at 6, the month at
    // 3, the hour at 11.
    const QDate date(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
    const QTime time(text.mid(11, 2).toInt(), text.mid(14, 2).toInt(), text.mid(17, 2).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

QString FormatDateTimeText(const QString& text)
{
    // The list's own form, and the stored form for good measure.
    static const QRegularExpression dayFirst(
        QStringLiteral(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    // Groups 4 to 6 are hour, minute and second in both patterns, so the code after the branches
    // serves either; only the date groups differ in order.
    static const QRegularExpression stored(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    int day = 0, month = 0, year = 0;
    QRegularExpressionMatch m = dayFirst.match(text);
    if (m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
    } else if ((m = stored.match(text)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        return QStringLiteral("00.00.0000 00:00:00");
    }
    // A group that took no part in the match reads as 0: "5.3.2024 9:05" becomes "05.03.2024
    // 09:05:00".
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second)) {
        return QStringLiteral("00.00.0000 00:00:00");
    }
    return twoDigits(day) + QLatin1Char('.') + twoDigits(month) + QLatin1Char('.') + fourDigits(year) +
           QLatin1Char(' ') + twoDigits(hour) + QLatin1Char(':') + twoDigits(minute) + QLatin1Char(':') +
           twoDigits(second);
}

QString SqlDateLiteral(const QDate& date)
{
    return twoDigits(date.month()) + QLatin1Char('/') + twoDigits(date.day()) + QLatin1Char('/') +
           fourDigits(date.year());
}

QString ListDateTimeText(const QDate& date, const QTime& time)
{
    // Even a signed ten-digit year fits: 6 units for day and month, 11 for the year, 9 for the
    // time.
    char16_t text[32];
    return QString(reinterpret_cast<const QChar*>(text), PutListDateTimeText(text, date, time));
}

qsizetype PutListDateTimeText(char16_t* out, const QDate& date, const QTime& time)
{
    // Written in one go: the list makes one of these for every task, and a
    // refresh of a long list should not spend its time on small texts. The
    // day's parts in one reading of the date, the time's from its seconds;
    // two digits of a number below 100 at a time.
    const auto two = [](char16_t* at, int n) {
        at[0] = char16_t(u'0' + n / 10);
        at[1] = char16_t(u'0' + n % 10);
        return at + 2;
    };
    int year = 0, month = 0, day = 0;
    // An invalid date yields three zeros here, and so the text "00.00.0000".
    date.getDate(&year, &month, &day);
    char16_t* end = two(out, day);
    *end++ = u'.';
    end = two(end, month);
    *end++ = u'.';
    // 2024 is written as 20 and 24; other years take the slower way, 987 as "0987" and 12024 with
    // all five digits.
    end = year >= 1000 && year <= 9999 ? two(two(end, year / 100), year % 100) : putDigits(end, year, 4);
    // Milliseconds are dropped, so half a second past midnight still shows the date alone.
    const int seconds = time.msecsSinceStartOfDay() / 1000;
    if (seconds != 0) {
        *end++ = u' ';
        // 9:05:07 is 32707 seconds: 32707 / 3600 = 9, 545 % 60 = 5, 32707 % 60 = 7.
        const int hours = seconds / 3600;
        end = hours >= 10 ? two(end, hours) : putDigits(end, hours, 1);
        *end++ = u':';
        end = two(end, seconds / 60 % 60);
        *end++ = u':';
        end = two(end, seconds % 60);
    }
    // No terminating zero is written; the caller must go by this length.
    return end - out;
}
