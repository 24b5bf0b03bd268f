#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

// The planner's texts of a task's moment, apart from the windows (no Qt Gui
// or Widgets), so that they are tested and fuzzed on their own. The stored
// form, 'YYYY-MM-DD HH:MM:SS', is TaskStore's (StoredDateTimeText,
// ParseStoredDateTime).

// The task dialog's field, "##.##.#### ##:##:##": a day and time of day in
// its layout, two digits for each part and four for the year
// ("10.02.2006 09:05:07"); "00.00.0000 00:00:00" when either is not valid
// or the year has more than four digits or is below 1.
QString TypedDateTimeText(const QDate& date, const QTime& time);

// Reads the field's text, "dd.MM.yyyy HH:mm:ss": every place an ASCII digit,
// a real day of its month, hours up to 23, minutes and seconds up to 59;
// nothing otherwise. The moment is a wall-clock one, in UTC: a time that the
// local clock skipped when it was put forward is still the time typed.
std::optional<QDateTime> ParseTypedDateTime(const QString& text);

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
// The same text written to `out`, which has room for 32 units; returns its length.
qsizetype PutListDateTimeText(char16_t* out, const QDate& date, const QTime& time);
