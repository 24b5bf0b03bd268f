#include "ReminderScan.h"

#include "Database.h"
#include "DayMonth.h"
#include "ReminderQueries.h"
#include "ReminderWindow.h"

#include <QMap>
#include <QSqlQuery>
#include <algorithm>

namespace {

// The stored 'MM-DD' endings that can fall in the window, by the rule
// Zoltrun's first look follows too: reading only the rows that match
// (through the index on that ending) keeps the scan cheap on a large
// directory.
QStringList windowKeys(const QDate& today)
{
    QStringList keys;
    for (const std::string& ending : ReminderWindowEndings(today.year(), today.month(), today.day())) {
        keys << QString::fromStdString(ending);
    }
    return keys;
}

QSqlQuery prepared(const QString& sql)
{
    QSqlQuery query(dbConnection());
    query.setForwardOnly(true);
    Prepare(query, sql);
    return query;
}

// The birthdays whose ending is one of `keys`, found through the index on
// that ending. A row so found whose date cannot be read is one of them too:
// its ending says nothing of its day.
QSqlQuery windowBirthdays(const QStringList& keys)
{
    QString placeholders = QStringLiteral("?");
    placeholders += QStringLiteral(", ?").repeated(int(keys.size()) - 1);
    QSqlQuery query =
        prepared(QStringLiteral("SELECT ID, BIRTHDAY, FULLNAME FROM TBL_PRIVATE WHERE substr(BIRTHDAY, 6) IN (%1)")
                     .arg(placeholders));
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
    const QDate end = today.addDays(kReminderDaysAhead);
    // A stored date counts as its day and month, also in the moment form
    // another tool may have written ('2000-03-12 00:00:00'), as every window
    // shows it. One that cannot be read is counted, wherever it stands.
    const auto dueLine = [&](const QVariant& stored, const QString& separator, const QVariant& name,
                             QDate& due) -> std::optional<QString> {
        const auto date = ParseStoredDate(stored);
        if (!date) {
            ++result.skipped;
            return std::nullopt;
        }
        due = NextOccurrence(date->month(), date->day(), today);
        if (due > end) {
            return std::nullopt;
        }
        return line(*date, separator, name.toString());
    };
    try {
        {
            // In the table's own order, as an unsorted read would give them.
            QMap<qint64, QString> birthdays;
            const auto read = [&](QSqlQuery& query) {
                while (query.next()) {
                    if (query.value(1).typeId() == QMetaType::QString && query.value(1).toString().isEmpty()) {
                        continue; // an empty birthday, as Null: none at all
                    }
                    QDate due;
                    if (const auto text =
                            dueLine(query.value(1), QStringLiteral(" - День рождения у "), query.value(2), due)) {
                        birthdays.insert(query.value(0).toLongLong(), *text);
                    }
                }
            };
            QSqlQuery window = windowBirthdays(windowKeys(today));
            read(window);
            // The moment form and the unreadable ones, wherever they stand.
            QSqlQuery odd = prepared(QString::fromStdString(OddBirthdaysSql("ID, BIRTHDAY, FULLNAME")));
            Exec(odd);
            read(odd);
            result.lines = birthdays.values();
        }
        struct Due
        {
            QDate date;
            QString text;
        };
        QList<Due> dates;
        // Every row: the table has no index on the ending to find a few by,
        // and it is a short one.
        QSqlQuery query = prepared(QStringLiteral("SELECT DATES, FULLNAME FROM TBL_DATES ORDER BY DATES"));
        Exec(query);
        while (query.next()) {
            QDate due;
            if (const auto text = dueLine(query.value(0), QStringLiteral(" - "), query.value(1), due)) {
                dates.append({due, *text});
            }
        }
        // From today on: over the new year, 31 December before 1 January.
        std::stable_sort(dates.begin(), dates.end(), [](const Due& a, const Due& b) { return a.date < b.date; });
        for (const Due& d : dates) {
            result.lines << d.text;
        }
    } catch (const SqlError& error) {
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
