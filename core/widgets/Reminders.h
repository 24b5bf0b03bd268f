#pragma once
#include <QStringList>

struct ReminderScanResult;

// Runs the reminder scan for Clock::today(). Shows frmAlert, without waiting,
// when it found something; reports a failure with ReportError and shows
// nothing then. Rows whose date could not be read are left out and reported
// after the alert has shown.
void ShowReminders();
// The same for a scan already made; true when it reported anything.
bool ShowReminders(const ReminderScanResult& scan);

// Shows frmAlert, without waiting, with the lines of a scan.
void ShowReminderAlert(const QStringList& lines);
