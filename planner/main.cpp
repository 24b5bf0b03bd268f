// Dolmira, the task planner: tasks with a due moment, pending or done, under
// a date filter and a state filter; lives in the tray when minimised.
#include "Application.h"
#include "PlannerModule.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Dolmira"));
    SetUpApplication(app);
    // The task window may hide in the tray while the alert window closes:
    // only closing the task window ends the program.
    app.setQuitOnLastWindowClosed(false);
    Main();
    return app.exec();
}
