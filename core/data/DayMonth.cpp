/*
 * Converts dates between stored text, the typed day-and-month field and display captions; the two
 * parsers return nothing for input they reject, while the formatters expect a valid date.
 */
#include "DayMonth.h"

#include "MonthNames.h"

std::optional<QDate> ParseStoredDate(const QVariant& value)
{
    if (value.isNull()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    // "2000-03-05" and "2000-03-05 00:00:00" pass, and the time is dropped; "2000-03-05T00:00:00"
    // does not, as position 10 must hold a space.
    if (text.size() < 10 || (text.size() > 10 && text.at(10) != QLatin1Char(' '))) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString StoredDateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> ParseTypedDayMonth(const QString& typed)
{
    if (typed.size() != 5 || typed.at(2) != QLatin1Char('.')) {
        return std::nullopt;
    }
    for (int i : {0, 1, 3, 4}) {
        // isDigit also accepts the digits of other scripts, which lie above '9' in Unicode, so the
        // second test keeps only ASCII ones.
        if (!typed.at(i).isDigit() || typed.at(i).unicode() > '9') {
            return std::nullopt;
        }
    }
    const QDate date(kDayMonthYear, typed.mid(3, 2).toInt(), typed.left(2).toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString TypedDayMonthText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM"));
}

QString ShortDateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString DayMonthCaption(const QDate& date)
{
    return QString::number(date.day()) + QLatin1Char(' ') + MonthName(date.month()).toLower();
}
