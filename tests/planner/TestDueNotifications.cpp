// The notifications of the tasks' moments, in the task window under a real X
// server with a window manager and a notification area the test starts (run
// under dbus-run-session and xvfb-run): a notification service of the test's
// own on the private session bus records every call and clicks the actions
// as the user does. The real timer runs: the tasks are due a few seconds
// from now, and the test waits for what must come.
#include "Clock.h"
#include "DueNotifications.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "RowListView.h"
#include "TaskListModel.h"
#include "TaskStore.h"
#include "TempDatabase.h"
#include "TrayIcon.h"
#include "frmAlert.h"
#include "frmProblems.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Notify() fills this by position, so the fields have to keep the order of its initializer list:
// the time first, then the arguments in the protocol's order, the ID last.
struct NotifyCall
{
    qint64 at = 0; // when it came, ms since the epoch
    QString appName;
    // 0 asks for a new notification; another value names the one to be replaced.
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    // The ID given back to the caller. It is what click() has to send for the program to know
    // which notification is meant.
    uint id = 0;
};

} // namespace

// The desktop's notification service, as far as the freedesktop
// notification protocol goes: each Notify recorded and answered with a new
// ID, or with an error when told to.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // In the order of arrival. IDs are derived from its size, so after init() has cleared it they
    // begin at 1 again.
    QList<NotifyCall> calls;
    QList<uint> closed;
    // Read at each Notify. A refused call is not recorded, so `calls` stays empty while this is
    // set.
    bool failing = false;

    // As a click on the action `key` of notification `id`: the signal, then
    // the notification closed (reason 2, dismissed by the user).
    void click(uint id, const QString& key)
    {
        // The signals are built by hand and sent over the connection that owns the service's name.
        // connectToBus() returns the existing connection when it is given a name already in use.
        QDBusMessage action = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        action << id << key;
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server").send(action);
        QDBusMessage gone = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "NotificationClosed");
        gone << id << uint(2);
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server").send(gone);
    }

public slots:
    // The last parameter is not part of the D-Bus signature. QtDBus fills it with the incoming
    // message, which the error reply needs.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout,
                const QDBusMessage& message)
    {
        if (failing) {
            // Sent before the slot returns, so the error is the first answer the caller gets.
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server")
                .send(message.createErrorReply("org.freedesktop.Notifications.Error.Full", "too many"));
            return 0;
        }
        NotifyCall call{QDateTime::currentMSecsSinceEpoch(),
                        appName,
                        replacesId,
                        icon,
                        summary,
                        body,
                        actions,
                        hints,
                        timeout,
                        uint(calls.size() + 1)};
        // The ID is the size before appending plus 1: the first call gets 1. The protocol does not
        // allow 0 as an ID.
        calls << call;
        return call.id;
    }
    void CloseNotification(uint id) { closed << id; }
    QStringList GetCapabilities() { return {"actions", "body"}; }
    // QtDBus sends the return value and then the three reference parameters as the four results of
    // the call.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "TestNotificationServer";
    }
};

namespace {

QString stored(const QDateTime& moment)
{
    return StoredDateTimeText(moment.date(), moment.time());
}

// A moment a few whole seconds from now, and its instant.
QDateTime secondsAhead(int seconds)
{
    // Cuts off the milliseconds, as the stored form has whole seconds. At 10:00:00.700, two
    // seconds ahead gives 10:00:02.000, so the moment is really more than one and at most two
    // seconds away.
    const QDateTime now = QDateTime::currentDateTime();
    return now.addSecs(seconds).addMSecs(-now.time().msec());
}

// The window hidden in the tray as the user hides it there.
void hideInTheTray(frmProblems& w)
{
    // A failed check in here returns to the test, which runs on, although the failure is recorded.
    QVERIFY(QTest::qWaitForWindowActive(&w, 10000)); // a window the window manager manages
    QTRY_VERIFY_WITH_TIMEOUT(w.cTray()->isShown() && TrayIcon::IsAvailable(), 10000);
    // The request comes from another process through the window manager, so the program sees the
    // same events as when the user minimizes the window.
    QProcess::execute("xdotool", {"windowminimize", QString::number(w.winId())});
    // Qt still counts a window that is only minimized as visible, so this becomes true only when
    // it has really been hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
}

// Gives the position counted from 1, or 0 when the task is not in the list. The tests use 0 as the
// sign that it has gone.
int positionOf(const frmProblems& w, qint64 id)
{
    for (int i = 1; i <= w.ListView()->count(); ++i) {
        if (w.ListView()->rows()->itemId(i) == id) {
            return i;
        }
    }
    return 0;
}

} // namespace

// The window manager, the panel and the notification service start once, in initTestCase(), and
// serve all tests; init() only resets what a test may have changed. Most tests store a task a few
// seconds ahead, open the window with startWindow() and wait for a call to reach m_server, then
// answer it with click(). The window is driven by the real event loop throughout, so results are
// awaited with the QTRY macros.
class TestDueNotifications : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void dueTaskIsToldOnceAtItsMoment();
    void otherProgramsChangesAreFollowed_data();
    void otherProgramsChangesAreFollowed();
    void overdueTasksAreOneSummaryAtTheStart();
    void openBringsTheWindowBackWithTheTaskChosen_data();
    void openBringsTheWindowBackWithTheTaskChosen();
    void openWithABoxOpenBringsItBackOnTopAndLeavesTheList();
    void doneStoresTheStateAndRefreshesTheList();
    void doneOfATaskAnotherProgramRemovedIsReported();
    void withoutTheServiceTheTrayOrAWindowTells_data();
    void withoutTheServiceTheTrayOrAWindowTells();
    void settingOffTellsNothingAndIsKeptPerUser();
    void textsAreCutOnWholeCharacters_data();
    void textsAreCutOnWholeCharacters();
    void wallMomentsInClockChanges_data();
    void wallMomentsInClockChanges();

private:
    // A task window over `db` with its notifications started.
    frmProblems* startWindow();
    // One folder for the whole run, so a setting saved by one test is still there in the next, and
    // init() has to put it right.
    QTemporaryDir m_config;
    QProcess m_windowManager;
    QProcess m_panel;
    // Registered on the bus once and kept as long as the test object, so only its contents are
    // cleared between tests.
    NotificationServer m_server;
};

void TestDueNotifications::initTestCase()
{
    // A skip here skips every test of the class.
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs an X server (run under xvfb-run)");
    }
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "needs a session bus (dbus-run-session)");
    // The user's settings in a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    m_windowManager.start("openbox", {});
    QVERIFY(m_windowManager.waitForStarted());
    m_panel.start("tint2", {});
    QVERIFY(m_panel.waitForStarted());
    // That the panel's process has started does not mean its notification area is ready, so the
    // test waits for Qt to see one.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);

    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server");
    QVERIFY(server.isConnected());
    // The object is registered before the name, so whoever finds the service on the bus also finds
    // the object behind it.
    QVERIFY(server.registerObject("/org/freedesktop/Notifications", &m_server, QDBusConnection::ExportAllSlots));
    QVERIFY(server.registerService("org.freedesktop.Notifications"));
}

void TestDueNotifications::cleanupTestCase()
{
    // The panel ends before the window manager it runs under.
    for (QProcess* p : {&m_panel, &m_windowManager}) {
        // A process that was never started, as after the skip, is passed over. One that does not
        // end within three seconds of being asked is killed.
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
}

void TestDueNotifications::init()
{
    m_server.calls.clear();
    m_server.closed.clear();
    m_server.failing = false;
    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server");
    // The rows without a service give the name up. It is taken back here and not in that test,
    // since a failed check would have left the test before its last lines.
    if (!server.interface()->isServiceRegistered("org.freedesktop.Notifications")) {
        QVERIFY(server.registerService("org.freedesktop.Notifications"));
    }
    // The choice is saved in the settings, so a test that switches it off would silence the ones
    // after it.
    SetDueNotificationsWanted(true);
    // Ends an answer forced by an earlier test, so the real notification area counts again.
    TrayIcon::SetAvailableForTesting(std::nullopt);
}

void TestDueNotifications::cleanup()
{
    Clock::unpin();
    TrayIcon::SetAvailableForTesting(std::nullopt);
    QCOMPARE(closeAllTopLevels(), 0);
}

// The window is made with new, and the tests close it themselves. If a failed check leaves one
// open, cleanup() closes it.
frmProblems* TestDueNotifications::startWindow()
{
    iShowTime = 1;
    iShowNew = 1;
    auto* w = new frmProblems;
    w->show();
    // A step of its own after show(): the tests have to call it for the schedule to run.
    w->startDueNotifications();
    return w;
}

void TestDueNotifications::dueTaskIsToldOnceAtItsMoment()
{
    TempDatabase db;
    const QDateTime moment = secondsAhead(2);
    const qint64 id = db.addTask(stored(moment), "Позвонить Анне\nномер в записной книжке\nпосле обеда");
    // This done task has the same moment as the pending one, so a single call shows that done
    // tasks are left out.
    db.addTask(stored(moment), "сделано", 1);
    const QDateTime later = secondsAhead(3600);
    db.addTask(stored(later), "через час");
    frmProblems* w = startWindow();
    hideInTheTray(*w);

    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 1, 15000);
    const NotifyCall call = m_server.calls.at(0);
    const qint64 due = moment.toMSecsSinceEpoch();
    // A notification may not come even a millisecond before its moment. Up to two seconds late is
    // allowed.
    QVERIFY2(call.at >= due, qPrintable(QString("%1 ms early").arg(due - call.at)));
    QVERIFY2(call.at <= due + 2000, qPrintable(QString("%1 ms late").arg(call.at - due)));
    QCOMPARE(call.appName, QString("Долмира"));
    QCOMPARE(call.icon, QString("org.morvane.Dolmira"));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.summary, QString("Позвонить Анне"));
    // The first line of the task has become the summary. The body begins with the moment, without
    // seconds, and goes on with the remaining lines.
    QCOMPARE(call.body, moment.toString("dd.MM.yyyy HH:mm") + "\nномер в записной книжке\nпосле обеда");
    // The list holds pairs of key and label. In the protocol "default" is the click on the
    // notification itself, the other keys are its buttons.
    QCOMPARE(call.actions, (QStringList{"default", "Открыть", "open", "Открыть", "done", "Выполнено"}));
    QCOMPARE(call.hints.value("desktop-entry").toString(), QString("org.morvane.Dolmira"));
    QCOMPARE(call.timeout, -1);
    Q_UNUSED(id);

    // Armed to the task an hour on; another commit makes it look again, and
    // the task told is not told twice.
    DueTasks* schedule = w->dueNotifications()->schedule();
    // armedFor() is empty while nothing is awaited. 0 stands in for that and differs from every
    // moment used here.
    QTRY_COMPARE_WITH_TIMEOUT(schedule->armedFor().value_or(0), later.toMSecsSinceEpoch(), 5000);
    const QDateTime other = secondsAhead(7200);
    db.addTask(stored(other), "через два часа");
    // The task an hour on is moved to 9000 seconds, behind the new one at 7200. The schedule
    // therefore has to change to the new task; without this move it would rightly stay with the
    // old one.
    db.exec("UPDATE TBL_PROBLEMS SET DATA_ACT = ? WHERE PROBLEM = 'через час'", {stored(secondsAhead(9000))});
    QTRY_COMPARE_WITH_TIMEOUT(schedule->armedFor().value_or(0), other.toMSecsSinceEpoch(), 5000);
    QCOMPARE(m_server.calls.size(), 1);
    w->close();
}

void TestDueNotifications::otherProgramsChangesAreFollowed_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("told"); // in order
    // "метка" is told in every row, as the last one. What comes before it is the effect of the
    // change.
    QTest::newRow("added") << "add" << QStringList{"новая", "метка"};
    QTest::newRow("moved to a nearer moment") << "move" << QStringList{"перенесённая", "метка"};
    QTest::newRow("switched to done") << "done" << QStringList{"метка"};
    QTest::newRow("deleted") << "delete" << QStringList{"метка"};
}

void TestDueNotifications::otherProgramsChangesAreFollowed()
{
    QFETCH(QString, change);
    QFETCH(QStringList, told);
    TempDatabase db;
    // A task that is at first due in an hour, or in three seconds; the
    // last task, due later than a late notification of the first may come,
    // marks that the rest have passed.
    const QDateTime soon = secondsAhead(3);
    // Four seconds after the first moment, while a notification may be two seconds late, so the
    // order of the two is certain.
    const QDateTime mark = soon.addSecs(4);
    const QDateTime hour = secondsAhead(3600);
    qint64 id = 0;
    if (change == "move") {
        id = db.addTask(stored(hour), "перенесённая");
    } else if (change != "add") {
        id = db.addTask(stored(soon), "задача");
    }
    db.addTask(stored(mark), "метка");
    frmProblems* w = startWindow();
    DueTasks* schedule = w->dueNotifications()->schedule();
    // The change must come only after the schedule has read the tasks, or the start itself would
    // take it in. By then it is armed for "метка" in the rows "add" and "move", and for the nearer
    // task in the other two.
    QTRY_VERIFY_WITH_TIMEOUT(schedule->armedFor().has_value(), 5000);

    // By the test's own connection, another program's, while the window runs.
    if (change == "add") {
        db.addTask(stored(soon), "новая");
    } else if (change == "move") {
        db.exec("UPDATE TBL_PROBLEMS SET DATA_ACT = ? WHERE ID = ?", {stored(soon), id});
    } else if (change == "done") {
        db.exec("UPDATE TBL_PROBLEMS SET VYPOLNEN = 1 WHERE ID = ?", {id});
    } else {
        db.exec("DELETE FROM TBL_PROBLEMS WHERE ID = ?", {id});
    }
    // The size is compared first, and `told` has at least one entry in each row, so constLast() is
    // not reached with an empty list. Waiting for the marker also proves the silence of a task
    // that was done or deleted.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.calls.size() == told.size() && m_server.calls.constLast().summary == "метка",
                             15000);
    QStringList summaries;
    // std::as_const keeps the loop from detaching, that is copying, the shared list.
    for (const NotifyCall& call : std::as_const(m_server.calls)) {
        summaries << call.summary;
    }
    QCOMPARE(summaries, told);
    if (change == "add" || change == "move") {
        QVERIFY(m_server.calls.at(0).at >= soon.toMSecsSinceEpoch());
        QVERIFY(m_server.calls.at(0).at <= soon.toMSecsSinceEpoch() + 2000);
    }
    w->close();
}

void TestDueNotifications::overdueTasksAreOneSummaryAtTheStart()
{
    TempDatabase db;
    db.addTask("2006-02-10 09:00:00", "утром\nвторая строка");
    db.addTask("2006-02-09 09:00:00", "вчера");
    db.addTask("2006-02-10 09:59:59", "только что");
    db.addTask("2006-02-10 09:30:00", "сделано", 1);
    db.addTask("2006-02-01 09:00:00", "давно");
    db.addTask("2006-02-10 10:00:01", "ещё не пора");
    // Against 10:00, four pending tasks are overdue: 09:59:59, 09:00, the day before and 1
    // February. The done one and the one at 10:00:01 do not count.
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(10, 0)));
    frmProblems* w = startWindow();
    hideInTheTray(*w);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 1, 10000);
    const NotifyCall call = m_server.calls.at(0);
    QCOMPARE(call.summary, QString("Просроченных задач: 4"));
    // The latest three are named, newest first and by their first lines. "давно" is only part of
    // the number.
    QCOMPARE(call.body, QString("только что\nутром\nвчера"));
    // There is no "done" here, since the summary stands for several tasks at once.
    QCOMPARE(call.actions, (QStringList{"default", "Открыть", "open", "Открыть"}));

    m_server.click(call.id, "default");
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible() && !w->isMinimized(), 10000);
    // With the keyboard: what the user types goes to the list.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), w, 10000);

    // Not again while the program runs, also when the setting goes off and on.
    w->mnuProblems()->findChild<QAction*>("mnuNotifyDue")->trigger();
    // The clock moves on while notifications are off, so the task of 10:00:01 is overdue as well
    // when they start again. Even so no second summary may come.
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(11, 0)));
    w->mnuProblems()->findChild<QAction*>("mnuNotifyDue")->trigger();
    QVERIFY(w->dueNotifications()->schedule()->isRunning());
    // Told after anything the new start would have sent.
    Clock::unpin();
    // Real time from here on. If the restart had sent a summary, it would be the second call in
    // place of this task.
    const QDateTime moment = secondsAhead(2);
    db.addTask(stored(moment), "к сроку");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 2, 15000);
    QCOMPARE(m_server.calls.at(1).summary, QString("к сроку"));
    w->close();
}

void TestDueNotifications::openBringsTheWindowBackWithTheTaskChosen_data()
{
    QTest::addColumn<bool>("movedToTomorrow");
    QTest::addColumn<int>("showTime"); // the date filter after it
    QTest::newRow("shown under the current filter") << false << 1;
    // The first filter no longer shows the moved task, so opening it has to change iShowTime from
    // 1 to 2.
    QTest::newRow("moved past the coming midnight since") << true << 2;
}

void TestDueNotifications::openBringsTheWindowBackWithTheTaskChosen()
{
    QFETCH(bool, movedToTomorrow);
    QFETCH(int, showTime);
    TempDatabase db;
    const QDateTime moment = secondsAhead(2);
    db.addTask(stored(moment.addSecs(-7200)), "раньше", 1);
    const qint64 id = db.addTask(stored(moment), "к сроку");
    db.addTask(stored(moment.addSecs(3600)), "позже");
    frmProblems* w = startWindow();
    hideInTheTray(*w);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 1, 15000);
    QCOMPARE(m_server.calls.at(0).summary, QString("к сроку"));
    if (movedToTomorrow) {
        // Two days ahead lies past the coming midnight whatever the time of the run. It is written
        // straight to the database after the notification has come, so the notification still
        // tells the old moment.
        db.exec("UPDATE TBL_PROBLEMS SET DATA_ACT = ? WHERE ID = ?",
                {StoredDateTimeText(QDate::currentDate().addDays(2), QTime(9, 0)), id});
    }
    m_server.click(m_server.calls.at(0).id, "open");
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible() && !w->isMinimized(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == w, 10000);
    QCOMPARE(int(iShowTime), showTime);
    // Checked before the comparison below, because 0 would mean the task is not in the list at
    // all.
    QVERIFY(positionOf(*w, id) > 0);
    QCOMPARE(w->ListView()->selectedPosition(), positionOf(*w, id));
    QCOMPARE(w->txtCurrentProblem()->toPlainText(), QString("к сроку"));
    w->close();
}

void TestDueNotifications::openWithABoxOpenBringsItBackOnTopAndLeavesTheList()
{
    TempDatabase db;
    const QDateTime moment = secondsAhead(2);
    const qint64 id = db.addTask(stored(moment), "к сроку");
    const qint64 chosen = db.addTask(stored(moment.addSecs(-7200)), "выбранная", 1);
    frmProblems* w = startWindow();
    // The chosen task is done and would be missing under the filter startWindow() sets, so the
    // list is refreshed with this one.
    iShowNew = 3; // both states, the done task too
    w->RefreshForm();
    QVERIFY(QTest::qWaitForWindowActive(w, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 1, 15000);
    // SwitchTask() asks about the row chosen at that moment, so the row has to be selected first.
    w->ListView()->selectPosition(positionOf(*w, chosen));

    // The question of the switch is about the chosen row: it stays chosen.
    bool back = false, onTop = false, unchanged = false;
    // Runs inside the question's modal loop. A failed check leaves only the lambda, so the flags
    // start as false and are tested once SwitchTask() has returned.
    const ModalAnswer answer = answerNextModal([&](QWidget* box) {
        QVERIFY(QTest::qWaitForWindowActive(box, 10000));
        QProcess::execute("xdotool", {"windowminimize", QString::number(w->winId())});
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
        m_server.click(m_server.calls.at(0).id, "open");
        QTRY_VERIFY_WITH_TIMEOUT(w->isVisible() && !w->isMinimized() && box->isVisible(), 10000);
        back = true;
        // The task window is visible again, but the keyboard has to go to the question, which
        // still blocks it.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), box, 10000);
        onTop = QApplication::activeModalWidget() == box;
        // Opening would otherwise choose the task of the notification. While the question is open
        // the selection has to stay on the row it asks about.
        unchanged = w->ListView()->rows()->itemId(w->ListView()->selectedPosition()) == chosen;
        // With No, neither task changes: the chosen one is still done and the other still pending,
        // as the queries below confirm.
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    w->SwitchTask();
    QVERIFY(answer.wasShown());
    QVERIFY(back);
    QVERIFY(onTop);
    QVERIFY(unchanged);
    QCOMPARE(db.value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {chosen}).toInt(), 1);
    QCOMPARE(db.value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {id}).toInt(), 0);
    w->close();
}

void TestDueNotifications::doneStoresTheStateAndRefreshesTheList()
{
    TempDatabase db;
    const QDateTime moment = secondsAhead(2);
    const qint64 id = db.addTask(stored(moment), "к сроку");
    const qint64 other = db.addTask(stored(moment.addSecs(-60)), "другая");
    // Moved to an hour after the moment before the window starts, so it is not overdue then and
    // the only call is the one for "к сроку".
    db.exec("UPDATE TBL_PROBLEMS SET DATA_ACT = ? WHERE ID = ?", {stored(moment.addSecs(3600)), other});
    frmProblems* w = startWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 1, 15000);
    QCOMPARE(m_server.calls.at(0).summary, QString("к сроку"));
    iShowTime = 2; // the other task whatever its day
    w->RefreshForm();
    QVERIFY(positionOf(*w, id) > 0);
    m_server.click(m_server.calls.at(0).id, "done");
    // click() only sends signals and returns at once, so the stored state has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(db.value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {id}).toInt(), 1, 10000);
    // The pending tasks' list has it no more.
    QTRY_COMPARE_WITH_TIMEOUT(positionOf(*w, id), 0, 5000);
    QVERIFY(positionOf(*w, other) > 0);
    // Only the task of the notification may change, and the neighbour stays in the list as
    // pending.
    QCOMPARE(db.value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {other}).toInt(), 0);
    w->close();
}

void TestDueNotifications::doneOfATaskAnotherProgramRemovedIsReported()
{
    TempDatabase db;
    const QDateTime moment = secondsAhead(2);
    const qint64 id = db.addTask(stored(moment), "к сроку");
    frmProblems* w = startWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 1, 15000);
    // The task goes after its notification and before the click, so the program learns of it only
    // when it tries to store the state.
    db.exec("DELETE FROM TBL_PROBLEMS WHERE ID = ?", {id});
    // Set up before the signal, because the report opens later from the event loop and blocks
    // until it is answered.
    ModalAnswer box = answerNextModal(Qt::Key_Enter, 15000);
    m_server.click(m_server.calls.at(0).id, "done");
    QTRY_VERIFY_WITH_TIMEOUT(box.wasShown(), 15000);
    QCOMPARE(box.text(), "12\n" + TaskStore::taskGoneText(true));
    // The report is followed by a refresh, which takes the removed task out of the list.
    QTRY_COMPARE_WITH_TIMEOUT(w->ListView()->count(), 0, 5000);
    w->close();
}

void TestDueNotifications::withoutTheServiceTheTrayOrAWindowTells_data()
{
    QTest::addColumn<bool>("failing"); // the service is there and answers with an error
    QTest::addColumn<bool>("tray");
    QTest::newRow("no service, a tray") << false << true;
    QTest::newRow("no service, no tray") << false << false;
    QTest::newRow("an error, no tray") << true << false;
}

void TestDueNotifications::withoutTheServiceTheTrayOrAWindowTells()
{
    QFETCH(bool, failing);
    QFETCH(bool, tray);
    if (failing) {
        // The service keeps its name on the bus here and refuses each call. In the other rows
        // nobody owns the name.
        m_server.failing = true;
    } else {
        QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server")
                    .unregisterService("org.freedesktop.Notifications"));
    }
    if (!tray) {
        // The panel goes on running. Only the program's own answer to whether there is a tray is
        // forced.
        TrayIcon::SetAvailableForTesting(false);
    }
    TempDatabase db;
    const QDateTime moment = secondsAhead(2);
    db.addTask(stored(moment), "к сроку\nподробности");
    frmProblems* w = startWindow();
    // Finds a visible top-level window by class name, and by object name if one is given. The name
    // is a string because QBalloonTip is a private class of Qt that cannot be named in code.
    const auto shown = [](const char* className, const char* name) -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->inherits(className) && (!name || top->objectName() == name)) {
                return top;
            }
        }
        return nullptr;
    };
    if (tray) {
        // The toolkit's own balloon beside the icon.
        QTRY_VERIFY_WITH_TIMEOUT(shown("QBalloonTip", nullptr), 15000);
        // The balloon may not come before its moment either. It has no record of its time, so the
        // clock is read after it was seen.
        QVERIFY(QDateTime::currentMSecsSinceEpoch() >= moment.toMSecsSinceEpoch());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(shown("frmAlert", "frmDueAlert"), 15000);
        auto* alert = qobject_cast<frmAlert*>(shown("frmAlert", "frmDueAlert"));
        QCOMPARE(alert->windowTitle(), QString("Долмира"));
        // The window has one text for everything: the task's first line, the moment, then the
        // other lines.
        QCOMPARE(alert->text(), "к сроку\n" + moment.toString("dd.MM.yyyy HH:mm") + "\nподробности");
        // The notice must not block the task window or anything else that is open.
        QVERIFY(!alert->isModal());
        QVERIFY(!QApplication::activeModalWidget());
    }
    // Holds in every row, as a refused Notify is not recorded either.
    QVERIFY(m_server.calls.isEmpty());
    w->close();
}

void TestDueNotifications::settingOffTellsNothingAndIsKeptPerUser()
{
    TempDatabase db;
    db.addTask("2006-02-10 09:00:00", "просроченная");
    frmProblems* w = startWindow();
    // By the real clock the task of 2006 is long overdue, so the start sends one summary. That is
    // the one call still counted at the end.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.calls.size(), 1, 10000); // the summary
    QAction* item = w->mnuProblems()->findChild<QAction*>("mnuNotifyDue");
    QVERIFY(item);
    QCOMPARE(item->text(), QString("Уведомлять о сроках"));
    QVERIFY(item->isCheckable());
    QVERIFY(item->isChecked());
    item->trigger();
    QVERIFY(!item->isChecked());
    // Switching the item off stops the running schedule at once, without a restart.
    QVERIFY(!w->dueNotifications()->schedule()->isRunning());
    // Read through a QSettings of the test's own from the file itself, so the value must have been
    // written there and not just be held in memory.
    QSettings ini(m_config.filePath("morvane/Dolmira.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("Notifications/DueTasks").toBool(), false);
    w->close();

    // The next start keeps to it: no summary, no task at its moment.
    const QDateTime moment = secondsAhead(2);
    db.addTask(stored(moment), "к сроку");
    // The overdue task is still stored, so with the setting on this start would send another
    // summary.
    w = startWindow();
    QVERIFY(!w->mnuProblems()->findChild<QAction*>("mnuNotifyDue")->isChecked());
    QVERIFY(!w->dueNotifications()->schedule()->isRunning());
    // No event tells that nothing happens, so the time is waited out: the moment and 2.5 seconds,
    // more than the two seconds a notification may be late.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > moment.toMSecsSinceEpoch() + 2500, 10000);
    QCoreApplication::processEvents();
    QCOMPARE(m_server.calls.size(), 1);
    QVERIFY(db.folder() != m_config.path()); // not in the shared file's folder
    w->close();
}

void TestDueNotifications::textsAreCutOnWholeCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    const QString letters120 = QString("ж").repeated(120);
    QTest::newRow("short") << "задача"
                           << "задача";
    QTest::newRow("120 letters") << letters120 << letters120;
    // One letter over the limit of 120 is dropped, and nothing is added to show the cut.
    QTest::newRow("121 letters") << letters120 + "ж" << letters120;
    // The line ends before "\r\n", so no carriage return is left in the summary.
    QTest::newRow("first line only") << "первая\r\nвторая"
                                     << "первая";
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // a pair of surrogates
    // 119 letters and the pair are 120 characters but 121 UTF-16 units. The pair is kept whole, so
    // the limit counts characters and not units.
    QTest::newRow("a pair not split") << QString("ж").repeated(119) + face + "ж" << QString("ж").repeated(119) + face;
    const QString accented = QString::fromUtf8("е\xCC\x81"); // a letter and its mark
    QTest::newRow("a mark kept with its letter")
        << QString("ж").repeated(119) + accented + "ж" << QString("ж").repeated(119) + accented;
}

void TestDueNotifications::textsAreCutOnWholeCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, summary);
    QCOMPARE(DueNotifications::summaryOf(text), summary);
    // The title line is left out of the body, and the 450 letters after it are cut to 400. The
    // seconds are dropped and not rounded: 07:05:59 gives 07:05.
    DueTask task{1, QDate(2026, 3, 8), QTime(7, 5, 59), "заголовок\n" + QString("ю").repeated(450)};
    QCOMPARE(DueNotifications::bodyOf(task), "08.03.2026 07:05\n" + QString("ю").repeated(400));
}

void TestDueNotifications::wallMomentsInClockChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("moment");  // a wall-clock moment
    QTest::addColumn<QDateTime>("instant"); // in UTC
    // Berlin is two hours ahead of UTC in summer, so 12:00 there is 10:00 UTC.
    QTest::newRow("an ordinary moment") << QByteArray("Europe/Berlin") << QDateTime({2026, 7, 1}, {12, 0})
                                        << QDateTime({2026, 7, 1}, {10, 0}, Qt::UTC);
    // The clocks jump from 02:00 to 03:00, so 02:30 does not exist that night. The result is the
    // instant of the jump, 01:00 UTC.
    QTest::newRow("skipped hour: its end") << QByteArray("Europe/Berlin") << QDateTime({2026, 3, 29}, {2, 30})
                                           << QDateTime({2026, 3, 29}, {1, 0}, Qt::UTC);
    // 02:30 comes twice that night. The first is still summer time, two hours ahead, which gives
    // 00:30 UTC; the second would be 01:30.
    QTest::newRow("repeated hour: the first") << QByteArray("Europe/Berlin") << QDateTime({2026, 10, 25}, {2, 30})
                                              << QDateTime({2026, 10, 25}, {0, 30}, Qt::UTC);
    // 03:00 comes once and is already winter time, one hour ahead: 02:00 UTC.
    QTest::newRow("after the repeated hour") << QByteArray("Europe/Berlin") << QDateTime({2026, 10, 25}, {3, 0})
                                             << QDateTime({2026, 10, 25}, {2, 0}, Qt::UTC);
    // Moscow keeps three hours ahead all year, so 02:30 is 23:30 UTC on the day before.
    QTest::newRow("no changes") << QByteArray("Europe/Moscow") << QDateTime({2026, 3, 29}, {2, 30})
                                << QDateTime({2026, 3, 28}, {23, 30}, Qt::UTC);
}

void TestDueNotifications::wallMomentsInClockChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, moment);
    QFETCH(QDateTime, instant);
    const QByteArray before = qgetenv("TZ");
    // The C library keeps the zone it has read, so each change of TZ has to be followed by tzset()
    // to take effect.
    qputenv("TZ", zone);
    ::tzset();
    const qint64 ms = DueTasks::wallMomentMs(moment.date(), moment.time());
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the foreign zone to the rows after it.
    qputenv("TZ", before);
    ::tzset();
    // Compared in UTC, so the zone of the machine running the test plays no part.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), instant);
}

QTEST_MAIN(TestDueNotifications)
#include "TestDueNotifications.moc"
