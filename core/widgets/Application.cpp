#include "Application.h"

#include "BusyCursor.h"
#include "Icons.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void SetUpApplication(QApplication& app)
{
    static QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(&qtTranslator);
    }
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The program's icon for every window without one of its own (message
    // boxes among them), and the menu entry the desktop matches the windows
    // to: org.morvane.Vestrel for Vestrel, and so on.
    const QString appId = QStringLiteral("org.morvane.") + QCoreApplication::applicationName();
    QGuiApplication::setDesktopFileName(appId);
    QApplication::setWindowIcon(ThemedIcon(appId));
    InstallBusyCursor();
}
