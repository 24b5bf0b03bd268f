#include "PlannerModule.h"

#include "Clock.h"
#include "Reminders.h"
#include "frmAlert.h"
#include "frmProblems.h"

#include <QApplication>

qint16 iShowTime = 1;
qint16 iShowNew = 1;

QString GetWeekdayName()
{
    static const char16_t* const names[] = {u"Понедельник", u"Вторник", u"Среда",      u"Четверг",
                                            u"Пятница",     u"Суббота", u"Воскресенье"};
    return QString::fromUtf16(names[Clock::today().dayOfWeek() - 1]);
}

frmProblems* Main()
{
    iShowTime = 1;
    iShowNew = 1;
    auto* window = new frmProblems; // loading: connection, tray icon, first refresh
    window->show();                 // out of the task bar and window list once it is mapped
    ShowReminders();
    // The window manager may give the keyboard to no window when the alert
    // (or an error report of the scan) goes away, since the task window is
    // kept out of the task bar: the task window takes it back.
    auto takeBack = [window] {
        if (window->isVisible() && !window->isMinimized()) {
            window->activateWindow();
        }
    };
    bool alertShown = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmAlert*>(top) && top->isVisible()) {
            QObject::connect(top, &QObject::destroyed, window, takeBack);
            alertShown = true;
        }
    }
    if (!alertShown) {
        takeBack();
    }
    return window;
}
