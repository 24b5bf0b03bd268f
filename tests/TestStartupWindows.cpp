// What the widget library adds to the data library at start-up: the
// connection that reports its failure and ends the program, and the
// reminder scan shown in the alert window or reported.
#include "BusyCursor.h"
#include "Clock.h"
#include "ConnectDatabase.h"
#include "Database.h"
#include "ModalAnswer.h"
#include "Reminders.h"
#include "TempDatabase.h"
#include "frmAlert.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <functional>
#include <sqlite3.h>
#include <thread>

namespace {

// Exercises the start-up steps a user can see: the failed connection's message, the reminder
// window and the busy cursor during a wait for the database. The tests set up a path or a
// temporary database, pin the clock where dates matter, call the function and examine the windows
// or the cursor. A modal box holds up its caller, so its answer is arranged before the call.
// ProgramEnded is thrown where the program would end, which brings control back to the test. Path,
// clock and hooks outlive a single test, so cleanup() resets them after each one.
struct ProgramEnded
{
};

} // namespace

class TestStartupWindows : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void failureIsReportedThenTheProgramEnds();
    void showRemindersOpensTheAlertWithTheText();
    void nothingDueShowsNoWindow();
    void failingQueryReportsAndShowsNothing();
    void unreadableRowsAreReportedAfterTheAlert();
    void busyCursorShowsWhileWaitingAndInputIsDropped();
};

void TestStartupWindows::cleanup()
{
    // Qt Test runs this after each test, a failed one too. The hooks set by the tests hold
    // references to their local variables and must not be called once the test has returned.
    Clock::unpin();
    SetDatabasePathForTesting({});
    SetProgramEndForTesting({});
    SetBusyWaitHook({});
    // Windows must not carry over: some tests check that there are no top-level widgets at all.
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestStartupWindows::failureIsReportedThenTheProgramEnds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    SetDatabasePathForTesting(path);
    bool ended = false;
    // Throwing keeps ConnectDatabase() from running on after the end was asked for, as a handler
    // that merely returned would let it.
    SetProgramEndForTesting([&] {
        ended = true;
        throw ProgramEnded{};
    });
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    bool returned = false;
    try {
        ConnectDatabase();
        // Reached only if ConnectDatabase() comes back normally, which it must not do after a
        // failure.
        returned = true;
    } catch (const ProgramEnded&) {
    }
    QVERIFY(box.wasShown());
    QVERIFY(ended);
    QVERIFY(!returned);
    QCOMPARE(box.title(), QStringLiteral("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QVERIFY(box.text().startsWith("14\n"));
    QVERIFY(box.text().contains(path));
    // SQLite can create a missing file on opening; a failed start must not leave an empty database
    // behind.
    QVERIFY(!QFile::exists(path));
}

void TestStartupWindows::showRemindersOpensTheAlertWithTheText()
{
    TempDatabase db;
    db.addContact(0, "Анна", "2000-06-01");
    db.connect();
    // Two days before 1 June. The birth year 2000 plays no part in whether the birthday is due.
    Clock::pin(QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    ShowReminders(); // returns at once, the window stays
    frmAlert* alert = nullptr;
    // ShowReminders() hands back no window, so it is looked for among the top-level ones; the
    // first match is kept.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        alert = alert ? alert : qobject_cast<frmAlert*>(w);
    }
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QVERIFY(!alert->isModal());
    QCOMPARE(alert->windowTitle(), QStringLiteral("Не забудь!"));
    auto* text = alert->findChild<QPlainTextEdit*>("txtAlert");
    QVERIFY(text);
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(text->toPlainText(), QStringLiteral("Даты:\n1 июнь - День рождения у Анна"));
    QCOMPARE(alert->minimumSize(), alert->maximumSize()); // not resizable

    QPointer<frmAlert> guard(alert);
    QTest::keyClick(alert, Qt::Key_Escape);
    // Deferred deletions wait for the event loop, which does not run by itself inside a test. They
    // are carried out here so that the guard can show whether Escape destroyed the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

void TestStartupWindows::nothingDueShowsNoWindow()
{
    TempDatabase db;
    // Ten days ahead of the pinned day, while the date below is one day past: neither is due.
    db.addContact(0, "Анна", "2000-06-09");
    db.addDate("2000-05-29", "Вчера");
    db.connect();
    Clock::pin(QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    ShowReminders();
    // The list includes hidden widgets, so not even an unshown alert may have been left.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestStartupWindows::failingQueryReportsAndShowsNothing()
{
    TempDatabase db;
    db.addContact(0, "Анна", "2000-06-01"); // found before the failure
    db.connect();
    // Dropped after connecting, so that the scan fails and not the connection.
    db.exec("DROP TABLE TBL_DATES");
    Clock::pin(QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    ShowReminders();
    QVERIFY(box.wasShown());
    QCOMPARE(box.title(), QStringLiteral("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QVERIFY2(box.text().startsWith("1\n") && box.text().contains("TBL_DATES"), qPrintable(box.text()));
    // Анна was due, yet a scan that broke off shows none of what it had found.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestStartupWindows::unreadableRowsAreReportedAfterTheAlert()
{
    TempDatabase db;
    db.addContact(0, "Анна", "2000-06-01");
    // Lets the next statement store a year made of letters, which a CHECK constraint would refuse.
    db.exec("PRAGMA ignore_check_constraints = ON");
    db.exec("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Чужая', 'xxxx-06-01')");
    db.connect();
    Clock::pin(QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    bool alertShownFirst = false;
    // Runs while the box is open, the only moment that can tell whether the alert was already
    // visible. It must also press the key, or ShowReminders() would not return.
    const ModalAnswer box = answerNextModal([&](QWidget* modal) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            alertShownFirst = alertShownFirst || (qobject_cast<frmAlert*>(w) && w->isVisible());
        }
        QTest::keyClick(modal, Qt::Key_Enter);
    });
    ShowReminders();
    QVERIFY(box.wasShown());
    QVERIFY(alertShownFirst);
    QCOMPARE(box.title(), QStringLiteral("Ошибка"));
    QVERIFY2(box.text().contains("не удалось прочитать: 1"), qPrintable(box.text()));
    frmAlert* alert = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        alert = alert ? alert : qobject_cast<frmAlert*>(w);
    }
    QVERIFY(alert);
    // The unreadable row is only counted in the box; its name does not appear among the reminders.
    QCOMPARE(alert->text(), QStringLiteral("Даты:\n1 июнь - День рождения у Анна"));
    delete alert; // it stays until the user closes it
}

void TestStartupWindows::busyCursorShowsWhileWaitingAndInputIsDropped()
{
    TempDatabase db;
    db.connect();
    InstallBusyCursor();
    QLineEdit edit;
    edit.show();
    edit.setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));

    // Another program holds the write lock; while we wait for it the user
    // types a key, which must not reach the field afterwards.
    std::atomic<bool> locked{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> returned{false}; // our write is over, whether it waited or not
    // Takes out the hook that InstallBusyCursor() put in, so that the one below can call it and
    // then raise the flag. Installing must therefore come first.
    const std::function<void()> busyCursor = SetBusyWaitHook({});
    SetBusyWaitHook([&] {
        busyCursor();
        waiting = true;
    });
    auto* typed =
        new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"); // made here: it looks up the keyboard
    std::thread other([&] {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.path().toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        // IMMEDIATE takes the write lock at once, not at the first write, so the lock is held
        // before `locked` is set.
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        locked = true;
        const QDeadlineTimer deadline(60000);
        // Holds the lock until the cursor hook has run. `returned` ends the loop if the write
        // never waited, and the deadline keeps join() from hanging.
        while (!waiting && !returned && !deadline.hasExpired()) {
            std::this_thread::yield();
        }
        // Posted before COMMIT, so the key is in the queue while the write is still blocked. The
        // event queue takes ownership of the event.
        QCoreApplication::postEvent(&edit, typed);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    });
    // Without this the INSERT could get in before the lock and never wait.
    while (!locked) {
        std::this_thread::yield();
    }
    QVERIFY(!QGuiApplication::overrideCursor());
    QSqlQuery query(dbConnection());
    const bool written = query.exec("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES ('После ожидания')");
    returned = true;
    // The thread uses local variables by reference, so it has to finish before the checks below
    // can leave the function.
    other.join();
    QVERIFY(written);
    // The cursor is still set although the write is over, because the event loop has not run
    // since.
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // Waiting here runs the event loop, which also deals with the posted x; the field must stay
    // empty.
    QTRY_VERIFY(!QGuiApplication::overrideCursor()); // back once the action returned to the loop
    QCOMPARE(edit.text(), QString());
    QTest::keyClick(&edit, Qt::Key_Y); // and input is taken again
    QCOMPARE(edit.text(), QStringLiteral("y"));
}

QTEST_MAIN(TestStartupWindows)
#include "TestStartupWindows.moc"
