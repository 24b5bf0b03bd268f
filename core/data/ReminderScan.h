#pragma once
#include "SqlError.h"

#include <QDate>
#include <QStringList>
#include <optional>

// When a yearly day and month next falls on or after `today`: in today's
// year, or in the next one when it has passed already. 29 February falls on
// 28 February in a year without one.
QDate NextOccurrence(int month, int day, const QDate& today);

struct ReminderScanResult
{
    QStringList lines;               // birthday lines first, then the dates to remember
    std::optional<SqlError> failure; // set when a query failed; lines are then incomplete
    int skipped = 0;                 // rows left out because their date could not be read
};

// The report of rows a scan left out, for after the alert: empty when none were.
std::optional<SqlError> SkippedRowsReport(const ReminderScanResult& scan);

// The birthdays and dates to remember that fall from `today` to seven days
// after it, both included, read from dbConnection.
ReminderScanResult ScanReminders(const QDate& today);

// "Даты:" and one line per reminder, joined by line breaks.
QString ReminderText(const QStringList& lines);
