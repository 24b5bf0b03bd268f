/*
 * Collects the reminder lines for a short window of days starting today. The window's
 * month-and-day keys narrow each SQL read; each stored date that can be parsed is then moved to
 * its next yearly occurrence and compared with the window's end. Birthdays go straight into the
 * result, while the other dates are held until they are sorted by occurrence. Unreadable dates are
 * counted, and a database failure is stored in the result rather than thrown on.
 */
#include "ReminderScan.h"

#include "Database.h"
#include "DayMonth.h"

#include <QSqlQuery>
#include <algorithm>

namespace {

constexpr int kDaysAhead = 7;

// The stored 'MM-DD' endings that can fall in the window: reading only the
// rows that match (through the index on that ending) keeps the scan cheap on
// a large directory.
QStringList windowKeys(const QDate& today)
{
    // Both ends count, so there are eight days: from 28 December the keys run 12-28 to 12-31, then
    // 01-01 to 01-04.
    QStringList keys;
    for (int i = 0; i <= kDaysAhead; ++i) {
        const QDate d = today.addDays(i);
        keys << d.toString(QStringLiteral("MM-dd"));
        // In a common year no day formats as 02-29, yet NextOccurrence puts such rows on 28
        // February; without this extra key the query would not return them.
        if (d.month() == 2 && d.day() == 28 && !QDate::isLeapYear(d.year())) {
            keys << QStringLiteral("02-29");
        }
    }
    return keys;
}

QSqlQuery openScan(const QString& columns, const QString& table, const QString& tail, const QStringList& keys)
{
    QSqlQuery query(dbConnection());
    query.setForwardOnly(true);
    QString placeholders = QStringLiteral("?");
    placeholders += QStringLiteral(", ?").repeated(int(keys.size()) - 1);
    // The date column must come first in `columns`: section cuts "BIRTHDAY" out of "BIRTHDAY,
    // FULLNAME", and substr from the sixth character leaves "03-05" of "2000-03-05". Names are
    // pasted into the SQL, so only the keys are bound.
    Prepare(query, QStringLiteral("SELECT %1 FROM %2 WHERE substr(%3, 6) IN (%4)%5")
                       .arg(columns, table, columns.section(QLatin1Char(','), 0, 0), placeholders, tail));
    for (const QString& key : keys) {
        query.addBindValue(key);
    }
    Exec(query);
    return query;
}

QString line(const QDate& stored, const QString& separator, const QString& name)
{
    return DayMonthCaption(stored) + separator + name;
}

} // namespace

QDate NextOccurrence(int month, int day, const QDate& today)
{
    auto inYear = [&](int year) {
        if (month == 2 && day == 29 && !QDate::isLeapYear(year)) {
            return QDate(year, 2, 28);
        }
        return QDate(year, month, day);
    };
    // The leap rule is applied to each year separately: for 29 February asked on 1 March 2023, the
    // candidate 2023-02-28 has passed, so the result is 2024-02-29.
    const QDate candidate = inYear(today.year());
    return candidate >= today ? candidate : inYear(today.year() + 1);
}

ReminderScanResult ScanReminders(const QDate& today)
{
    ReminderScanResult result;
    const QDate end = today.addDays(kDaysAhead);
    const QStringList keys = windowKeys(today);
    try {
        {
            // In the table's own order, as an unsorted read would give them.
            QSqlQuery query = openScan(QStringLiteral("BIRTHDAY, FULLNAME"), QStringLiteral("TBL_PRIVATE"),
                                       QStringLiteral(" ORDER BY ID"), keys);
            while (query.next()) {
                // A date another tool stored in a form of its own costs that
                // row only, not the lines of every other one.
                const auto date = ParseStoredDate(query.value(0));
                if (!date) {
                    ++result.skipped;
                    continue;
                }
                const QDate stored = *date;
                const QDate due = NextOccurrence(stored.month(), stored.day(), today);
                if (due <= end) {
                    result.lines << line(stored, QStringLiteral(" - День рождения у "), query.value(1).toString());
                }
            }
        }
        struct Due
        {
            QDate date;
            QString text;
        };
        // The query orders by stored text, not by occurrence, so the lines wait here for the sort.
        // Rows due on the same day keep the query's order: 28 February stays ahead of 29 February
        // when both fall on the 28th.
        QList<Due> dates;
        QSqlQuery query = openScan(QStringLiteral("DATES, FULLNAME"), QStringLiteral("TBL_DATES"),
                                   QStringLiteral(" ORDER BY DATES"), keys);
        while (query.next()) {
            const auto date = ParseStoredDate(query.value(0));
            if (!date) {
                ++result.skipped;
                continue;
            }
            const QDate stored = *date;
            const QDate due = NextOccurrence(stored.month(), stored.day(), today);
            if (due <= end) {
                dates.append({due, line(stored, QStringLiteral(" - "), query.value(1).toString())});
            }
        }
        // From today on: over the new year, 31 December before 1 January.
        std::stable_sort(dates.begin(), dates.end(), [](const Due& a, const Due& b) { return a.date < b.date; });
        for (const Due& d : dates) {
            result.lines << d.text;
        }
    } catch (const SqlError& error) {
        // Birthday lines already added stay in the result; entries still waiting in `dates` are
        // lost, as they are copied only after the sort.
        result.failure = error;
    }
    return result;
}

std::optional<SqlError> SkippedRowsReport(const ReminderScanResult& scan)
{
    if (scan.skipped == 0) {
        return std::nullopt;
    }
    return SqlError(-1, QStringLiteral("Записей, дату которых не удалось прочитать: %1. "
                                       "Они не показаны в напоминании.")
                            .arg(scan.skipped));
}

QString ReminderText(const QStringList& lines)
{
    QStringList all{QStringLiteral("Даты:")};
    all += lines;
    return all.join(QLatin1Char('\n'));
}
