// Dolmira, the task planner: tasks with a due moment, pending or done, under
// a date filter and a state filter; lives in the tray when minimised.
#include "Application.h"
#include "CommandLine.h"
#include "Database.h"
#include "PlannerModule.h"
#include "SingleInstance.h"
#include "frmProblems.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv)
{
    if (const auto status =
            ReadCommandLine(argc, argv, {QStringLiteral("Dolmira"), QStringLiteral("Планировщик задач."), true})) {
        return *status;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Dolmira"));
    SetUpApplication(app);
    // The task window may hide in the tray while the alert window closes:
    // only closing the task window ends the program.
    app.setQuitOnLastWindowClosed(false);

    // Started again on the same file: the running planner comes out of the
    // tray or from behind other windows, in normal state.
    SingleInstance instance(QStringLiteral("Dolmira"), ProgramDatabaseFile().value_or(QByteArray()));
    if (instance.handedOver()) {
        return 0;
    }
    QPointer<frmProblems> window = Main();
    window->startDueNotifications();
    instance.onActivate([window](const QString&) {
        if (window) {
            window->restoreFromTray();
        }
    });
    return app.exec();
}
