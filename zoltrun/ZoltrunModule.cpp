// The part of Zoltrun that runs on Qt: loaded by the program when it was
// given arguments, or its quick look found a birthday or a date in the
// coming week, or could not look (see QuickLook.h). It reads the command
// line, scans again on the data library, the one definition of what is due,
// and shows the alert or the report.
#include "ZoltrunModule.h"

#include "Application.h"
#include "Clock.h"
#include "CommandLine.h"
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
    if (const auto status =
            ReadCommandLine(argc, argv,
                            {QStringLiteral("Zoltrun"),
                             QStringLiteral("Показывает дни рождения и памятные даты ближайшей недели; если их нет,\n"
                                            "сразу завершается."),
                             false})) {
        return *status;
    }
    const Outcome outcome = scan(argc, argv);
    const ReminderScanResult& found = outcome.scan;
    if (!outcome.connectFailure && !found.failure && found.skipped == 0 && found.lines.isEmpty()) {
        return 0; // nothing due after all: end at once
    }
    if (!HasDisplay()) {
        // Nothing can be shown: the failure at least is on stderr.
        if (outcome.connectFailure) {
            WriteErrorLine(outcome.connectFailure->number, outcome.connectFailure->description);
        } else if (found.failure) {
            WriteErrorLine(found.failure->number, found.failure->description);
        }
        ReportNoDisplay(QStringLiteral("Zoltrun"));
        return 1;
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
