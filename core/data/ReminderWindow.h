#pragma once
// The week a reminder looks at, with the C library alone: the one rule of
// which days and months are due, shared by Zoltrun's first look (before any
// Qt library is loaded) and the data library's scan.
#include <string>
#include <vector>

// Today and this many days after it are due.
inline constexpr int kReminderDaysAhead = 7;

// The days and months due on the day `year`-`month`-`day` (a real day of the
// Gregorian calendar) as 'MM-DD', the ending of a stored date: today's and
// those of the seven days after it, in that order, over the end of a month
// or a year; '02-29' also after '02-28' of a year without 29 February, since
// a birthday on it is kept then. Empty when the day is not a real one.
std::vector<std::string> ReminderWindowEndings(int year, int month, int day);
