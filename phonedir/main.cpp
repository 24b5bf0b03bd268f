// Vestrel, the phone directory: groups in a tree, their contacts in a list.
#include "Application.h"
#include "Vestrel.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vestrel"));
    SetUpApplication(app);

    frmMain* window = Main();
    // Closing the main window ends the program, whatever else is open.
    QObject::connect(window, &frmMain::unloaded, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
