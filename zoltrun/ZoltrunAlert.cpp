// The window part of Zoltrun: built as a module of its own, so that the
// program links none of the GUI libraries and loads them only when it has
// something to show.
#include "ZoltrunAlert.h"

#include "Application.h"
#include "Reminders.h"
#include "ReportError.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) int ZoltrunShowOutcome(int* argc, char** argv,
                                                                          const ZoltrunOutcome* outcome)
{
    QApplication app(*argc, argv);
    app.setApplicationName(QStringLiteral("Zoltrun"));
    SetUpApplication(app);
    if (outcome->connectFailure) {
        ReportError(*outcome->connectFailure);
        return 1; // as ConnectDatabase ends a program it could not connect
    }
    const ReminderScanResult& found = outcome->scan;
    // After any report the status says that something went wrong, also when
    // the alert showed what could be read.
    const bool reported = ShowReminders(found);
    const int status = found.lines.isEmpty() ? 0 : app.exec();
    return reported ? 1 : status;
}
