#include "Vestrel.h"

#include "Reminders.h"
#include "frmMain.h"
#include "frmSplash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <memory>

frmMain* Main()
{
    QPointer<frmSplash> splash = new frmSplash;
    splash->show();
    // Nothing can paint the splash during the wait: paint it now, once the
    // window system has put it on screen.
    QElapsedTimer waited;
    waited.start();
    while (splash && waited.elapsed() < 500 && !(splash->windowHandle() && splash->windowHandle()->isExposed())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    if (splash) {
        splash->repaint();
        QCoreApplication::processEvents(); // hands the picture to the window system
    }
    QThread::msleep(1000);

    auto window = std::make_unique<frmMain>();
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The splash stays on top of every window: a start-up failure is
    // reported only once it is gone, or the report would open hidden under
    // it, and the keyboard with it.
    window->Form_Load([&splash] { delete splash.data(); });
    window->show();
    frmMain* shown = window.release();

    if (splash) {
        splash->close();
    }
    ShowReminders();
    return shown;
}
