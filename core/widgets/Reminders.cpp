/*
 * Turns the result of a reminder scan into windows: an error report alone when the scan failed,
 * otherwise an alert for the lines found.
 */
#include "Reminders.h"

#include "Clock.h"
#include "ReminderScan.h"
#include "ReportError.h"
#include "frmAlert.h"

void ShowReminderAlert(const QStringList& lines)
{
    auto* alert = new frmAlert(ReminderText(lines));
    alert->show();
}

bool ShowReminders(const ReminderScanResult& scan)
{
    if (scan.failure) {
        ReportError(*scan.failure);
        return true;
    }
    // No lines means no alert, yet skipped rows are still reported below.
    if (!scan.lines.isEmpty()) {
        ShowReminderAlert(scan.lines);
    }
    if (const auto skipped = SkippedRowsReport(scan)) {
        ReportError(*skipped); // in front of the alert, which stays
        return true;
    }
    return false;
}

void ShowReminders()
{
    ShowReminders(ScanReminders(Clock::today()));
}
