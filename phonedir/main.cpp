// Vestrel, the phone directory: groups in a tree, their contacts in a list.
#include "Application.h"
#include "CommandLine.h"
#include "Database.h"
#include "SingleInstance.h"
#include "Vestrel.h"
#include "frmMain.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {

// Imports `file` into the directory of `window` with its report, once no
// dialog of the program is open: an import started from under an open
// contact would run inside that dialog's work.
void importWhenFree(QPointer<frmMain> window, const QString& file)
{
    if (!window) {
        return;
    }
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(200, window, [window, file] { importWhenFree(window, file); });
        return;
    }
    window->importContactFile(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto status = ReadCommandLine(
            argc, argv,
            {QStringLiteral("Vestrel"), QStringLiteral("Телефонный справочник."), true, QStringLiteral("ФАЙЛ.vcf"),
             QStringLiteral("Заданный файл vCard или CSV импортируется в справочник, с отчётом\n"
                            "о перенесённых и пропущенных контактах.")})) {
        return *status;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vestrel"));
    SetUpApplication(app);

    // Started again on the same file: the running directory comes to the
    // front, and imports the file the new start was given.
    SingleInstance instance(QStringLiteral("Vestrel"), ProgramDatabaseFile().value_or(QByteArray()), CommandLineFile());
    if (instance.handedOver()) {
        return 0;
    }
    QPointer<frmMain> window = Main();
    instance.onActivate([window](const QString& file) {
        BringToFront(window);
        if (!file.isEmpty()) {
            // Out of the hand-over's own socket handler, whose client may go meanwhile.
            QTimer::singleShot(0, window, [window, file] { importWhenFree(window, file); });
        }
    });
    if (const QString file = CommandLineFile(); !file.isEmpty()) {
        QTimer::singleShot(0, window, [window, file] { importWhenFree(window, file); });
    }
    // Closing the main window ends the program, whatever else is open.
    QObject::connect(window, &frmMain::unloaded, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
