// "Показать все", and the search window: "Искать" walking the list from
// the remembered position, "Фильтр" listing the matching contacts of all
// groups, Esc keeping the window's state and the close box discarding it.
#include "Application.h"
#include "MainWindowFixture.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "frmSearch.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Runs `steps` inside the search window once it shows, then presses Esc.
ModalAnswer inSearchWindow(std::function<void(frmSearch*)> steps)
{
    // The handler must be armed before the action that opens the window. It copies `steps`,
    // because the parameter is gone by the time the window shows. A failed check inside `steps`
    // leaves only `steps`, so Esc is still pressed afterwards.
    return answerNextModal([steps](QWidget* modal) {
        auto* search = qobject_cast<frmSearch*>(modal);
        QVERIFY(search);
        steps(search);
        QTest::keyClick(search->txtFind, Qt::Key_Escape);
    });
}

// Presses Enter in the search text `times` times; the selected position after each.
QList<int> pressEnter(frmSearch* search, const frmMain& w, int times)
{
    // Enter in the text field works through the window's default button, "Искать". Positions count
    // from 1, and a miss repeats the previous number because the selection stays where it was.
    QList<int> positions;
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(search->txtFind, Qt::Key_Return);
        positions << w.listView()->selectedPosition();
    }
    return positions;
}

} // namespace

// Qt Test runs the private slots by name: `initTestCase` once at the start, `cleanup` after each
// test row, and a `..._data` slot to supply the rows of the test it is named after.
class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void showAllListsEveryContactAndNoGroup();
    void searchWindowIsLaidOutAsDesigned();
    void findWalksTheMatchesAndStartsAgainAtTheTop_data();
    void findWalksTheMatchesAndStartsAgainAtTheTop();
    void findShowsTheRowAndKeepsTheFocus();
    void filterListsMatchesOfAllGroups_data();
    void filterListsMatchesOfAllGroups();
    void escapeKeepsTextAndPositionCloseBoxDiscardsThem();
    void reopenedWindowStartsInTheTextAllSelected_data();
    void reopenedWindowStartsInTheTextAllSelected();
    void positionOutlivesARefill();
    void longSearchTextIsKept();
};

void TestSearch::initTestCase()
{
    SetUpApplication(*qApp);
}

void TestSearch::cleanup()
{
    // Runs after each data row too, so a window left open fails the row that left it instead of
    // disturbing the next one.
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestSearch::showAllListsEveryContactAndNoGroup()
{
    // Declared before the main window, so it is destroyed after it; the other tests keep the same
    // order.
    TempDatabase db;
    const qint64 a = db.addGroup("А");
    const qint64 b = db.addGroup("Б", a);
    db.addContact(a, "Яна");
    db.addContact(b, "Борис");
    db.addContact(0, "Вера");
    auto w = openMain();
    openGroup(*w, a);
    // A marker text: finding it unchanged later proves that showing all contacts does not refresh
    // the detail label.
    w->lblFull()->setText("как было");
    QTest::keyClick(w->listView(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(w->bShowAll);
    // The contacts were added as Яна, Борис, Вера, from two groups and the root, and come out
    // sorted by name. Neither group appears as a row.
    QCOMPARE(texts(*w), (QStringList{"Борис", "Вера", "Яна"}));
    QCOMPARE(w->lblFull()->text(), QStringLiteral("как было"));
    // The same key with the Russian layout on.
    w->TreeView_NodeClick(w->treeView()->selectedKey());
    QVERIFY(!w->bShowAll);
    // Built by hand to carry the Cyrillic letter that shares the key with Latin A. `sendEvent`
    // delivers it synchronously and does not take ownership, so a stack object is fine and the
    // flag can be checked at once.
    QKeyEvent ef(QEvent::KeyPress, 0x0424, Qt::ControlModifier, QStringLiteral("\x01"));
    QApplication::sendEvent(w->listView(), &ef);
    QVERIFY(w->bShowAll);
    // A node click goes back to the node's content.
    w->TreeView_NodeClick(w->treeView()->selectedKey());
    QVERIFY(!w->bShowAll);
}

void TestSearch::searchWindowIsLaidOutAsDesigned()
{
    TempDatabase db;
    auto w = openMain();
    QString title;
    QSize size;
    QStringList buttons;
    bool defaultSearch = false, iconSet = false;
    ModalAnswer shown = inSearchWindow([&](frmSearch* s) {
        // The values are copied out here and compared after the window has closed.
        title = s->windowTitle();
        size = s->size();
        buttons = QStringList{s->cmdSearsh->text(), s->cmdFilter->text(), s->cmdCancel->text()};
        defaultSearch = s->cmdSearsh->isDefault();
        iconSet = !s->windowIcon().isNull();
        // Follows the Tab order from the text to the next widget that accepts focus, which has to
        // be "Искать".
        QWidget* next = s->txtFind->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain(); // the hidden Esc button takes no focus
        }
        QCOMPARE(next, s->cmdSearsh);
    });
    QTest::keyClick(w->listView(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(shown.wasShown());
    QCOMPARE(title, QStringLiteral("Поиск"));
    QCOMPARE(size, QSize(511, 44));
    QCOMPARE(buttons, (QStringList{"Искать", "Фильтр", "Command1"}));
    QVERIFY(defaultSearch);
    QVERIFY(iconSet);
}

void TestSearch::findWalksTheMatchesAndStartsAgainAtTheTop_data()
{
    QTest::addColumn<QString>("searched");
    QTest::addColumn<QList<int>>("positions"); // after each Enter
    // Rows of the root: 1 group "Иван-клуб", then Абрамов, Бобров (ИВАНОВО in
    // the address), Волков, Громов (birthday 1 январь), Дёмин (ivan@ in the
    // comment). Row 1 is selected at the start.
    QTest::newRow("walk, miss, start again") << "иван" << QList<int>{1, 3, 3, 1, 3};
    // The hit in row 6 leaves the position at 7, past the end, so the next Enter starts at the top
    // at once and finds row 6 again without a wasted press.
    QTest::newRow("match in the last row") << "ДЁМИН" << QList<int>{6, 6, 6};
    // The Latin letters match only the comment of row 6; the similar-looking Cyrillic "Иван" in
    // row 1 is different text.
    QTest::newRow("Latin case") << "IVAN@" << QList<int>{6, 6, 6};
    // Here the second Enter is a miss: it searches rows 5 and 6, leaves row 4 selected and resets
    // the position to 1. The third Enter finds row 4 again.
    QTest::newRow("Cyrillic case") << "ВОЛКОВ" << QList<int>{4, 4, 4};
    // Each Enter misses, so the row selected at the start stays selected. The filter, in contrast,
    // does match the month.
    QTest::newRow("birthday not searched") << "январь" << QList<int>{1, 1, 1};
    // Each row matches, the group included. After row 6 the position is 7, so the seventh Enter
    // wraps straight to row 1.
    QTest::newRow("empty text: every row with a text") << "" << QList<int>{1, 2, 3, 4, 5, 6, 1, 2};
}

void TestSearch::findWalksTheMatchesAndStartsAgainAtTheTop()
{
    QFETCH(QString, searched);
    QFETCH(QList<int>, positions);
    TempDatabase db;
    db.addGroup("Иван-клуб");
    db.addContact(0, "Абрамов");
    db.addContact(0, "Бобров", {}, {"", "г. ИВАНОВО"});
    db.addContact(0, "Волков");
    db.addContact(0, "Громов", "2000-01-01");
    db.addContact(0, "Дёмин", {}, {"", "", "", "", "пишите на ivan@example.org"});
    auto w = openMain();
    // The expected numbers hold only for this list of one group and five contacts, so its length
    // is checked before the walk.
    QCOMPARE(w->listView()->count(), 6);
    QList<int> seen;
    QList<int> positionsAfter;
    ModalAnswer shown = inSearchWindow([&](frmSearch* s) {
        s->txtFind->setText(searched);
        for (int i = 0; i < positions.size(); ++i) {
            QTest::keyClick(s->txtFind, Qt::Key_Return);
            seen << w->listView()->selectedPosition();
            positionsAfter << s->lSearchPos;
        }
    });
    w->mnuMainSearch_Click();
    QVERIFY(shown.wasShown());
    QCOMPARE(seen, positions);
    // The position after a miss is 1; after a hit, past the row found.
    if (searched == "иван") {
        // Traced: hit in row 1, next 2; hit in row 3, next 4; rows 4 to 6 miss, next 1; then rows
        // 1 and 3 are found again.
        QCOMPARE(positionsAfter, (QList<int>{2, 4, 1, 2, 4}));
    } else if (searched == "ДЁМИН") {
        QCOMPARE(positionsAfter, (QList<int>{7, 7, 7}));
    }
}

void TestSearch::findShowsTheRowAndKeepsTheFocus()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Группа");
    db.addContact(0, "Первый");
    db.addContact(g, "Искомый", {}, {"12\n34"});
    auto w = openMain();
    // Lists both contacts while the tree is not on the group of "Искомый", so the tree key read
    // later shows that the find moved the tree.
    w->mnuMainShowAll_Click();
    QString focus, detail, treeKey;
    bool dragging = false;
    ModalAnswer shown = inSearchWindow([&](frmSearch* s) {
        s->txtFind->setText("иском");
        QTest::keyClick(s->txtFind, Qt::Key_Return);
        // Asks the window for its own focus widget, which does not depend on the window being
        // active on the desktop. The state is read while the window is still open, to show that
        // the find updates the main window immediately.
        focus = s->focusWidget() ? s->focusWidget()->objectName() : QString();
        detail = w->lblFull()->text();
        treeKey = w->treeView()->selectedKey();
        dragging = w->listView()->rowDragging();
        QVERIFY(s->isVisible());
    });
    w->mnuMainSearch_Click();
    QVERIFY(shown.wasShown());
    QCOMPARE(w->listView()->selectedPosition(), 1);
    // The detail is the name, five text fields and the birthday, joined by single spaces, so empty
    // parts leave the run of spaces at the end. The line break inside the first field becomes a
    // space.
    QCOMPARE(detail, QStringLiteral("Искомый 12 34     "));
    QCOMPARE(treeKey, QStringLiteral("FLD%1").arg(g));
    QVERIFY(dragging);
    QCOMPARE(focus, QStringLiteral("txtFind"));
}

void TestSearch::filterListsMatchesOfAllGroups_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("detail"); // "" : not refreshed
    QTest::newRow("name") << "ВОЛ" << QStringList{"Волков"} << "Волков      ";
    QTest::newRow("birthday month") << "январь" << QStringList{"Громов"} << "Громов      1 январь";
    // Бобров sits in a subgroup and matches by address, which covers both the other columns and
    // the other groups.
    QTest::newRow("text of another column") << "ивано" << QStringList{"Бобров"} << "Бобров  г. ИВАНОВО    ";
    QTest::newRow("nothing matches") << "Киев" << QStringList{} << "";
    QTest::newRow("empty text: all contacts")
        << "" << QStringList{"Абрамов", "Бобров", "Волков", "Громов"} << "Абрамов      ";
}

void TestSearch::filterListsMatchesOfAllGroups()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, listed);
    QFETCH(QString, detail);
    TempDatabase db;
    // The group's name contains "Волков" on purpose: the filter "ВОЛ" must list the contact but
    // not the group.
    const qint64 g = db.addGroup("Группа Волков");
    db.addContact(0, "Абрамов");
    db.addContact(g, "Бобров", {}, {"", "г. ИВАНОВО"});
    db.addContact(g, "Волков");
    db.addContact(0, "Громов", "2000-01-01");
    auto w = openMain();
    w->lblFull()->setText("как было");
    int searchPos = -1;
    ModalAnswer shown = inSearchWindow([&](frmSearch* s) {
        // An arbitrary position that must still be 3 after filtering, since the filter does not
        // touch the place where "Искать" goes on.
        s->lSearchPos = 3;
        s->txtFind->setText(filter);
        s->cmdFilter->click();
        searchPos = s->lSearchPos;
    });
    w->mnuMainSearch_Click();
    QVERIFY(shown.wasShown());
    QVERIFY(w->bShowAll);
    QCOMPARE(texts(*w), listed);
    QCOMPARE(w->lblFull()->text(), detail.isEmpty() ? QStringLiteral("как было") : detail);
    QCOMPARE(searchPos, 3);

    // Enter on the focused "Фильтр" filters; elsewhere it searches.
    w->TreeView_NodeClick(QStringLiteral("FLD0"));
    ModalAnswer again = inSearchWindow([&](frmSearch* s) {
        s->txtFind->setText(filter);
        // With the focus here Enter presses "Фильтр" instead of the default button. The node click
        // before it cleared `bShowAll`, so the flag can be set again only by this filtering.
        s->cmdFilter->setFocus(Qt::TabFocusReason);
        QTest::keyClick(s->cmdFilter, Qt::Key_Return);
    });
    w->mnuMainSearch_Click();
    QVERIFY(again.wasShown());
    QVERIFY(w->bShowAll);
    QCOMPARE(texts(*w), listed);
}

void TestSearch::escapeKeepsTextAndPositionCloseBoxDiscardsThem()
{
    TempDatabase db;
    db.addContact(0, "Анна");
    db.addContact(0, "Жанна");
    auto w = openMain();
    ModalAnswer first = inSearchWindow([&](frmSearch* s) {
        // "анна" also occurs inside "Жанна", so both rows match: this Enter selects row 1 and
        // leaves the position at 2.
        s->txtFind->setText("анна");
        QTest::keyClick(s->txtFind, Qt::Key_Return);
    });
    w->mnuMainSearch_Click();
    QVERIFY(first.wasShown());
    // Esc only hides the window; the object stays alive and carries the text and position into the
    // next opening.
    QVERIFY(w->searchWindow());
    QVERIFY(!w->searchWindow()->isVisible());

    // Esc kept the text and the position; the search goes on after the last match.
    QString text;
    ModalAnswer second = inSearchWindow([&](frmSearch* s) {
        text = s->txtFind->text();
        QTest::keyClick(s->txtFind, Qt::Key_Return);
    });
    w->mnuMainSearch_Click();
    QCOMPARE(text, QStringLiteral("анна"));
    // Row 2 proves that the position was kept; a search from the top would have selected row 1
    // again.
    QCOMPARE(w->listView()->selectedPosition(), 2);

    // The close box discards the window: the next one starts empty at 0.
    ModalAnswer closed = answerNextModal([](QWidget* modal) { modal->close(); });
    w->mnuMainSearch_Click();
    QVERIFY(closed.wasShown());
    QVERIFY(!w->searchWindow());
    // Starts at a value the window would not report, so a handler that never ran cannot pass as
    // position 0. `text` still holds "анна" for the same purpose.
    int position = -1;
    ModalAnswer fresh = inSearchWindow([&](frmSearch* s) {
        text = s->txtFind->text();
        position = s->lSearchPos;
    });
    w->mnuMainSearch_Click();
    QCOMPARE(text, QString());
    QCOMPARE(position, 0);
}

void TestSearch::reopenedWindowStartsInTheTextAllSelected_data()
{
    QTest::addColumn<QString>("pressed"); // the button last pressed, which kept the focus
    QTest::newRow("Искать") << "cmdSearsh";
    QTest::newRow("Фильтр") << "cmdFilter";
}

void TestSearch::reopenedWindowStartsInTheTextAllSelected()
{
    QFETCH(QString, pressed);
    TempDatabase db;
    db.addContact(0, "Анна");
    db.addContact(0, "Жанна");
    db.addContact(0, "Пётр");
    auto w = openMain();
    ModalAnswer first = inSearchWindow([&](frmSearch* s) {
        s->txtFind->setText("анна");
        auto* button = s->findChild<QPushButton*>(pressed);
        QVERIFY(button);
        // `click()` does not move the focus, so it is set explicitly to reproduce a real mouse
        // press.
        button->setFocus(Qt::MouseFocusReason);
        button->click();
        QCOMPARE(s->focusWidget(), button);
    });
    w->mnuMainSearch_Click();
    QVERIFY(first.wasShown());
    w->TreeView_NodeClick("FLD0"); // the root's three contacts again, whatever the filter did
    QCOMPARE(texts(*w), (QStringList{"Анна", "Жанна", "Пётр"}));

    QString focus, selected, typed;
    ModalAnswer again = answerNextModal([&](QWidget* modal) {
        auto* s = qobject_cast<frmSearch*>(modal);
        QVERIFY(s && s->focusWidget());
        focus = s->focusWidget()->objectName();
        selected = s->txtFind->selectedText();
        // The letters are sent as text with no key code, to whichever widget has the focus. They
        // replace the selected "анна"; without the selection the result would be "аннапёт".
        for (const QChar letter : QStringLiteral("пёт")) {
            QTest::sendKeyEvent(QTest::Click, s->focusWidget(), Qt::Key_unknown, QString(letter), {});
        }
        typed = s->txtFind->text();
        QTest::keyClick(s->focusWidget(), Qt::Key_Return); // "Искать", not "Фильтр"
        QTest::keyClick(s->txtFind, Qt::Key_Escape);
    });
    w->mnuMainSearch_Click();
    QVERIFY(again.wasShown());
    QCOMPARE(focus, QStringLiteral("txtFind"));
    QCOMPARE(selected, QStringLiteral("анна"));
    QCOMPARE(typed, QStringLiteral("пёт"));
    // Had Enter reached "Фильтр", the flag would be set and only "Пётр" listed. A find leaves all
    // three rows and just moves the selection.
    QVERIFY(!w->bShowAll);
    QCOMPARE(texts(*w), (QStringList{"Анна", "Жанна", "Пётр"}));
    QCOMPARE(w->listView()->selectedItem().text, QStringLiteral("Пётр"));
}

void TestSearch::positionOutlivesARefill()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Пять");
    for (const char* name : {"Анна 1", "Анна 2", "Анна 3", "Анна 4", "Анна 5"}) {
        db.addContact(g, name);
    }
    db.addContact(0, "Анна 0");
    auto w = openMain();
    openGroup(*w, g);
    ModalAnswer first = inSearchWindow([&](frmSearch* s) {
        s->txtFind->setText("анна");
        pressEnter(s, *w, 3); // found rows 1, 2, 3; the next search starts at 4
    });
    w->mnuMainSearch_Click();
    QCOMPARE(w->searchWindow()->lSearchPos, 4);
    // The list gets shorter than the position: the search starts at the top.
    QTest::keyClick(w->listView(), Qt::Key_Backspace);
    QCOMPARE(texts(*w), (QStringList{"Пять", "Анна 0"}));
    QList<int> seen;
    // The text is not set again: "анна" was kept by Esc.
    ModalAnswer second = inSearchWindow([&](frmSearch* s) { seen = pressEnter(s, *w, 2); });
    w->mnuMainSearch_Click();
    // Position 4 lies beyond the two rows, so the search starts at row 1, skips "Пять" and hits
    // row 2, leaving 3. That is again past the end, so the second Enter repeats the same hit.
    QCOMPARE(seen, (QList<int>{2, 2}));
    QCOMPARE(w->searchWindow()->lSearchPos, 3);
}

void TestSearch::longSearchTextIsKept()
{
    TempDatabase db;
    // 40001 characters, of which the search uses the last 40000. That is more than the 32767 a
    // `QLineEdit` accepts by default.
    const QString name = QStringLiteral("Я") + QString(40000, QChar(u'я'));
    db.addContact(0, "Другой");
    db.addContact(0, name);
    auto w = openMain();
    ModalAnswer shown = inSearchWindow([&](frmSearch* s) {
        s->txtFind->setText(name.mid(1));
        QTest::keyClick(s->txtFind, Qt::Key_Return);
    });
    w->mnuMainSearch_Click();
    QVERIFY(shown.wasShown());
    QCOMPARE(w->listView()->selectedItem().text, name);
    // The length needs its own check, because a shortened text would still match the same contact.
    QCOMPARE(w->searchWindow()->txtFind->text().size(), 40000);
}

// Supplies `main` and the application object that `initTestCase` reaches through `qApp`. The moc
// include after it is needed because the `Q_OBJECT` class is declared in a source file.
QTEST_MAIN(TestSearch)
#include "TestSearch.moc"
