// The task window: its start, filter boxes, the chosen task's text, the
// status bar, the tray and the end of the program.
#include "Clock.h"
#include "ConnectDatabase.h"
#include "Database.h"
#include "FlatBox.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "ReminderScan.h"
#include "Reminders.h"
#include "RowListView.h"
#include "TempDatabase.h"
#include "TextBox.h"
#include "TrayIcon.h"
#include "frmAlert.h"
#include "frmDates.h"
#include "frmProblems.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Looks through all descendants by object name. A missing box ends the run with its name, so
// callers use the result without a null check.
FlatBox* box(QWidget* w, const QString& name)
{
    auto* b = w->findChild<FlatBox*>(name);
    if (!b) {
        qFatal("no box %s", qPrintable(name));
    }
    return b;
}

// Ends the run when the label is missing, so a renamed label cannot turn the click into a step
// that does nothing.
void clickLabel(QWidget* w, const QString& name, Qt::MouseButton button = Qt::LeftButton)
{
    auto* label = w->findChild<QLabel*>(name);
    if (!label) {
        qFatal("no label %s", qPrintable(name));
    }
    QTest::mouseClick(label, button);
}

// A hidden window counts as absent. The null result is used as well, to show that a window is not,
// or no longer, on the screen.
QWidget* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// How many task windows exist, shown or not.
int taskWindows()
{
    int count = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        count += qobject_cast<frmProblems*>(w) ? 1 : 0;
    }
    return count;
}

} // namespace

// The tests share global state: the two filter modes, the pinned clock, the tray override and the
// action that ends the program. Qt Test calls init() before and cleanup() after each test slot, so
// a test may change any of these without affecting the next one.
class TestTaskWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartWithNoTasks();
    void filterBoxesSwitchTheListAndLookPressed();
    void outOfRangeModesGoBackToOne();
    void actionBoxesLookPressedWhileTheLeftButtonIsDown();
    void choosingARowShowsItsFullText();
    void choosingARowOfMegabytesShowsItsWholeText();
    void statusTextWhileRefreshing();
    void dateAndTimePanelsKeepThemselvesCurrent();
    void minimiseWithoutTrayHostKeepsTheWindow();
    void minimiseWithTrayHidesAndDoubleClickRestores();
    void closingEndsWithEveryOtherWindow();
    void startUpSetsModesShowsWindowThenReminders();
    void missingDatabaseEndsWithoutAWindow();

private:
    // Made anew for each test. Tests add rows through it before a window exists and change rows
    // behind an open window's back.
    std::unique_ptr<TempDatabase> m_db;
};

void TestTaskWindow::init()
{
    // The expected texts of the status bar follow from this moment: 10.02.2006, a Friday, 9:05.
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)));
    // The modes are globals that outlive a window, so a test that switched them would otherwise
    // hand its filter to the next one.
    iShowTime = 1;
    iShowNew = 1;
    TrayIcon::SetAvailableForTesting(std::nullopt);
    m_db = std::make_unique<TempDatabase>();
}

void TestTaskWindow::cleanup()
{
    TrayIcon::SetAvailableForTesting(std::nullopt);
    // Takes away the throwing action set by the test of the missing database before the remaining
    // windows are closed.
    SetProgramEndForTesting({});
    Clock::unpin();
    QCOMPARE(closeAllTopLevels(), 0);
    // The database goes last, after the windows that read from it have been closed.
    m_db.reset();
}

void TestTaskWindow::firstStartWithNoTasks()
{
    frmProblems w;
    w.show();
    QCOMPARE(w.windowTitle(), QString("Долмира"));
    QCOMPARE(w.ListView()->count(), 0);
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString());
    QVERIFY(w.txtCurrentProblem()->isReadOnly());
    QCOMPARE(w.statusPanelText(1), QString());
    QCOMPARE(w.statusPanelText(2), QString("10.02.2006"));
    QCOMPARE(w.statusPanelText(3), QString("Пятница"));
    // The hour has no leading zero, the minutes have one, and the seconds are left out.
    QCOMPARE(w.statusPanelText(4), QString("9:05"));
    QVERIFY(box(&w, "pctShowTime1")->hasPressedLook());
    QVERIFY(!box(&w, "pctShowTime2")->hasPressedLook());
    QVERIFY(box(&w, "pctShowNew1")->hasPressedLook());
    QVERIFY(!box(&w, "pctShowNew2")->hasPressedLook());
    QVERIFY(!box(&w, "pctShowNew3")->hasPressedLook());
    QCOMPARE(box(&w, "pctShowTime1")->palette().color(QPalette::Window), FlatBox::activeBorder());
    QCOMPARE(box(&w, "pctShowTime2")->palette().color(QPalette::Window), FlatBox::buttonFace());
    QCOMPARE(box(&w, "pctRemove")->toolTip(), QString("Сделать задачу неактуальной/актуальной"));
    QCOMPARE(w.findChild<QLabel*>("lblDates")->text(), QString("Даты"));
    QCOMPARE(w.cTray()->ToolTipText(), QString("Долмира"));
    QCOMPARE(w.cTray()->shownToolTip(), QString("Долмира"));
    // focusWidget() names the child that holds the focus within its window, so the check does not
    // need the window to be the active one.
    QCOMPARE(w.focusWidget(), w.ListView());
}

void TestTaskWindow::filterBoxesSwitchTheListAndLookPressed()
{
    m_db->addTask("2006-02-10 08:00:00", "сегодня\r\nс подробностями");
    m_db->addTask("2006-03-01 08:00:00", "в марте");
    m_db->addTask("2006-02-01 08:00:00", "сделано", 1);
    frmProblems w;
    w.show();
    // Only today's task passes: the March one lies after the current day and the third is done.
    QCOMPARE(w.ListView()->count(), 1);
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString("сегодня\r\nс подробностями").replace("\r\n", "\n"));

    clickLabel(&w, "lblShowTime2"); // a label passes its click on to its box
    QCOMPARE(iShowTime, qint16(2));
    QVERIFY(box(&w, "pctShowTime2")->hasPressedLook());
    QVERIFY(!box(&w, "pctShowTime1")->hasPressedLook());
    QCOMPARE(w.ListView()->count(), 2);
    // item() counts rows from 1 while the cells count from 0, so this is the topmost row, the
    // latest task.
    QCOMPARE(w.ListView()->item(1).cells.at(0).text, QString("в марте"));

    QTest::mouseClick(box(&w, "pctShowNew2"), Qt::LeftButton);
    QCOMPARE(iShowNew, qint16(2));
    QVERIFY(box(&w, "pctShowNew2")->hasPressedLook());
    QVERIFY(!box(&w, "pctShowNew1")->hasPressedLook());
    QCOMPARE(w.ListView()->count(), 1);
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString("сделано"));

    // No task falls under current and done: the list empties, the text stays.
    clickLabel(&w, "lblShowTime1");
    // Changed past the window, which does not learn of it until the next click refreshes. The
    // state mode is still 2, so the refresh finds no done task left.
    m_db->exec("UPDATE TBL_PROBLEMS SET VYPOLNEN = 0");
    QTest::mouseClick(box(&w, "pctShowNew2"), Qt::LeftButton);
    QCOMPARE(w.ListView()->count(), 0);
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString("сделано"));

    // The box of the mode already chosen refreshes all the same.
    m_db->exec("UPDATE TBL_PROBLEMS SET VYPOLNEN = 1");
    clickLabel(&w, "lblShowNew2");
    QCOMPARE(w.ListView()->count(), 2);

    // Other buttons click nothing.
    QTest::mouseClick(box(&w, "pctShowNew3"), Qt::RightButton);
    QCOMPARE(iShowNew, qint16(2));
}

void TestTaskWindow::outOfRangeModesGoBackToOne()
{
    frmProblems w;
    // Set after the window is built, so the correction has to come from the refresh. Between them
    // the two calls try values below and above each range: 5 and -3 for the date mode, 0 and 4 for
    // the state mode.
    iShowTime = 5;
    iShowNew = 0;
    w.RefreshPerem();
    QCOMPARE(iShowTime, qint16(1));
    QCOMPARE(iShowNew, qint16(1));
    iShowTime = -3;
    iShowNew = 4;
    w.RefreshForm();
    QCOMPARE(iShowTime, qint16(1));
    QCOMPARE(iShowNew, qint16(1));
    QVERIFY(box(&w, "pctShowNew1")->hasPressedLook());
}

void TestTaskWindow::actionBoxesLookPressedWhileTheLeftButtonIsDown()
{
    m_db->addTask("2006-02-10 08:00:00", "задача");
    frmProblems w;
    w.show();
    for (const char* name : {"AddNew", "Redakt", "Remove", "Dates"}) {
        FlatBox* b = box(&w, QString("pct") + name);
        auto* label = w.findChild<QLabel*>(QString("lbl") + name);
        // A left release clicks: the dialog or question that opens is
        // cancelled; the dates window simply opens.
        auto releaseLeft = [&](QWidget* on) {
            // The answer has to be prepared before the button is let go: the release opens a modal
            // dialog and returns only when that is closed. It is declared outside the branches so
            // that it lives until wasShown() is asked.
            std::optional<ModalAnswer> answer;
            if (QString(name) == "Remove") {
                // Answering No keeps the task in place, so the second click on the same action,
                // through the label, still has a task to ask about.
                answer = answerNextMessageBox(QMessageBox::No);
            } else if (QString(name) != "Dates") {
                answer = answerNextModal(Qt::Key_Escape);
            }
            QTest::mouseRelease(on, Qt::LeftButton);
            if (answer) {
                QVERIFY(answer->wasShown());
            }
        };
        QTest::mousePress(b, Qt::LeftButton);
        QVERIFY(b->hasPressedLook());
        releaseLeft(b);
        QVERIFY(!b->hasPressedLook());
        QTest::mousePress(label, Qt::LeftButton);
        QVERIFY(b->hasPressedLook());
        QTest::mouseRelease(label, Qt::RightButton); // another button's release changes nothing
        QVERIFY(b->hasPressedLook());
        releaseLeft(label);
        QVERIFY(!b->hasPressedLook());
        QTest::mousePress(b, Qt::RightButton);
        QVERIFY(!b->hasPressedLook());
        QTest::mouseRelease(b, Qt::RightButton);
    }
    // The filter boxes look as their modes say, whatever the mouse does.
    QTest::mousePress(box(&w, "pctShowTime2"), Qt::LeftButton);
    QVERIFY(!box(&w, "pctShowTime2")->hasPressedLook());
    // Letting go with the right button ends the press without a left click, so the filter is not
    // switched.
    QTest::mouseRelease(box(&w, "pctShowTime2"), Qt::RightButton);
    delete w.datesWindow(); // opened by the two clicks on "Даты"
}

void TestTaskWindow::choosingARowShowsItsFullText()
{
    m_db->addTask("2006-02-10 08:00:00", "первая");
    m_db->addTask("2006-02-09 08:00:00", "вторая\r\nв две строки");
    m_db->addTask("2006-02-08 08:00:00", QVariant());
    frmProblems w;
    w.show();
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString("первая"));
    RowListView* list = w.ListView();
    // The model counts from 0 and selectedPosition() from 1, so model row 1 is position 2. The
    // rectangle is in the coordinates of the viewport, which is why the click goes there and not
    // to the list itself.
    const QRect second = list->visualRect(list->rows()->index(1, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(list->selectedPosition(), 2);
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString("вторая\nв две строки"));
    // The third task has a NULL text: the box must be emptied, not left with the text of the row
    // before.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString());
}

void TestTaskWindow::choosingARowOfMegabytesShowsItsWholeText()
{
    // Each over the size of a row the list reads whole, each line long.
    const QString first = QStringLiteral("первая ") + QString(600'000, QChar(u'я')) + QStringLiteral(" конец");
    // In UTF-8 the middle line alone has 100,000 * 11 = 1,100,000 bytes. The breaks around it put
    // text both before and after the long line, so a text cut short would lose its last line.
    const QString second = QStringLiteral("вторая\r\n") + QStringLiteral("слово ").repeated(100'000) +
                           QStringLiteral("\r\nпоследняя строка");
    m_db->addTask("2006-02-10 08:00:00", first);
    m_db->addTask("2006-02-09 08:00:00", second);
    m_db->addTask("2006-02-08 08:00:00", "короткая");
    frmProblems w;
    // This local name hides the helper box() for the rest of the test.
    QPlainTextEdit* box = w.txtCurrentProblem();
    w.show();
    // At the start, once the window shows.
    QTRY_VERIFY(BoxText(box) == first);
    RowListView* list = w.ListView();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selectedPosition(), 2);
    // The whole text must be there as soon as the key is handled; unlike at the start, the test
    // does not wait for it. Comparing inside QVERIFY also keeps a failure from printing the texts.
    QVERIFY(BoxText(box) == BoxLineBreaks(second));
    box->selectAll();
    box->copy();
    QVERIFY(QApplication::clipboard()->text() == BoxLineBreaks(second));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(BoxText(box), QString("короткая"));
    QTest::keyClick(list, Qt::Key_Up);
    QVERIFY(BoxText(box) == BoxLineBreaks(second));
    // Another program changed it meanwhile: the box shows it as stored now.
    m_db->exec("UPDATE TBL_PROBLEMS SET PROBLEM = PROBLEM || '!' WHERE DATA_ACT = '2006-02-10 08:00:00'");
    // The added sign stands at the very end of the long text, so it appears only if the whole text
    // is read again from the database when the row is chosen.
    QTest::keyClick(list, Qt::Key_Up);
    QVERIFY(BoxText(box) == first + QStringLiteral("!"));
}

void TestTaskWindow::statusTextWhileRefreshing()
{
    m_db->addTask("2006-02-10 08:00:00", "первая");
    frmProblems w;
    w.show();
    QCOMPARE(w.statusPanelText(1), QString());
    QString during;
    m_db->exec("ALTER TABLE TBL_PROBLEMS RENAME TO TBL_GONE");
    // With the table renamed the refresh fails and reports it in a modal window, which holds
    // RefreshForm() open. That is the moment when the status text can be read; Enter then closes
    // the report and lets the refresh go on.
    ModalAnswer report = answerNextModal([&during, &w](QWidget* modal) {
        during = w.statusPanelText(1);
        QTest::keyClick(modal, Qt::Key_Enter);
    });
    w.RefreshForm();
    QVERIFY(report.wasShown());
    QCOMPARE(during, QString("Обновляю информацию..."));
    QCOMPARE(w.statusPanelText(1), QString());
    // After the failed read the list still has a row, with a key of its own form.
    QCOMPARE(w.ListView()->item(1).key, QString("TEMPID1"));
    QCOMPARE(w.statusPanelText(3), QString("Пятница")); // the refresh went on after the report

    w.SetStatusText("что-то");
    QCOMPARE(w.statusPanelText(1), QString("что-то"));
    w.SetStatusText("");
    QCOMPARE(w.statusPanelText(1), QString());
}

void TestTaskWindow::dateAndTimePanelsKeepThemselvesCurrent()
{
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(23, 59, 59)));
    frmProblems w;
    w.show();
    QCOMPARE(w.statusPanelText(2), QString("10.02.2006"));
    QCOMPARE(w.statusPanelText(4), QString("23:59"));
    // The clock jumps over midnight and nobody calls a refresh. The QTRY checks keep the event
    // loop running while they wait, so the panels have to notice the change by themselves.
    Clock::pin(QDateTime(QDate(2006, 2, 11), QTime(0, 0, 30)));
    QTRY_COMPARE(w.statusPanelText(2), QString("11.02.2006"));
    QTRY_COMPARE(w.statusPanelText(4), QString("0:00"));
    QCOMPARE(w.statusPanelText(3), QString("Пятница")); // the weekday waits for the next refresh
}

void TestTaskWindow::minimiseWithoutTrayHostKeepsTheWindow()
{
    // init() has cleared the override, so this is the platform's own answer; the rest of the test
    // depends on it being no.
    QVERIFY(!TrayIcon::IsAvailable()); // no notification area under offscreen
    frmProblems w;
    w.show();
    w.showMinimized();
    // Nothing must happen: with a notification area the hide comes queued
    // from the event loop (see the next test), so give it the chance to.
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible()); // still in the task bar, where the user can get it back
    QVERIFY(w.isMinimized());
}

void TestTaskWindow::minimiseWithTrayHidesAndDoubleClickRestores()
{
    // Replaces the platform's answer, so the window behaves as if there were a notification area
    // to hide in.
    TrayIcon::SetAvailableForTesting(true);
    frmProblems w;
    w.show();
    w.showMinimized();
    QTRY_VERIFY(!w.isVisible());

    // A single click and a right click on the icon do nothing. OnIcon is
    // raised and handled inside CallEvent, so there is nothing to wait for.
    QSignalSpy icon(w.cTray(), &TrayIcon::OnIcon);
    // The event code travels inside the number: (512 + 1) * 15 = 7695 must arrive at OnIcon as 1,
    // and (512 + 4) * 15 = 7740 as 4. Of the three codes tried here, only 3 brings the window
    // back.
    w.cTray()->CallEvent(float((512 + 1) * 15), 0);
    w.cTray()->CallEvent(float((512 + 4) * 15), 0);
    QCOMPARE(icon.size(), 2);
    QCOMPARE(icon.at(0).at(0).value<qint16>(), qint16(1));
    QCOMPARE(icon.at(1).at(0).value<qint16>(), qint16(4));
    QVERIFY(!w.isVisible());

    w.cTray()->CallEvent(float((512 + 3) * 15), 0);
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
}

void TestTaskWindow::closingEndsWithEveryOtherWindow()
{
    // The day and month match the pinned date, so ShowReminders() has something to show and there
    // is a second window to be closed.
    m_db->addDate("2000-02-10", "Годовщина");
    // On the heap, because closing the window also deletes it; an object on the stack would then
    // be destroyed twice.
    auto* w = new frmProblems;
    w->show();
    ShowReminders();
    QVERIFY(topLevel("frmAlert"));
    QPointer<frmProblems> guard(w);
    TrayIcon* tray = w->cTray();
    QPointer<TrayIcon> trayGuard(tray);
    w->close();
    // The deletion may come only with the event loop, so the test waits for the guard to become
    // null; the tray icon must be gone by then too.
    QTRY_VERIFY(!guard);
    QVERIFY(!trayGuard);
    QVERIFY(!topLevel("frmAlert"));
    QCOMPARE(taskWindows(), 0);
}

void TestTaskWindow::startUpSetsModesShowsWindowThenReminders()
{
    m_db->addDate("2000-02-12", "Через два дня");
    m_db->addTask("2006-02-10 08:00:00", "сегодня");
    // Both differ from the expected 1, so the checks below fail if Main() leaves the modes as they
    // are.
    iShowTime = 2;
    iShowNew = 3;
    frmProblems* w = Main();
    QVERIFY(w->isVisible());
    QCOMPARE(iShowTime, qint16(1));
    QCOMPARE(iShowNew, qint16(1));
    QCOMPARE(w->ListView()->count(), 1);
    // The scan reads through the connection the window's loading opened.
    auto* alert = qobject_cast<frmAlert*>(topLevel("frmAlert"));
    QVERIFY(alert);
    QCOMPARE(alert->text(), QString("Даты:\n12 февраль - Через два дня"));
    w->close();
}

void TestTaskWindow::missingDatabaseEndsWithoutAWindow()
{
    // The folder in this path does not exist, so the database cannot be opened there.
    SetDatabasePathForTesting(m_db->folder() + "/нет/base.mdb");
    // Throwing in place of the real end leaves Main() at the point where the program would stop,
    // so nothing after it runs and the test process lives on to check the result.
    SetProgramEndForTesting([] { throw std::runtime_error("program ended"); });
    ModalAnswer report = answerNextModal(Qt::Key_Enter);
    bool ended = false;
    try {
        Main();
    } catch (const std::runtime_error&) {
        ended = true;
    }
    QVERIFY(ended);
    QVERIFY(report.wasShown());
    QCOMPARE(report.title(), QString("Ошибка"));
    QCOMPARE(taskWindows(), 0);
    // Gives a window that was queued to show itself the chance to appear before the last check.
    QApplication::processEvents();
    QVERIFY(!topLevel("frmProblems"));
}

// Unlike the guiless variant, this creates a QApplication, without which no widget can be built.
QTEST_MAIN(TestTaskWindow)
#include "TestTaskWindow.moc"
