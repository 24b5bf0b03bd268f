// The part of Zoltrun that runs on Qt: loaded by the program only when its
// quick look found a birthday or a date in the coming week, or could not
// look (see QuickLook.h). It scans again on the data library, the one
// definition of what is due, and shows the alert or the report.
#include "ZoltrunModule.h"

#include "Application.h"
#include "Clock.h"
#include "Database.h"
#include "ReminderScan.h"
#include "Reminders.h"
#include "ReportError.h"

#include <QApplication>
#include <QCoreApplication>
#include <optional>

namespace {

struct Outcome
{
    std::optional<SqlError> connectFailure;
    ReminderScanResult scan;
};

// The scan needs no display: it runs under a plain QCoreApplication, and the
// GUI starts only when there is something to show.
Outcome scan(int& argc, char** argv)
{
    QCoreApplication core(argc, argv);
    Outcome outcome;
    outcome.connectFailure = OpenProgramDatabase();
    if (!outcome.connectFailure) {
        outcome.scan = ScanReminders(Clock::today());
    }
    CloseDatabase();
    return outcome;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ZoltrunMain(int argc, char** argv)
{
    const Outcome outcome = scan(argc, argv);
    const ReminderScanResult& found = outcome.scan;
    if (!outcome.connectFailure && !found.failure && found.skipped == 0 && found.lines.isEmpty()) {
        return 0; // nothing due after all: end at once
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zoltrun"));
    SetUpApplication(app);
    if (outcome.connectFailure) {
        ReportError(*outcome.connectFailure);
        return 1; // as ConnectDatabase ends a program it could not connect
    }
    // After any report the status says that something went wrong, also when
    // the alert showed what could be read.
    const bool reported = ShowReminders(found);
    const int status = found.lines.isEmpty() ? 0 : app.exec();
    return reported ? 1 : status;
}
