/*
 * Answers modal widgets from inside the event loop that their blocking call runs, with a timer
 * that polls for one. The key and message-box forms only wrap their action in a lambda; the form
 * that takes a function does the waiting and recording. The timer and the returned handle share
 * one state, so either may outlive the other. closeAllTopLevels stands apart and clears away
 * leftover windows.
 */
#include "ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

ModalAnswer answerNextModal(std::function<void(QWidget*)> act, int timeoutMs)
{
    auto state = std::make_shared<ModalAnswer::State>();
    auto* timer = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, state, act, waited, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (state->stopped || !modal || !modal->isVisible()) {
            // No visible modal means another tick, until more than timeoutMs has passed. A stopped
            // handle ends the timer at its next tick, even with a modal showing.
            if (state->stopped || waited->elapsed() > timeoutMs) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Stopped before act runs, because act may spin an event loop in which another tick would
        // answer again.
        timer->stop();
        timer->deleteLater();
        // Recorded before act, which may close or destroy the widget.
        state->shown = true;
        state->title = modal->windowTitle();
        state->objectName = modal->objectName();
        if (QWidget* focus = QApplication::focusWidget()) {
            state->focusName = focus->objectName();
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            state->text = box->text();
            state->icon = box->icon();
            for (QAbstractButton* b : box->buttons()) {
                state->buttons << b->text();
            }
        }
        act(modal);
    });
    timer->start();
    return ModalAnswer(state);
}

ModalAnswer answerNextModal(Qt::Key key, int timeoutMs)
{
    return answerNextModal(
        [key](QWidget* modal) {
            // Under load the box may show before it has the focus: a key sent
            // to the focus widget would then reach the window behind it.
            QWidget* focus = QApplication::focusWidget();
            QWidget* target = focus && (focus == modal || modal->isAncestorOf(focus)) ? focus : modal;
            QTest::keyClick(target, key);
        },
        timeoutMs);
}

ModalAnswer answerNextMessageBox(QMessageBox::StandardButton button, int timeoutMs)
{
    return answerNextModal(
        [button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QAbstractButton* b = box ? box->button(button) : nullptr;
            if (b) {
                b->click();
            } else {
                // Not a message box, or one without that button: closing it lets the blocked call
                // return.
                modal->close();
            }
        },
        timeoutMs);
}

int closeAllTopLevels()
{
    int left = 0;
    // Guarded: deleting a window also deletes the menus it owns, which are
    // top-level widgets of their own further down the list.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows << w;
        // Hidden windows and menus are deleted below but not counted: a visible dialog, a hidden
        // window and a menu give 1.
        if (!w->inherits("QMenu") && w->isVisible()) {
            ++left;
        }
    }
    for (const QPointer<QWidget>& w : windows) {
        if (w) {
            w->close();
        }
        delete w.data();
    }
    return left;
}
