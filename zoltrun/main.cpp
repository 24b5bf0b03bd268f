// Zoltrun, the start-up reminder: the birthdays and dates to remember of the
// coming week in a small window, or nothing at all when none are due.
//
// The scan needs no display: it runs under a plain QCoreApplication, and the
// program links no GUI library at all. The window part (the alert and the
// reports) is a module carried inside the program and loaded only when there
// is something to show. With nothing due the program ends without loading
// any of it, so it costs little at every login and works where there is no
// display at all.
#include "AlertModule.h"
#include "Clock.h"
#include "Database.h"
#include "ReminderScan.h"
#include "ZoltrunAlert.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

ZoltrunOutcome scan(int& argc, char** argv)
{
    QCoreApplication core(argc, argv);
    ZoltrunOutcome outcome;
    outcome.connectFailure = OpenProgramDatabase();
    if (!outcome.connectFailure) {
        outcome.scan = ScanReminders(Clock::today());
    }
    CloseDatabase();
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    const ZoltrunOutcome outcome = scan(argc, argv);
    const ReminderScanResult& found = outcome.scan;
    if (!outcome.connectFailure && !found.failure && found.skipped == 0 && found.lines.isEmpty()) {
        return 0; // nothing due: end at once
    }
    QString error;
    const ZoltrunShowFunction show = LoadAlertModule(error);
    if (!show) {
        // No window can show it: the terminal or the session's log is all there is.
        std::fprintf(stderr, "Zoltrun: не удалось загрузить окно напоминания: %s\n", qPrintable(error));
        return 1;
    }
    return show(&argc, argv, &outcome);
}
