#pragma once
#include <QStringList>

// Runs the reminder scan for Clock::today(). Shows frmAlert, without waiting,
// when it found something; reports a failure with ReportError and shows
// nothing then.
void ShowReminders();

// Shows frmAlert, without waiting, with the lines of a scan.
void ShowReminderAlert(const QStringList& lines);
