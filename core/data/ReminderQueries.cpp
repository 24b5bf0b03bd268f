/*
 * Builds the query text by walking the days of a leap year and pairing each with the one before
 * it.
 */
#include "ReminderQueries.h"

#include <cstdio>

namespace {

// 'MM-DD' of a day.
std::string dayEnding(int month, int day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d", month, day);
    return text;
}

} // namespace

std::string OddBirthdaysSql(const std::string& columns)
{
    // February has 29 days here, so '02-29' is a bound and not an odd value.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Every text sorts after every number: the first gap starts below the
    // empty text.
    std::string gaps = "(-1, '01-01')";
    std::string previous = "01-01";
    for (int month = 1; month <= 12; ++month) {
        // January starts at 2 because '01-01' already closes the first gap.
        for (int day = month == 1 ? 2 : 1; day <= days[month - 1]; ++day) {
            const std::string ending = dayEnding(month, day);
            gaps += ", ('" + previous + "', '" + ending + "')";
            previous = ending;
        }
    }
    // Both comparisons are strict: '03-12' lies in no gap, while '03-12 00:00:00' lies between
    // '03-12' and '03-13'.
    return "WITH gaps(low, high) AS (VALUES " + gaps + ") SELECT " + columns +
           " FROM gaps CROSS JOIN TBL_PRIVATE WHERE substr(BIRTHDAY, 6) > gaps.low AND substr(BIRTHDAY, 6) < "
           "gaps.high UNION ALL SELECT " +
           columns + " FROM TBL_PRIVATE WHERE substr(BIRTHDAY, 6) > '" + previous + "'";
}
