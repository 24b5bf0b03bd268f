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

void ShowReminders()
{
    const ReminderScanResult scan = ScanReminders(Clock::today());
    if (scan.failure) {
        ReportError(*scan.failure);
        return;
    }
    if (!scan.lines.isEmpty()) {
        ShowReminderAlert(scan.lines);
    }
}
