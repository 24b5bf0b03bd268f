// Vestrel, the phone directory: groups in a tree, their contacts in a list.
#include "Application.h"
#include "CommandLine.h"
#include "Database.h"
#include "SingleInstance.h"
#include "Vestrel.h"
#include "frmMain.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv)
{
    if (const auto status =
            ReadCommandLine(argc, argv, {QStringLiteral("Vestrel"), QStringLiteral("Телефонный справочник."), true})) {
        return *status;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vestrel"));
    SetUpApplication(app);

    // Started again on the same file: the running directory comes to the front.
    SingleInstance instance(QStringLiteral("Vestrel"), ProgramDatabaseFile().value_or(QByteArray()));
    if (instance.handedOver()) {
        return 0;
    }
    QPointer<frmMain> window = Main();
    instance.onActivate([window] { BringToFront(window); });
    // Closing the main window ends the program, whatever else is open.
    QObject::connect(window, &frmMain::unloaded, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
