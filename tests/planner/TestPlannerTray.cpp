// The task window and its tray icon under a real X server with a window
// manager and a notification area that the test starts itself (run under
// xvfb-run): out of the task bar, hidden on minimise, back on a double click
// on the icon where it was and with its open dialog on top; the keyboard back
// on the list after dialogs and the dates window, also for keys typed during
// a long refresh and before a busy window manager hands the keyboard over;
// and with the notification area gone, the window shown again and kept in
// the task bar.
#include "Clock.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "RowListView.h"
#include "TaskStore.h"
#include "TempDatabase.h"
#include "TrayIcon.h"
#include "frmDates.h"
#include "frmProblem.h"
#include "frmProblems.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTest>
#include <csignal>
#include <functional>
#include <xcb/xcb.h>

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Whether a window manager manages the screen: it owns the manager
// selection of the screen.
bool windowManagerRunning()
{
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    const xcb_atom_t selection = atomNamed(c, "WM_S0");
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return owned;
}

// Whether X window `window` is mapped and all its ancestors are: on screen.
bool viewable(xcb_window_t window)
{
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return result;
}

QString netWmState(QWidget* w)
{
    return run("xprop", {"-id", QString::number(w->winId()), "_NET_WM_STATE"});
}

// Asks the window manager, through the program's own connection, to add or
// remove the "above" state of `w`, as a program asks for any state.
void askAbove(QWidget* w, bool above)
{
    xcb_connection_t* c = connection();
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(w->winId());
    message.type = atomNamed(c, "_NET_WM_STATE");
    message.data.data32[0] = above ? 1 : 0;
    message.data.data32[1] = atomNamed(c, "_NET_WM_STATE_ABOVE");
    message.data.data32[3] = 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Waits until the window manager has handled whatever the program asked of
// it for `w` so far: a state asked for after that, on the same connection,
// has taken effect (and is taken back). What did not happen by then was not
// asked for.
bool windowManagerHandledAllAsked(QWidget* w)
{
    QCoreApplication::processEvents(); // what the program still had queued
    askAbove(w, true);
    const bool caughtUp = QTest::qWaitFor([w] { return netWmState(w).contains("_NET_WM_STATE_ABOVE"); }, 15000);
    askAbove(w, false);
    return QTest::qWaitFor([w] { return !netWmState(w).contains("_NET_WM_STATE_ABOVE"); }, 15000) && caughtUp;
}

// The toolkit's own small window for the icon, shown as far as the toolkit
// is concerned.
QWidget* trayIconWidget()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// The icon's window once the notification area has embedded it and shows
// it: only then can it be clicked. The toolkit counts the icon shown as soon
// as it asks the panel to dock it; until the panel has taken it in, its
// window is mapped nowhere and a click meant for it goes to whatever lies
// under the pointer.
QWidget* trayWindow()
{
    QWidget* icon = trayIconWidget();
    return icon && viewable(xcb_window_t(icon->winId())) ? icon : nullptr;
}

// The window the window manager has given the keyboard, as it tells it.
bool windowManagerActivated(QWidget* w)
{
    const QString id = QString::number(w->winId(), 16);
    return run("xprop", {"-root", "_NET_ACTIVE_WINDOW"})
        .contains(QRegularExpression(QStringLiteral("0x%1\\b").arg(id)));
}

QString wmHints(QWidget* w)
{
    return run("xprop", {"-id", QString::number(w->winId()), "WM_HINTS"});
}

// Runs `request` and waits until the program has read the change of property
// `atom` of `w` that the request brings about.
bool propertyChangeArrives(QWidget* w, xcb_atom_t atom, const std::function<void(xcb_connection_t*)>& request)
{
    xcb_connection_t* c = connection();
    if (!c || atom == XCB_ATOM_NONE) {
        return false;
    }
    struct Watch : QAbstractNativeEventFilter
    {
        xcb_window_t window;
        xcb_atom_t atom;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
        {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
                seen = seen || (notify->window == window && notify->atom == atom);
            }
            return false;
        }
    } watch;
    watch.window = xcb_window_t(w->winId());
    watch.atom = atom;
    qApp->installNativeEventFilter(&watch);
    const auto removeWatch = qScopeGuard([&watch] { qApp->removeNativeEventFilter(&watch); });
    request(c);
    xcb_flush(c);
    return QTest::qWaitFor([&watch] { return watch.seen; }, 5000);
}

// Waits until the program has handled every event the X server had sent it
// before now: a property of the window changed through the program's own
// connection comes back as the last of them. What the toolkit answers to
// those events (a blocked window that loses the keyboard asks for the modal
// one to be activated) is then on its way too, ahead of any request made
// after this.
bool programCaughtUp(QWidget* w)
{
    xcb_connection_t* c = connection();
    const xcb_atom_t mark = c ? atomNamed(c, "DOLMIRA_TEST_MARK") : xcb_atom_t(XCB_ATOM_NONE);
    return propertyChangeArrives(w, mark, [w, mark](xcb_connection_t* x) {
        static uint32_t count = 0;
        ++count;
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, xcb_window_t(w->winId()), mark, XCB_ATOM_CARDINAL, 32, 1, &count);
    });
}

// Waits until the window manager has dealt with all the program had asked of
// it about `w` so far (a map, a place) and the program has read what the
// window manager did. Asked to add a state the window already has (it is
// kept out of the pager while there is a notification area), the window
// manager writes the window's states anew, once it has come to this request;
// the program reads that after the window manager's earlier changes. Only
// for a window the window manager has mapped, whose states the program has
// already seen come back.
bool windowManagerCaughtUp(QWidget* w)
{
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    const xcb_atom_t state = atomNamed(c, "_NET_WM_STATE");
    const xcb_atom_t skipPager = atomNamed(c, "_NET_WM_STATE_SKIP_PAGER");
    return propertyChangeArrives(w, state, [w, state, skipPager](xcb_connection_t* x) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(w->winId());
        message.type = state;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = skipPager;
        message.data.data32[3] = 1; // from an application
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    });
}

// Minimises `w` as the user does, through the window manager: the window
// hides to the tray once the window manager has iconified it. Asked of the
// toolkit instead, the window counts as minimised at once and hides before
// the window manager has come to the request, which it then drops; the
// toolkit, never told the window was iconified, reports that minimise again
// when the window is mapped on its way back, and the window hides once more.
// The window must be one the window manager manages already.
void minimiseAsTheUser(QWidget* w)
{
    run("xdotool", {"windowminimize", QString::number(w->winId())});
}

// Clicks on the icon from outside, as the user does, once it is in the
// notification area; the event loop keeps running meanwhile, so the window
// can answer.
void clickIcon(const QStringList& clickArgs)
{
    QTRY_VERIFY_WITH_TIMEOUT(trayWindow(), 10000);
    QProcess p;
    p.start("xdotool",
            QStringList{"mousemove", "--window", QString::number(trayWindow()->winId()), "11", "11", "click"} +
                clickArgs);
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 10000);
}

} // namespace

class TestPlannerTray : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void minimiseHidesAndDoubleClickOnTheIconRestores();
    void closingTakesTheIconAway();
    void keyboardBackOnTheListAfterADialog_data();
    void keyboardBackOnTheListAfterADialog();
    void keyboardBackOnTheListAfterTheReminders();
    void keyboardBackAfterTheDatesWindowCloses_data();
    void keyboardBackAfterTheDatesWindowCloses();
    void keyboardTakenBackAtOnceFromNoWindowOnly_data();
    void keyboardTakenBackAtOnceFromNoWindowOnly();
    void keysTypedWhileTheListRefreshesReachIt_data();
    void keysTypedWhileTheListRefreshesReachIt();
    void doubleClickBringsBackTheWindowWithItsDialog_data();
    void doubleClickBringsBackTheWindowWithItsDialog();
    void comesBackFromTheTrayWhereTheUserLeftIt();
    void notificationAreaGoneBringsBackTheHiddenWindow();
    void withoutNotificationAreaMinimiseKeepsTheTaskBarEntry(); // ends the panel: last

private:
    QProcess m_windowManager;
    QProcess m_panel;
};

void TestPlannerTray::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs an X server (run under xvfb-run)");
    }
    m_windowManager.start("openbox", {});
    QVERIFY(m_windowManager.waitForStarted());
    m_panel.start("tint2", {});
    QVERIFY(m_panel.waitForStarted());
    // A window mapped before the window manager manages the screen is not
    // its window: the states sent for it would be lost.
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
}

void TestPlannerTray::cleanupTestCase()
{
    for (QProcess* p : {&m_panel, &m_windowManager}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
}

void TestPlannerTray::cleanup()
{
    Clock::unpin();
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestPlannerTray::minimiseHidesAndDoubleClickOnTheIconRestores()
{
    TempDatabase db;
    const QDateTime due = Clock::now().addSecs(-60);
    db.addTask(StoredDateTimeText(due.date(), due.time()), "задача");
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(netWmState(&w).contains("_NET_WM_STATE_SKIP_TASKBAR"), 5000);
    QVERIFY(netWmState(&w).contains("_NET_WM_STATE_SKIP_PAGER"));
    QTRY_VERIFY_WITH_TIMEOUT(trayWindow(), 5000);
    QCOMPARE(w.cTray()->shownToolTip(), QString("Долмира"));

    minimiseAsTheUser(&w);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);

    // A single click and a right click on the icon leave the window hidden:
    // once both have arrived, the window has done all it does for them.
    QSignalSpy icon(w.cTray(), &TrayIcon::OnIcon);
    clickIcon({"1"});
    clickIcon({"3"});
    QTRY_COMPARE_WITH_TIMEOUT(icon.size(), 2, 5000);
    QCOMPARE(icon.at(0).at(0).value<qint16>(), qint16(1));
    QCOMPARE(icon.at(1).at(0).value<qint16>(), qint16(4));
    QVERIFY(!w.isVisible());

    clickIcon({"--repeat", "2", "--delay", "80", "1"});
    QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), 5000);
    QVERIFY(!w.isMinimized());
    QTRY_VERIFY_WITH_TIMEOUT(QTest::qWaitForWindowExposed(&w, 100), 5000);
    // The window manager forgot the states at the hide; they are sent again.
    QTRY_VERIFY_WITH_TIMEOUT(netWmState(&w).contains("_NET_WM_STATE_SKIP_TASKBAR"), 5000);
    QVERIFY(!netWmState(&w).contains("_NET_WM_STATE_HIDDEN"));
}

void TestPlannerTray::closingTakesTheIconAway()
{
    TempDatabase db;
    auto* w = new frmProblems;
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(trayWindow(), 5000);
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!trayIconWidget(), 5000);
}

void TestPlannerTray::keyboardBackOnTheListAfterADialog_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("edit cancelled") << "edit";
    QTest::newRow("switch answered No") << "switch";
    QTest::newRow("new task stored") << "new";
}

void TestPlannerTray::keyboardBackOnTheListAfterADialog()
{
    QFETCH(QString, action);
    TempDatabase db;
    const QDateTime due = Clock::now().addSecs(-60);
    db.addTask(StoredDateTimeText(due.date(), due.time()), "задача");
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(netWmState(&w).contains("_NET_WM_STATE_SKIP_TASKBAR"), 5000);
    QCOMPARE(QApplication::focusWidget(), w.ListView());

    // The window manager hands the keyboard back to no window when a dialog
    // of a window kept out of the task bar closes.
    if (action == "edit") {
        const ModalAnswer answer1 =
            answerNextModal([](QWidget* modal) { qobject_cast<frmProblem*>(modal)->cmdCancel->click(); });
        QTest::keyClick(w.ListView(), Qt::Key_Return);
    } else if (action == "switch") {
        const ModalAnswer answer2 = answerNextMessageBox(QMessageBox::No);
        QTest::keyClick(w.ListView(), Qt::Key_Delete);
    } else {
        const ModalAnswer answer3 = answerNextModal([](QWidget* modal) {
            auto* dialog = qobject_cast<frmProblem*>(modal);
            dialog->txtProblem->setPlainText("ещё одна");
            dialog->cmdOK->click();
        });
        QTest::keyClick(w.ListView(), Qt::Key_Insert);
        QCOMPARE(w.ListView()->count(), 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &w, 3000);
    QCOMPARE(QApplication::focusWidget(), w.ListView());
}

void TestPlannerTray::keyboardBackOnTheListAfterTheReminders()
{
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)));
    TempDatabase db;
    db.addDate("2000-02-11", "завтра");
    frmProblems* w = Main();
    QPointer<QWidget> alert;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "frmAlert" && top->isVisible()) {
            alert = top;
        }
    }
    QVERIFY(alert);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), alert.data(), 5000);
    alert->close();
    QTRY_VERIFY(!alert);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), w, 3000);
    QCOMPARE(QApplication::focusWidget(), w->ListView());
    w->close();
}

void TestPlannerTray::withoutNotificationAreaMinimiseKeepsTheTaskBarEntry()
{
    m_panel.terminate();
    QVERIFY(m_panel.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    TempDatabase db;
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Nothing must happen: a skip state sent at the expose has reached the
    // window manager once a state asked for after it has.
    QVERIFY(windowManagerHandledAllAsked(&w));
    QVERIFY(!netWmState(&w).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    w.showMinimized();
    // Once the window manager has iconified it, the window's own reaction to
    // the minimise (a hide, with a notification area) would have run too.
    QTRY_VERIFY_WITH_TIMEOUT(netWmState(&w).contains("_NET_WM_STATE_HIDDEN"), 5000);
    QVERIFY(w.isVisible()); // minimised in the task bar, not hidden
    QVERIFY(!netWmState(&w).contains("_NET_WM_STATE_SKIP_TASKBAR"));
}

void TestPlannerTray::keyboardBackAfterTheDatesWindowCloses_data()
{
    QTest::addColumn<bool>("closeBox"); // or Alt+F4
    QTest::newRow("close box") << true;
    QTest::newRow("Alt+F4") << false;
}

void TestPlannerTray::keyboardBackAfterTheDatesWindowCloses()
{
    QFETCH(bool, closeBox);
    TempDatabase db;
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(netWmState(&w).contains("_NET_WM_STATE_SKIP_TASKBAR"), 5000);
    w.ShowDates();
    QPointer<frmDates> dates = w.datesWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), dates.data(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(dates));
    if (closeBox) {
        // The window manager's close button, at the right end of the title bar.
        const QRect frame = dates->frameGeometry();
        const int title = dates->geometry().top() - frame.top();
        QVERIFY(title > 0);
        run("xdotool", {"mousemove", QString::number(frame.right() - title / 2),
                        QString::number(frame.top() + title / 2), "click", "1"});
    } else {
        run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dates, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &w, 3000);
    QCOMPARE(QApplication::focusWidget(), w.ListView());
    // The window manager, too, has given the task window the keyboard: the
    // toolkit may count the window active before the server sends it keys.
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerActivated(&w), 5000);
    // A key typed now reaches the list: Insert opens the task dialog.
    ModalAnswer dialog = answerNextModal([](QWidget* modal) { qobject_cast<frmProblem*>(modal)->cmdCancel->click(); });
    run("xdotool", {"key", "Insert"});
    QTRY_VERIFY_WITH_TIMEOUT(dialog.wasShown(), 3000);
}

void TestPlannerTray::keyboardTakenBackAtOnceFromNoWindowOnly_data()
{
    QTest::addColumn<QString>("holder"); // what holds the keyboard when the task window takes it back
    QTest::addColumn<bool>("taken");
    QTest::newRow("no window at all") << "none" << true;
    QTest::newRow("the window manager's own window") << "window manager" << true;
    QTest::newRow("another program's window") << "other program" << false;
}

void TestPlannerTray::keyboardTakenBackAtOnceFromNoWindowOnly()
{
    QFETCH(QString, holder);
    QFETCH(bool, taken);
    TempDatabase db;
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerActivated(&w), 5000);
    xcb_connection_t* c = connection();
    QVERIFY(c);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    // Another program's window on screen, out of the window manager's hands.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(other));
    const auto disconnect = qScopeGuard([other] { xcb_disconnect(other); });
    const xcb_window_t otherWindow = xcb_generate_id(other);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(other, XCB_COPY_FROM_PARENT, otherWindow, root, 0, 0, 40, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(other, otherWindow);
    xcb_flush(other);
    QTRY_VERIFY_WITH_TIMEOUT(viewable(otherWindow), 5000);

    xcb_window_t holderWindow = XCB_WINDOW_NONE;
    if (holder == "window manager") {
        const QString check = run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        const QRegularExpressionMatch id = QRegularExpression("window id # (0x[0-9a-f]+)").match(check);
        QVERIFY2(id.hasMatch(), qPrintable(check));
        holderWindow = xcb_window_t(id.captured(1).toUInt(nullptr, 16));
    } else if (holder == "other program") {
        holderWindow = otherWindow;
    }
    const auto focus = [c] {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        free(reply);
        return window;
    };

    // The window manager stops: whatever gives the task window the keyboard
    // now is the program itself.
    ::kill(pid_t(m_windowManager.processId()), SIGSTOP);
    const auto windowManagerGoesOn = qScopeGuard([this] { ::kill(pid_t(m_windowManager.processId()), SIGCONT); });
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, holderWindow, XCB_CURRENT_TIME);
    QCOMPARE(focus(), holderWindow);
    w.takeBackKeyboard();
    QCOMPARE(focus() == xcb_window_t(w.winId()), taken);
}

void TestPlannerTray::keysTypedWhileTheListRefreshesReachIt_data()
{
    QTest::addColumn<bool>("windowManagerBusy"); // it hands the keyboard over only after the keys
    QTest::newRow("window manager quick") << false;
    QTest::newRow("window manager busy") << true;
}

void TestPlannerTray::keysTypedWhileTheListRefreshesReachIt()
{
    QFETCH(bool, windowManagerBusy);
    TempDatabase db;
    {
        QSqlDatabase fixture = db.fixture();
        QVERIFY(fixture.transaction());
        QSqlQuery insert(fixture);
        insert.prepare("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES (?, ?)");
        for (int i = 0; i < 50000; ++i) {
            insert.addBindValue(
                QString("2005-%1-%2 10:00:00").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')));
            insert.addBindValue(QString("задача %1").arg(i));
            QVERIFY(insert.exec());
        }
        QVERIFY(fixture.commit());
    }
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.ListView()->count(), 50000);

    // OK by Enter, then Insert 0.1 s later, while the list is refreshed after
    // the new task is stored. A busy window manager (stopped here until the
    // keys are typed) hands the keyboard back to the task window only later,
    // if at all by then: the task window must have it all the same.
    QProcess typist;
    const auto windowManagerGoesOn = qScopeGuard([this] { ::kill(pid_t(m_windowManager.processId()), SIGCONT); });
    const ModalAnswer first = answerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<frmProblem*>(modal);
        dialog->txtProblem->setPlainText("новая");
        dialog->cmdOK->setFocus();
        if (windowManagerBusy) {
            // The dialog holds the keyboard before the window manager stops.
            QTRY_VERIFY_WITH_TIMEOUT(windowManagerActivated(dialog), 5000);
            ::kill(pid_t(m_windowManager.processId()), SIGSTOP);
        }
        typist.start("xdotool", {"key", "Return", "sleep", "0.1", "key", "Insert"});
    });
    QTest::keyClick(w.ListView(), Qt::Key_Insert);
    QVERIFY(first.wasShown());
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 50001);
    ModalAnswer second = answerNextModal([](QWidget* modal) { qobject_cast<frmProblem*>(modal)->cmdCancel->click(); });
    QTRY_VERIFY_WITH_TIMEOUT(typist.state() == QProcess::NotRunning, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(second.wasShown(), 3000);
}

void TestPlannerTray::doubleClickBringsBackTheWindowWithItsDialog_data()
{
    QTest::addColumn<QString>("modal");      // what is open over the window
    QTest::addColumn<bool>("minimiseModal"); // minimised through it, or through the window
    QTest::newRow("task dialog, window minimised") << "dialog" << false;
    QTest::newRow("task dialog minimised") << "dialog" << true;
    QTest::newRow("question, window minimised") << "question" << false;
}

void TestPlannerTray::doubleClickBringsBackTheWindowWithItsDialog()
{
    QFETCH(QString, modal);
    QFETCH(bool, minimiseModal);
    TempDatabase db;
    const QDateTime due = Clock::now().addSecs(-60);
    db.addTask(StoredDateTimeText(due.date(), due.time()), "задача");
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(trayWindow(), 5000);

    bool hidden = false, back = false, onTop = false;
    const ModalAnswer answer = answerNextModal([&](QWidget* shown) {
        const auto check = [&] {
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), shown, 5000);
            // The window manager has given the dialog the keyboard, and the
            // toolkit has answered all that came with it: each focus loss of
            // the blocked window makes it ask for the dialog to be activated,
            // and the window manager, given one such request after the
            // minimise below, brings both windows back at once.
            QTRY_VERIFY_WITH_TIMEOUT(windowManagerActivated(shown), 5000);
            QVERIFY(programCaughtUp(shown));
            QWidget* target = minimiseModal ? shown : &w;
            run("xdotool", {"windowminimize", QString::number(target->winId())});
            QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(netWmState(shown).contains("_NET_WM_STATE_HIDDEN"), 5000);
            hidden = true;
            clickIcon({"--repeat", "2", "--delay", "80", "1"});
            QTRY_VERIFY_WITH_TIMEOUT(w.isVisible() && !w.isMinimized(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!netWmState(shown).contains("_NET_WM_STATE_HIDDEN"), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!netWmState(&w).contains("_NET_WM_STATE_HIDDEN"), 5000);
            back = true;
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), shown, 5000);
            onTop = QApplication::activeModalWidget() == shown;
        };
        check();
        if (auto* dialog = qobject_cast<frmProblem*>(shown)) {
            dialog->cmdCancel->click();
        } else {
            qobject_cast<QMessageBox*>(shown)->button(QMessageBox::No)->click();
        }
    });
    if (modal == "dialog") {
        w.NewTask();
    } else {
        w.SwitchTask();
    }
    QVERIFY(answer.wasShown());
    QVERIFY(hidden);
    QVERIFY(back);
    QVERIFY(onTop);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &w, 3000);
}

void TestPlannerTray::comesBackFromTheTrayWhereTheUserLeftIt()
{
    TempDatabase db;
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(trayWindow(), 5000);
    const QPoint centred = w.frameGeometry().topLeft();
    const QPoint moved = centred.x() > 60 ? QPoint(23, 41) : QPoint(200, 120);
    run("xdotool", {"windowmove", QString::number(w.winId()), QString::number(moved.x()), QString::number(moved.y())});
    QTRY_VERIFY_WITH_TIMEOUT(w.frameGeometry().topLeft() != centred, 5000);
    const QRect left = w.geometry();

    minimiseAsTheUser(&w);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    // Back as a normal window: the minimise's iconic hint would make the
    // window manager take it as iconified, and the window would hide again.
    QVERIFY(wmHints(&w).contains("Initial state is Normal State"));
    clickIcon({"--repeat", "2", "--delay", "80", "1"});
    QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(netWmState(&w).contains("_NET_WM_STATE_SKIP_PAGER"), 5000);
    // The window manager places the window when it maps it, and then heeds
    // the place the program asked for: both are done by now.
    QVERIFY(windowManagerCaughtUp(&w));
    QCOMPARE(w.geometry(), left);
}

void TestPlannerTray::notificationAreaGoneBringsBackTheHiddenWindow()
{
    TempDatabase db;
    frmProblems w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY_WITH_TIMEOUT(trayWindow(), 5000);
    minimiseAsTheUser(&w);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);

    m_panel.terminate();
    QVERIFY(m_panel.waitForFinished(5000));
    // The panel restarts at the end, also when a check fails.
    auto restartPanel = qScopeGuard([this] {
        m_panel.start("tint2", {});
        if (m_panel.waitForStarted() &&
            !QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 15000)) {
            qWarning("the notification area did not come back");
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(w.isVisible() && !w.isMinimized(), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(!netWmState(&w).contains("_NET_WM_STATE_HIDDEN"), 5000);
    // With no tray to come back from, it keeps its task-bar entry.
    QVERIFY(windowManagerHandledAllAsked(&w));
    QVERIFY(!netWmState(&w).contains("_NET_WM_STATE_SKIP_TASKBAR"));

    // The panel restarts: the icon is back.
    restartPanel.dismiss();
    m_panel.start("tint2", {});
    QVERIFY(m_panel.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(trayWindow(), 5000);
}

QTEST_MAIN(TestPlannerTray)
#include "TestPlannerTray.moc"
