/*
 * Reads a date text by trying a few fixed formats in turn, takes today's date when none fits, and
 * uses the month number to pick a name from a table.
 */
#include "MonthNames.h"

#include "Clock.h"

#include <QDate>

namespace {

QDate readDate(const QString& text)
{
    // Only the part before the first space is matched, since fromString needs the whole text to
    // fit: "2000-03-05 10:00:00" is read as "2000-03-05".
    const QString datePart = text.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(datePart, QLatin1String(format));
        if (date.isValid()) {
            return date;
        }
    }
    return {};
}

} // namespace

QString MonthName(int month)
{
    static const char16_t* const names[] = {u"Январь", u"Февраль", u"Март",     u"Апрель",  u"Май",    u"Июнь",
                                            u"Июль",   u"Август",  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
    return month >= 1 && month <= 12 ? QString::fromUtf16(names[month - 1]) : QString();
}

QString GetMonthName(const QString& text)
{
    QDate date = readDate(text);
    if (!date.isValid()) {
        date = Clock::today();
    }
    return MonthName(date.month());
}
