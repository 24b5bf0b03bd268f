#pragma once
#include <QDate>
#include <QString>
#include <QTime>

// The planner's program-wide state beside its connection: the two filter
// modes of the task list. 1 = current tasks (dated before the coming
// midnight), 2 = all dates; 1 = pending, 2 = done, 3 = both.
extern qint16 iShowTime;
extern qint16 iShowNew;

class frmProblems;

// Today's weekday (from Clock) in Russian, capitalised: "Воскресенье".
QString GetWeekdayName();

// Reads a date and time as the task list shows it ("05.03.2024 9:05:07",
// "05.03.2024" at midnight) and writes it in the layout of the task editor's
// field, "05.03.2024 09:05:07". A text that is not a date and time gives
// "00.00.0000 00:00:00".
QString FormatDateTimeText(const QString& text);

// A date literal month first whatever the locale: "03/05/2024" for 5 March
// 2024; a year below 1000 has leading zeros ("0999"). The task query binds its
// date bound instead (TaskQueryValues), in the stored form.
QString SqlDateLiteral(const QDate& date);

// How the task list shows a moment: day.month.four-digit year, a space and
// H:mm:ss (hours without a leading zero); the date alone at exactly midnight.
// Independent of the machine's locale.
QString ListDateTimeText(const QDate& date, const QTime& time);

// The start-up: the filter modes to current and pending, the task window
// loaded (connection, tray icon, first refresh) and shown, then the reminder
// scan. Returns the task window, which deletes itself when closed.
frmProblems* Main();
