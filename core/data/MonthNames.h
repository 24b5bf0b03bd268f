#pragma once
#include <QString>

// The capitalised Russian month name (nominative) of a date given as text:
// the Russian short form "05.03.2000", or a stored text "2000-03-05"
// (a time may follow either). A text that is not a date gives the name of
// today's month. Callers show it in lower case.
QString GetMonthName(const QString& text);

// The capitalised Russian month name (nominative) of month 1 to 12; the
// empty text for any other number.
QString MonthName(int month);
