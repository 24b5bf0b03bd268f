#include "ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

ModalAnswer answerNextModal(std::function<void(QWidget*)> act, int timeoutMs)
{
    auto state = std::make_shared<ModalAnswer::State>();
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, state, act, waited, timeoutMs] {
        *waited += 10;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            if (*waited > timeoutMs) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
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
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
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
