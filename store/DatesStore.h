#pragma once
#include <QDate>
#include <QString>
#include <functional>

// One date to remember of TBL_DATES as it is read back.
struct DateToRemember
{
    qint64 id = 0;
    QDate date;       // DATES: the day and month in the year 2000
    QString fullName; // FULLNAME, what the event is; the empty text when it is Null
};

// Every statement on TBL_DATES, through dbConnection. Each throws SqlError
// when the database refuses it.
namespace DatesStore {

// The number of the failure of a change by ID that found no row, because
// another program removed it meanwhile (the engine's "not found").
inline constexpr qint32 kRowGone = 12;

// Hands each date to remember to `visit` as it is read, by month and day.
// Also throws when a DATES value is not a date; the dates before it have been
// visited by then.
void forEachDate(const std::function<void(const DateToRemember&)>& visit);

// Adds a date to remember and returns its ID. `date` is the day and month
// in the year 2000, the one year the table stores.
qint64 insertDate(const QDate& date, const QString& fullName);

// Gives date `id` a new day and month (in the year 2000) and text. Both
// throw kRowGone, with "Событие не найдено в базе данных: ...", when there is
// no date `id`.
void updateDate(qint64 id, const QDate& date, const QString& fullName);
void deleteDate(qint64 id);

} // namespace DatesStore
