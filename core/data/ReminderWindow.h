#pragma once
// The week a reminder looks at, with the C library alone: the one rule of
// which days and months are due, shared by Zoltrun's first look (before any
// Qt library is loaded) and the data library's scan.
#include <string>
#include <vector>

// Today and this many days after it are due.
inline constexpr int kReminderDaysAhead = 7;

struct MonthDay
{
    int month = 0;
    int day = 0;
    bool operator==(const MonthDay&) const = default;
};

// The days and months due on the day `year`-`month`-`day` (a real day of the
// Gregorian calendar): today's and those of the seven days after it, in that
// order, over the end of a month or a year; 29 February also on 28 February
// of a year without one, since a birthday on it is kept then. Empty when the
// day is not a real one.
std::vector<MonthDay> ReminderWindow(int year, int month, int day);

// The same days and months as 'MM-DD', the ending of a stored date, in the
// same order.
std::vector<std::string> ReminderWindowEndings(int year, int month, int day);
