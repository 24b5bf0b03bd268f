// The planner's windows and dialogs as the desktop and assistive tools see
// them, and its boxes as push buttons: reached by Tab, pressed by Space or
// Enter or by an assistive tool, while a mouse click leaves the focus where
// it was, so the list's keys keep working as before.
#include "AccessibilityCheck.h"
#include "Clock.h"
#include "FlatBox.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "RowListView.h"
#include "TempDatabase.h"
#include "TrayIcon.h"
#include "frmDates.h"
#include "frmProblem.h"
#include "frmProblems.h"
#include "frmRedaktDates.h"

#include <QLabel>
#include <QTest>

namespace {

// Never returns null: an unknown name ends the whole run through qFatal, which lets the tests use
// the result without a check.
FlatBox* box(QWidget* w, const QString& name)
{
    auto* b = w->findChild<FlatBox*>(name);
    if (!b) {
        qFatal("no box %s", qPrintable(name));
    }
    return b;
}

// Object names of the boxes, shared by the announcement test and the Tab test. A box left out of
// this list is checked by neither.
const char* const boxNames[] = {"pctShowTime1", "pctShowTime2", "pctShowNew1", "pctShowNew2", "pctShowNew3",
                                "pctDates",     "pctAddNew",    "pctRedakt",   "pctRemove"};

// Hidden windows are passed over, so null means "not on screen yet" as well as "not created". That
// suits a caller that polls until the window appears.
QWidget* shownTopLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test calls init and cleanup around every test and every data row, so each starts with the
// same clock, filters and database. The windows belong to the tests themselves and are gone before
// cleanup runs.
class TestDolmiraAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyWindowHasAnIconAndNamedControls_data();
    void everyWindowHasAnIconAndNamedControls();
    void boxesAreAnnouncedAsButtons();
    void tabReachesEveryBox();
    void keyPressesTheFocusedBox_data();
    void keyPressesTheFocusedBox();
    void modifiedKeysDoNotPressABox();
    void pressActionPressesTheBox();
    void clickingABoxLeavesTheFocusOnTheList();

private:
    std::unique_ptr<TempDatabase> m_db;
};

void TestDolmiraAccessibility::init()
{
    // The pinned time is 09:05:07 on the day of the task added below, so that task, due at 12:00,
    // is still ahead whenever the tests run.
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)));
    // The filters are globals that the tests change by pressing boxes. Without this reset, one
    // test's choice would carry over into the next.
    iShowTime = 1;
    iShowNew = 1;
    TrayIcon::SetAvailableForTesting(false);
    m_db = std::make_unique<TempDatabase>();
    m_db->addTask(QStringLiteral("2006-02-10 12:00:00"), QStringLiteral("Позвонить"));
    m_db->addDate(QStringLiteral("2000-03-05"), QStringLiteral("Годовщина"));
}

void TestDolmiraAccessibility::cleanup()
{
    // The overrides are lifted before the check below, because a failing QCOMPARE returns at once
    // and would leave them in force.
    TrayIcon::SetAvailableForTesting(std::nullopt);
    Clock::unpin();
    // Windows are closed while the database still exists; the reset comes last.
    QCOMPARE(closeAllTopLevels(), 0);
    m_db.reset();
}

void TestDolmiraAccessibility::everyWindowHasAnIconAndNamedControls_data()
{
    QTest::addColumn<QString>("window");
    for (const char* name : {"frmProblems", "frmProblem", "frmDates", "frmRedaktDates"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestDolmiraAccessibility::everyWindowHasAnIconAndNamedControls()
{
    QFETCH(QString, window);
    // A widget without its own icon falls back to the application's. With that one null, an icon
    // found below must come from the window itself.
    QVERIFY(QApplication::windowIcon().isNull());
    std::unique_ptr<QWidget> w;
    if (window == u"frmProblems") {
        w = std::make_unique<frmProblems>();
    } else if (window == u"frmProblem") {
        // The dialogs are created here without the main window, so the test connects the database
        // for them first.
        m_db->connect();
        w = std::make_unique<frmProblem>();
    } else if (window == u"frmDates") {
        m_db->connect();
        w = std::make_unique<frmDates>();
    } else {
        m_db->connect();
        w = std::make_unique<frmRedaktDates>();
    }
    // The unique_ptr owns the window. If closing it also deleted it, it would be freed twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    // Asking for a 16-pixel pixmap proves that the icon can really be drawn, which a QIcon object
    // alone does not.
    QVERIFY2(!w->windowIcon().pixmap(16).isNull(), "no window icon");
    const QStringList unnamed = unnamedControls(w.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"controls without a Russian accessible name: "_qs + unnamed.join(u", ")));
    // A window with no child widgets would have no unnamed controls either and would pass the
    // check above for nothing.
    QVERIFY(!w->findChildren<QWidget*>().isEmpty());
}

void TestDolmiraAccessibility::boxesAreAnnouncedAsButtons()
{
    frmProblems w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    for (const char* name : boxNames) {
        FlatBox* b = box(&w, QString::fromLatin1(name));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
        QVERIFY2(iface, name);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), b->label()->text());
        QCOMPARE(iface->text(QAccessible::Description), b->toolTip());
        QVERIFY2(iface->state().focusable, name);
        // Compared with what the box shows on screen, so the announced state and the look cannot
        // drift apart.
        QCOMPARE(bool(iface->state().pressed), b->hasPressedLook());
        QVERIFY2(iface->actionInterface(), name);
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // The chosen filters are announced as pressed, the others not.
    QVERIFY(QAccessible::queryAccessibleInterface(box(&w, u"pctShowTime1"_qs))->state().pressed);
    // Follows from init, which sets iShowTime to 1.
    QVERIFY(!QAccessible::queryAccessibleInterface(box(&w, u"pctShowTime2"_qs))->state().pressed);
}

void TestDolmiraAccessibility::tabReachesEveryBox()
{
    frmProblems w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.activateWindow();
    // Key focus exists only in an active window; before that, focusWidget can be null.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.findChild<RowListView*>(u"ListView"_qs)->setFocus();
    QStringList reached;
    // Forty presses leave room for other controls between the boxes. The focused widget is read
    // anew each time, since every Tab moves it.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    for (const char* name : boxNames) {
        QVERIFY2(reached.contains(QString::fromLatin1(name)), qPrintable(reached.join(u' ')));
    }
}

void TestDolmiraAccessibility::keyPressesTheFocusedBox_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("showTime");
    QTest::addColumn<int>("showNew");
    // Both filters start at 1 and each row expects one of them to change. Here the time filter
    // goes to 2 while the state filter stays at 1, so a press that alters the wrong filter fails.
    QTest::newRow("Space on Все (date)") << u"pctShowTime2"_qs << int(Qt::Key_Space) << 2 << 1;
    QTest::newRow("Enter on Старые") << u"pctShowNew2"_qs << int(Qt::Key_Return) << 1 << 2;
    QTest::newRow("keypad Enter on Все (state)") << u"pctShowNew3"_qs << int(Qt::Key_Enter) << 1 << 3;
}

void TestDolmiraAccessibility::keyPressesTheFocusedBox()
{
    QFETCH(QString, boxName);
    QFETCH(int, key);
    QFETCH(int, showTime);
    QFETCH(int, showNew);
    frmProblems w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    FlatBox* b = box(&w, boxName);
    b->setFocus(Qt::TabFocusReason);
    QVERIFY(b->hasFocus());
    // Key_Enter is the keypad's key, and a real press of it carries KeypadModifier. The box has to
    // accept that modifier although it ignores Ctrl and Alt.
    QTest::keyClick(b, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(int(iShowTime), showTime);
    QCOMPARE(int(iShowNew), showNew);
    QVERIFY(b->hasPressedLook());
}

void TestDolmiraAccessibility::modifiedKeysDoNotPressABox()
{
    frmProblems w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    FlatBox* b = box(&w, u"pctShowTime2"_qs);
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(b, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClick(b, Qt::Key_A);
    // One check covers all three presses: had any of them pressed the box, the filter would now be
    // 2.
    QCOMPARE(int(iShowTime), 1);
}

void TestDolmiraAccessibility::pressActionPressesTheBox()
{
    frmProblems w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // Goes through the accessibility interface alone, with no key event and before the test
    // activates the window or focuses the box.
    QAccessible::queryAccessibleInterface(box(&w, u"pctShowTime2"_qs))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(int(iShowTime), 2);

    // "Даты" opens the dates window, from the keyboard as from the mouse.
    FlatBox* dates = box(&w, u"pctDates"_qs);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    dates->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dates, Qt::Key_Space);
    // Polls for the window, since it need not be visible as soon as the key click returns.
    QTRY_VERIFY(shownTopLevel(u"frmDates"_qs));
    shownTopLevel(u"frmDates"_qs)->close();
}

void TestDolmiraAccessibility::clickingABoxLeavesTheFocusOnTheList()
{
    frmProblems w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* list = w.findChild<RowListView*>(u"ListView"_qs);
    list->setFocus();
    // The click lands on the label, not on the box, as it does when a user clicks the text.
    QTest::mouseClick(w.findChild<QLabel*>(u"lblShowTime2"_qs), Qt::LeftButton);
    // Shows that the click took effect; otherwise an ignored click would also leave the focus in
    // place and pass.
    QCOMPARE(int(iShowTime), 2);
    // The focus may rest on the list or on a widget inside it. isAncestorOf is false for the list
    // itself, so both cases are asked.
    QVERIFY(list->hasFocus() || list->isAncestorOf(QApplication::focusWidget()));
}

QTEST_MAIN(TestDolmiraAccessibility)
#include "TestDolmiraAccessibility.moc"
