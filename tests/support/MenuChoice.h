#pragma once
// Chooses in a pop-up menu from the test, as the user does with the keyboard.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <memory>

// Chooses the entry `text` of the next pop-up menu once it shows; records the
// entries it had ("-" for a separator). Start it before the call that opens
// the menu; that call returns once the entry is chosen.
inline std::shared_ptr<QStringList> chooseInNextMenu(const QString& text)
{
    auto entries = std::make_shared<QStringList>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, entries, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        for (QAction* a : menu->actions()) {
            *entries << (a->isSeparator() ? QString("-") : a->text());
            if (a->text() == text) {
                menu->setActiveAction(a);
            }
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
    return entries;
}
