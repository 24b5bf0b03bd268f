#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

// Day-and-month dates (birthdays, dates to remember) are stored as the date
// of that day and month in the year 2000, as SQLite date text 'YYYY-MM-DD'.
inline constexpr int kDayMonthYear = 2000;

// Reads a stored date text ('YYYY-MM-DD', optionally followed by a time);
// nothing for Null or a text of another form.
std::optional<QDate> ParseStoredDate(const QVariant& value);

// The stored text of a date: 'YYYY-MM-DD'.
QString StoredDateText(const QDate& date);

// Reads what the user typed in a "##.##" field ("05.03") as that day and
// month in the year 2000; nothing when it is not a real day of that year
// (so 29.02 is accepted, 30.02, 00.05 and "1_.0_" are not).
std::optional<QDate> ParseTypedDayMonth(const QString& typed);

// The text a "##.##" field shows for a stored date: "05.03".
QString TypedDayMonthText(const QDate& date);

// The short date form of the Russian locale, "05.03.2000".
QString ShortDateText(const QDate& date);

// How lists show a day and month: the day without a leading zero, a space and
// the month name in lower case, "5 март".
QString DayMonthCaption(const QDate& date);
