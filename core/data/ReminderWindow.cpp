/*
 * Steps through the calendar from a given day and collects 'MM-DD' texts, with plain integers and
 * its own month lengths.
 */
#include "ReminderWindow.h"

#include <cstdio>

namespace {

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
}

} // namespace

std::vector<std::string> ReminderWindowEndings(int year, int month, int day)
{
    std::vector<std::string> endings;
    // The month is checked first, since daysIn uses it as an array index.
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) {
        return endings;
    }
    const auto add = [&](int m, int d) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d-%02d", m, d);
        endings.emplace_back(text);
    };
    for (int i = 0; i <= kReminderDaysAhead; ++i) {
        add(month, day);
        // From 27 February 2023 the list runs 02-27, 02-28, 02-29, 03-01.
        if (month == 2 && day == 28 && !isLeap(year)) {
            add(2, 29);
        }
        // After 31 December the year moves on too, as leap years depend on it.
        if (++day > daysIn(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    return endings;
}
