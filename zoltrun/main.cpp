// Zoltrun, the start-up reminder: the birthdays and dates to remember of the
// coming week in a small window, or nothing at all when none are due.
#include "Application.h"
#include "Database.h"
#include "ReminderScan.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zoltrun"));
    SetUpApplication(app);

    ConnectDatabase();
    ShowReminders();
    if (QApplication::topLevelWidgets().isEmpty()) {
        return 0; // nothing due: end at once
    }
    return app.exec();
}
