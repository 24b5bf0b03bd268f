#pragma once
#include "DateTimeTexts.h" // the moment's texts, used with these

#include <QString>

// The planner's program-wide state beside its connection: the two filter
// modes of the task list. 1 = current tasks (dated before the coming
// midnight), 2 = all dates; 1 = pending, 2 = done, 3 = both.
extern qint16 iShowTime;
extern qint16 iShowNew;

class frmProblems;

// Today's weekday (from Clock) in Russian, capitalised: "Воскресенье".
QString GetWeekdayName();

// The start-up: the filter modes to current and pending, the task window
// loaded (connection, tray icon, first refresh) and shown, then the reminder
// scan. Returns the task window, which deletes itself when closed.
frmProblems* Main();
