// The main window over a real database: the tree, the list and its refills,
// sorting, the keys, the detail line, the pop-up menu, the drag start and
// the resize arithmetic.
#include "Application.h"
#include "ContactListView.h"
#include "Database.h"
#include "GroupTreeView.h"
#include "MainWindowFixture.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "Twips.h"
#include "frmMain.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The tree as "caption(child,child)" from the root down.
QString shape(const GroupTreeModel* model, const QModelIndex& parent = {})
{
    // Recurses depth first, rows in model order, so the string fixes both nesting and sorting. The
    // default parent is the invalid index, which covers the top level. A group with an empty
    // caption still leaves its comma: "Телефоны(,Друзья)" is a root with a nameless group before
    // Друзья.
    QStringList parts;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        QString part = index.data().toString();
        if (model->rowCount(index) > 0) {
            part += QLatin1Char('(') + shape(model, index) + QLatin1Char(')');
        }
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

// Reads one sub-item of each row from top to bottom. Row positions count from 1, and so does
// `sub`: 1 is the phones, 6 the birthday. The row's own text is not a sub-item; the tests read it
// with texts().
QStringList column(const frmMain& w, int sub)
{
    QStringList result;
    for (int pos = 1; pos <= w.listView()->count(); ++pos) {
        result << w.listView()->rows()->subItemText(pos, sub);
    }
    return result;
}

} // namespace

// Each test fills its own TempDatabase before openMain(), because the window is expected to show
// those rows as soon as it is returned. A slot ending in _data supplies the rows for the slot of
// the same name, which Qt Test then runs once per row.
class TestFrmMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void loadingListsTheRoot();
    void refillRewritesInPlaceAndTrims();
    void treeLoadsGroupsWhateverTheirOrder();
    void rootListsEveryGroupTheTreeShowsUnderIt_data();
    void rootListsEveryGroupTheTreeShowsUnderIt();
    void emptyFilterListsEveryRow();
    void filterKeepsMatchingRowsOfAllGroups();
    void columnClicksAlternateTheOrder();
    void textColumnsSortInRussianOrder_data();
    void textColumnsSortInRussianOrder();
    void birthdaysSortByDate();
    void keyTable_data();
    void keyTable();
    void enterOnAnEmptyListDoesNothing();
    void detailLineFollowsTheSelectedRow();
    void aListWithRowsAlwaysHasASelectedRow();
    void failedRefillKeepsTheRowsAfterTheFailure();
    void failedRefillLeavesTheTreeOnWhatTheListShows_data();
    void failedRefillLeavesTheTreeOnWhatTheListShows();
    void selectingARowSelectsItsGroup();
    void rightButtonOpensTheMenuWithAllEntries();
    void onlyContactRowsCanBeDragged();
    void resizeArithmetic_data();
    void resizeArithmetic();
    void shrinkingKeepsTheLastValidSizes();
};

// Qt Test calls this once, before the first test, so every window opened below is made after the
// application has been set up.
void TestFrmMain::initTestCase()
{
    SetUpApplication(*qApp);
}

// Runs after each test and after each data row. A result other than 0 fails the test that has just
// run, so the failure is reported where it arose and not in the next one.
void TestFrmMain::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
}

// The starting state: the root is selected and expanded, its groups come first by name, then the
// contacts directly in it. Петров lies in Работа and must therefore be missing from the list.
void TestFrmMain::loadingListsTheRoot()
{
    TempDatabase db;
    const qint64 work = db.addGroup("Работа");
    db.addGroup("Друзья");
    db.addContact(0, "Иванов", "2000-03-05", {"111"});
    db.addContact(work, "Петров");
    auto w = openMain();
    QCOMPARE(w->sOrderBy, QStringLiteral("FULLNAME"));
    QCOMPARE(w->bShowAll, false);
    QCOMPARE(w->windowTitle(), QStringLiteral("Вестрел"));
    // 709 by 511 pixels are 10635 by 7665 twips at 15 twips to a pixel, the numbers of the "as
    // designed" row in resizeArithmetic_data().
    QCOMPARE(w->size(), QSize(709, 511));
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD0"));
    QVERIFY(w->treeView()->isExpanded(w->treeView()->nodes()->indexOfKey("FLD0")));
    QCOMPARE(shape(w->treeView()->nodes()), QStringLiteral("Телефоны(Друзья,Работа)"));
    QCOMPARE(texts(*w), (QStringList{"Друзья", "Работа", "Иванов"}));
    // A birthday shows as day and month only: 2000-03-05 becomes "5 март". Group rows leave the
    // column empty.
    QCOMPARE(column(*w, 6), (QStringList{"", "", "5 март"}));
    QCOMPARE(w->listView()->selectedPosition(), 1);
    // The six spaces at the end are the six sub-items of a group row: each adds a space and its
    // text, and here all six texts are empty.
    QCOMPARE(w->lblFull()->text(), QStringLiteral("Друзья      "));
    // The icon number tells the kinds of row apart: 1 for a group, 3 for a contact. Other tests
    // rely on it where the captions are empty.
    QCOMPARE(w->listView()->item(1).icon, 1);
    QCOMPARE(w->listView()->item(3).icon, 3);
    QCOMPARE(w->treeView()->nodes()->indexOfKey("FLD0").data(Qt::DecorationRole).isNull(), false);
    QCOMPARE(QApplication::focusWidget(), w->listView());
    const auto& columns = w->listView()->rows()->columns();
    QStringList captions;
    for (int i = 0; i < columns.size(); ++i) {
        captions << w->listView()->model()->headerData(i, Qt::Horizontal).toString();
    }
    QCOMPARE(captions,
             (QStringList{"Ф.И.О.", "Телефоны", "Адрес", "Работа/Учеба", "Интернет", "Комментарий", "Дата рождения"}));
    QCOMPARE(w->listView()->columnWidth(0), 167);
    QCOMPARE(w->listView()->columnWidth(6), 96);
    QVERIFY(w->treeView()->uniformRowHeights());
    QVERIFY(w->listView()->uniformRowHeights());
}

// Goes from ten rows to three and back to ten, so one refill has to drop surplus rows and the next
// has to add some. Keys, tags and texts are checked each time, since a value left over from the
// previous group would show up in them.
void TestFrmMain::refillRewritesInPlaceAndTrims()
{
    TempDatabase db;
    const qint64 big = db.addGroup("Большая");
    const qint64 small = db.addGroup("Малая");
    const qint64 sub = db.addGroup("Вложенная", small);
    // Ids in order of insertion. The names end in the single digits 0 to 9, so this is also the
    // order by name, and position `pos` in the list must hold bigIds[pos - 1].
    QList<qint64> bigIds;
    for (int i = 0; i < 10; ++i) {
        bigIds << db.addContact(big, QStringLiteral("Контакт %1").arg(i), {}, {QStringLiteral("%1").arg(i)});
    }
    const qint64 one = db.addContact(small, "Один", "2000-12-31");
    const qint64 two = db.addContact(small, "Два");
    auto w = openMain();

    openGroup(*w, big);
    QCOMPARE(w->listView()->count(), 10);
    openGroup(*w, small); // ten rows become three
    QCOMPARE(w->listView()->count(), 3);
    // Taken once and used again after the next refill: the list has to keep the same model object
    // and change its rows, not swap the model.
    const RowListModel* rows = w->listView()->rows();
    QCOMPARE(texts(*w), (QStringList{"Вложенная", "Два", "Один"}));
    const QStringList subKeys{"PHONE", "ADRESS", "WORK", "INTERNET", "KOMMENTARY", "BIRTHDAY"};
    for (int pos = 1; pos <= 3; ++pos) {
        // Keys are built from the position and not from the database id: row 2 has the key "ID2"
        // and its phone cell "PHONE2". They must therefore stay without gaps after any refill.
        QCOMPARE(rows->itemKey(pos), QStringLiteral("ID%1").arg(pos));
        QCOMPARE(rows->item(pos).cells.size(), 6);
        for (int s = 0; s < 6; ++s) {
            QCOMPARE(rows->subItemKey(pos, s + 1), subKeys.at(s) + QString::number(pos));
        }
    }
    // The row's tag says what the row is: FLD and the id for a group, PVT and the id for a
    // contact. The tag of sub-item 1 names the group that the row lies in, so Вложенная carries
    // its own id in one and the id of Малая in the other.
    QCOMPARE(rows->item(1).tag.toString(), QStringLiteral("FLD%1").arg(sub));
    QCOMPARE(rows->subItemTag(1, 1).toString(), QStringLiteral("FLD%1").arg(small));
    QCOMPARE(rows->item(2).tag.toString(), QStringLiteral("PVT%1").arg(two));
    QCOMPARE(rows->item(3).tag.toString(), QStringLiteral("PVT%1").arg(one));
    QCOMPARE(rows->subItemTag(3, 1).toString(), QStringLiteral("FLD%1").arg(small));
    // The tag keeps the full date, while the cell's text has lost the year.
    QCOMPARE(rows->subItemTag(3, 6).toDate(), QDate(2000, 12, 31));
    QCOMPARE(rows->subItemText(3, 6), QStringLiteral("31 декабрь"));
    // Два has no birthday, so its tag must read as empty.
    QCOMPARE(rows->subItemTag(2, 6).toString(), QString());
    QVERIFY(!rows->ListItemExists(4));
    // Position 4 is one past the end. ListItemExists() answers that quietly, while item() throws,
    // so code that is unsure of a position has to ask first.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, rows->item(4));

    openGroup(*w, big); // three rows become ten
    QCOMPARE(w->listView()->count(), 10);
    for (int pos = 1; pos <= 10; ++pos) {
        QCOMPARE(rows->itemKey(pos), QStringLiteral("ID%1").arg(pos));
        QCOMPARE(rows->item(pos).tag.toString(), QStringLiteral("PVT%1").arg(bigIds.at(pos - 1)));
        QCOMPARE(rows->subItemKey(pos, 6), QStringLiteral("BIRTHDAY%1").arg(pos));
        QCOMPARE(rows->subItemText(pos, 1), QString::number(pos - 1));
    }
}

// A child can be read before its parent, and a parent can be absent or part of a loop. Each group
// must still appear exactly once and without an error box: seven groups and the root make the
// eight nodes expected below.
void TestFrmMain::treeLoadsGroupsWhateverTheirOrder()
{
    TempDatabase db;
    // Each child's name sorts before its parent's.
    const qint64 c = db.addGroup("Ясли");
    const qint64 b = db.addGroup("Школа", c);
    db.addGroup("Абитуриенты", b);
    // No group has the id 4242, so this one can't be attached to its parent and is expected
    // directly under the root.
    db.addGroup("Бездомная", 4242);
    const qint64 x = db.addGroup("Круг 1");
    const qint64 y = db.addGroup("Круг 2", x);
    // Closes the loop: Круг 1 lies in Круг 2 and Круг 2 in Круг 1. Neither can be reached from the
    // root by following parents, so both are expected side by side under it.
    db.exec("UPDATE TBL_FOLDERS SET IDPARENT = ? WHERE ID = ?", {y, x});
    // A NULL name is shown as an empty caption and sorts first, hence the comma right after the
    // opening bracket in the expected shape.
    db.exec("INSERT INTO TBL_FOLDERS (IDPARENT, FULLNAME) VALUES (0, NULL)");
    // A report is modal: it would have been shown, and answered, before the loading returns.
    ModalAnswer noReport = answerNextModal(Qt::Key_Enter);
    auto w = openMain();
    noReport.stop();
    QVERIFY(!noReport.wasShown());
    QCOMPARE(w->treeView()->nodes()->nodeCount(), 8);
    QCOMPARE(shape(w->treeView()->nodes()),
             QStringLiteral("Телефоны(,Бездомная,Круг 1,Круг 2,Ясли(Школа(Абитуриенты)))"));
    // The model stays consistent through a reload: the same tree again.
    QAbstractItemModelTester tester(w->treeView()->nodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Reloads with the model tester attached. It checks the model's signals and indexes while the
    // nodes are removed and added, and reports an inconsistency as a failure of this test.
    w->RefreshTreeView();
    QCOMPARE(w->treeView()->nodes()->nodeCount(), 8);
    QCOMPARE(shape(w->treeView()->nodes()),
             QStringLiteral("Телефоны(,Бездомная,Круг 1,Круг 2,Ясли(Школа(Абитуриенты)))"));
    // Every group can be opened and is listed in its parent.
    openGroup(*w, c);
    QCOMPARE(texts(*w), QStringList{"Школа"});
}

// `kind` picks the branch that builds the groups, `tree` is the shape expected afterwards. In each
// case only the group whose parent can't be used moves up to the root; a Внучка below it stays
// with its own parent.
void TestFrmMain::rootListsEveryGroupTheTreeShowsUnderIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tree");
    QTest::newRow("subgroups of a deleted group") << "deleted parent"
                                                  << "Телефоны(Вложенная 1,Вложенная 2(Внучка),Друзья)";
    QTest::newRow("parent that never existed") << "orphan"
                                               << "Телефоны(Бездомная(Внучка),Друзья)";
    // Both members of the loop hang under the root, and Внучка remains under Круг 2, whose child
    // it is.
    QTest::newRow("a cycle of parents") << "cycle"
                                        << "Телефоны(Друзья,Круг 1,Круг 2(Внучка))";
    QTest::newRow("its own parent") << "self"
                                    << "Телефоны(Друзья,Сама себе)";
}

// The tree and the root's list have to agree: a group the tree moves up to the root must also have
// a row there, although its IDPARENT is not 0. Without that row it could not be renamed or deleted
// from the list.
void TestFrmMain::rootListsEveryGroupTheTreeShowsUnderIt()
{
    QFETCH(QString, kind);
    QFETCH(QString, tree);
    TempDatabase db;
    db.addGroup("Друзья");
    qint64 managed = 0; // a group the tree shows under the root although its IDPARENT is not 0
    if (kind == "deleted parent") {
        const qint64 parent = db.addGroup("Родитель");
        managed = db.addGroup("Вложенная 1", parent);
        // The inner call runs first and returns the id of Вложенная 2, which then becomes the
        // parent of Внучка.
        db.addGroup("Внучка", db.addGroup("Вложенная 2", parent));
    } else if (kind == "orphan") {
        managed = db.addGroup("Бездомная", 4242);
        db.addGroup("Внучка", managed);
    } else if (kind == "cycle") {
        managed = db.addGroup("Круг 1");
        const qint64 other = db.addGroup("Круг 2", managed);
        db.exec("UPDATE TBL_FOLDERS SET IDPARENT = ? WHERE ID = ?", {other, managed});
        db.addGroup("Внучка", other);
    } else {
        managed = db.addGroup("Сама себе");
        db.exec("UPDATE TBL_FOLDERS SET IDPARENT = ID WHERE ID = ?", {managed});
    }
    db.addContact(0, "Корневой");
    auto w = openMain();
    if (kind == "deleted parent") {
        // Deleted as the user does it: the subgroups stay, their parent gone.
        QVERIFY(chooseRow(*w, "Родитель"));
        // Prepared before the call, because the question is modal: mnuMainRemove_Click() returns
        // only after it has been answered.
        ModalAnswer yes = answerNextMessageBox(QMessageBox::Yes);
        w->mnuMainRemove_Click();
        QVERIFY(yes.wasShown());
    }
    QCOMPARE(shape(w->treeView()->nodes()), tree);
    // The root's list: the groups of the tree's first level, then its contacts.
    QStringList underRoot;
    // The expected list is read from the tree itself, so the check compares the two views with
    // each other and not with a second fixed list.
    const QModelIndex root = w->treeView()->nodes()->indexOfKey("FLD0");
    for (int r = 0; r < w->treeView()->nodes()->rowCount(root); ++r) {
        underRoot << w->treeView()->nodes()->index(r, 0, root).data().toString();
    }
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD0"));
    QCOMPARE(texts(*w), underRoot + QStringList{"Корневой"});

    // From its row the group can be renamed and deleted like any other.
    const QString name = w->treeView()->nodes()->captionOf(QStringLiteral("FLD%1").arg(managed));
    QVERIFY(chooseRow(*w, name));
    // Fills in the dialog and presses OK from inside its own event loop; the call below does not
    // return until the dialog has closed.
    ModalAnswer rename = answerNextModal([](QWidget* modal) {
        modal->findChild<QLineEdit*>("txtFullname")->setText("Найденная");
        modal->findChild<QPushButton*>("cmdOK")->click();
    });
    w->mnuMainRedakt_Click();
    QVERIFY(rename.wasShown());
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_FOLDERS WHERE ID = ?", {managed}).toString(), "Найденная");
    // The row is looked up by its new name, so this also needs the list to have been refilled
    // after the rename.
    QVERIFY(chooseRow(*w, "Найденная"));
    ModalAnswer yes = answerNextMessageBox(QMessageBox::Yes);
    w->mnuMainRemove_Click();
    QVERIFY(yes.wasShown());
    QCOMPARE(db.value("SELECT count(*) FROM TBL_FOLDERS WHERE ID = ?", {managed}).toInt(), 0);
    QVERIFY(!w->treeView()->nodes()->indexOfKey(QStringLiteral("FLD%1").arg(managed)).isValid());
}

// In SQL a LIKE on a NULL name is not true even for the pattern '%', so a filter applied to every
// query would lose the nameless rows. With no filter, both the NULL and the empty names have to be
// listed.
void TestFrmMain::emptyFilterListsEveryRow()
{
    TempDatabase db;
    db.exec("INSERT INTO TBL_FOLDERS (IDPARENT, FULLNAME) VALUES (0, '')");
    db.exec("INSERT INTO TBL_FOLDERS (IDPARENT, FULLNAME) VALUES (0, NULL)");
    db.exec("INSERT INTO TBL_PRIVATE (IDPARENT) VALUES (0)");
    db.addContact(0, "");
    db.addContact(0, "Анна");
    auto w = openMain();
    QCOMPARE(texts(*w), (QStringList{"", "", "", "", "Анна"}));
    // Four of the five captions are empty, so only the icons show that the two groups stand before
    // the contacts.
    QCOMPARE(w->listView()->item(1).icon, 1);
    QCOMPARE(w->listView()->item(3).icon, 3);
}

// The filter looks at the text as displayed and ignores case in Cyrillic too. For "март", Весенний
// matches through its birthday in March and МАРТЫНОВ through its name, while Зимний, born in
// January, matches in neither.
void TestFrmMain::filterKeepsMatchingRowsOfAllGroups()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Март"); // a group of that name is no contact: not listed
    db.addContact(g, "Весенний", "2000-03-08");
    db.addContact(0, "Зимний", "2000-01-08");
    db.addContact(0, "МАРТЫНОВ");
    db.addContact(g, "Никто");
    auto w = openMain();
    // Setting the field changes nothing on screen by itself; the refill on the next line reads it.
    w->bShowAll = true;
    w->RefreshListView(QStringLiteral("март"));
    QCOMPARE(texts(*w), (QStringList{"Весенний", "МАРТЫНОВ"}));
    w->RefreshListView(QString());
    QCOMPARE(texts(*w), (QStringList{"Весенний", "Зимний", "МАРТЫНОВ", "Никто"}));
}

// A first click on a column sorts upwards, a second on the same column downwards, and a click on
// another column starts upwards again. Groups stay in front, ordered by name, whichever column and
// direction the contacts follow.
void TestFrmMain::columnClicksAlternateTheOrder()
{
    TempDatabase db;
    db.addGroup("Я-группа");
    db.addGroup("А-группа");
    db.addContact(0, "Первый", {}, {"222"});
    db.addContact(0, "Второй", {}, {"111"});
    db.addContact(0, "Третий", {}, {"333"});
    auto w = openMain();
    QHeaderView* header = w->listView()->header();
    // A real mouse click, so the header's own signal is tested as well. Ten pixels in from the
    // left keeps the press away from the section's edge, where it would drag the column width
    // instead.
    const auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    };
    clickHeader(1);
    QCOMPARE(w->sOrderBy, QStringLiteral("PHONE"));
    // By phone: 111 is Второй, 222 Первый, 333 Третий.
    QCOMPARE(texts(*w), (QStringList{"А-группа", "Я-группа", "Второй", "Первый", "Третий"}));
    clickHeader(1);
    QCOMPARE(w->sOrderBy, QStringLiteral("PHONE DESC"));
    QCOMPARE(texts(*w), (QStringList{"А-группа", "Я-группа", "Третий", "Первый", "Второй"}));
    clickHeader(1);
    QCOMPARE(w->sOrderBy, QStringLiteral("PHONE"));
    QCOMPARE(texts(*w), (QStringList{"А-группа", "Я-группа", "Второй", "Первый", "Третий"}));
    clickHeader(0);
    QCOMPARE(w->sOrderBy, QStringLiteral("FULLNAME"));
    clickHeader(0);
    QCOMPARE(texts(*w), (QStringList{"А-группа", "Я-группа", "Третий", "Первый", "Второй"}));

    // A click keeps show-all mode and drops a filter.
    w->bShowAll = true;
    w->RefreshListView(QStringLiteral("Перв"));
    QCOMPARE(texts(*w), QStringList{"Первый"});
    // The order was FULLNAME DESC, so this click on another column begins with PHONE upwards. No
    // groups are listed, because show-all mode lists contacts only.
    clickHeader(1);
    QVERIFY(w->bShowAll);
    QCOMPARE(texts(*w), (QStringList{"Второй", "Первый", "Третий"}));
}

// Plain code point order would put ё after я and Latin before Cyrillic. Expected here: empty
// first, case ignored, ё next to е (Ежов, ёлкин), Latin last. No two texts are equal, so the
// downward order is the exact reverse.
void TestFrmMain::textColumnsSortInRussianOrder_data()
{
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<int>("sub"); // 0 = the row text
    QTest::addColumn<QStringList>("expected");
    const QStringList up{"", "абрамов", "Ежов", "ёлкин", "Яковлев", "Borisov"};
    QStringList down = up;
    std::reverse(down.begin(), down.end());
    QTest::newRow("name") << "FULLNAME" << 0 << up;
    QTest::newRow("name down") << "FULLNAME DESC" << 0 << down;
    QTest::newRow("address") << "ADRESS" << 2 << up;
    QTest::newRow("comment down") << "KOMMENTARY DESC" << 5 << down;
}

void TestFrmMain::textColumnsSortInRussianOrder()
{
    QFETCH(QString, orderBy);
    QFETCH(int, sub);
    QFETCH(QStringList, expected);
    TempDatabase db;
    // The same text goes into the name, the address and the comment, so one expected list serves
    // every column in the table.
    for (const QString text : {"Яковлев", "ёлкин", "Borisov", "Ежов", "абрамов"}) {
        db.addContact(0, text, {}, {"", text, "", "", text});
    }
    // A contact with all its text fields NULL: it has to sort and show like an empty text, the ""
    // at the start of the upward order.
    db.exec("INSERT INTO TBL_PRIVATE (IDPARENT) VALUES (0)");
    auto w = openMain();
    w->sOrderBy = orderBy;
    w->RefreshListView(QString());
    QCOMPARE(sub == 0 ? texts(*w) : column(*w, sub), expected);
}

// Sorted by their displayed text, the days 1, 29 and 9 would give December, February, October. The
// date order is February, October, December, with the contact without a birthday first going up
// and last going down.
void TestFrmMain::birthdaysSortByDate()
{
    TempDatabase db;
    db.addContact(0, "Декабрь", "2000-12-01");
    db.addContact(0, "Нет");
    db.addContact(0, "Февраль", "2000-02-29");
    db.addContact(0, "Октябрь", "2000-10-09");
    auto w = openMain();
    w->ListView_ColumnClick("BIRTHDAY");
    QCOMPARE(texts(*w), (QStringList{"Нет", "Февраль", "Октябрь", "Декабрь"}));
    w->ListView_ColumnClick("BIRTHDAY");
    QCOMPARE(texts(*w), (QStringList{"Декабрь", "Октябрь", "Февраль", "Нет"}));
}

// Modifiers have to match exactly for some keys and not for others. Alt+Left goes to the root but
// Ctrl+Alt+Left does nothing, while Enter opens the row with any combination listed here except
// Alt alone, which maximises.
void TestFrmMain::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect"); // "root", "open", "maximise", "none"
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << "root";
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << ctrl << "root";
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << alt << "root";
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << "none";
    QTest::newRow("Ctrl+Alt+Left") << int(Qt::Key_Left) << (ctrl | alt) << "none";
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << "open";
    // Qt adds KeypadModifier to keys from the number pad; it must not count as a modifier the user
    // holds.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "open";
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << shift << "open";
    QTest::newRow("Ctrl+Alt+Enter") << int(Qt::Key_Return) << (ctrl | alt) << "open";
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << alt << "maximise";
    // The rows from here on are keys with missing or surplus modifiers: none of them may open a
    // dialog or change the list.
    QTest::newRow("Ctrl+Shift+Delete") << int(Qt::Key_Delete) << (ctrl | shift) << "none";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "none";
    QTest::newRow("Ctrl+Alt+A") << int(Qt::Key_A) << (ctrl | alt) << "none";
    QTest::newRow("A") << int(Qt::Key_A) << 0 << "none";
    QTest::newRow("Shift+F") << int(Qt::Key_F) << shift << "none";
}

// Starts inside Группа, one level down, so that all effects differ: going to the root lists
// Группа, opening the first row lists Внутри, and no effect leaves both rows in place.
void TestFrmMain::keyTable()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    TempDatabase db;
    const qint64 g = db.addGroup("Группа");
    const qint64 s = db.addGroup("Подгруппа", g);
    db.addContact(g, "Контакт");
    db.addContact(s, "Внутри");
    auto w = openMain();
    openGroup(*w, g);
    QCOMPARE(texts(*w), (QStringList{"Подгруппа", "Контакт"}));
    // Catches a dialog that should not open. Without it, such a dialog would hold up keyClick()
    // for good instead of failing the check below.
    ModalAnswer noDialog = answerNextModal(Qt::Key_Escape);
    QTest::keyClick(w->listView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    noDialog.stop();
    QVERIFY(!noDialog.wasShown());
    if (effect == "root") {
        QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD0"));
        QCOMPARE(texts(*w), QStringList{"Группа"});
    } else if (effect == "open") {
        QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(s));
        QCOMPARE(texts(*w), QStringList{"Внутри"});
        QCOMPARE(w->lblFull()->text(), QStringLiteral("Внутри      "));
    } else {
        QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(g));
        QCOMPARE(texts(*w), (QStringList{"Подгруппа", "Контакт"}));
    }
    QCOMPARE(bool(w->windowState() & Qt::WindowMaximized), effect == "maximise");
    if (effect == "maximise") {
        // The same key again has to restore the window, so the effect is a toggle.
        QTest::keyClick(w->listView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!(w->windowState() & Qt::WindowMaximized));
    }
}

// With no rows there is no selected row for Enter to open, so the key has to leave the tree where
// it is and raise no dialog.
void TestFrmMain::enterOnAnEmptyListDoesNothing()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Пустая");
    auto w = openMain();
    openGroup(*w, g);
    QCOMPARE(w->listView()->count(), 0);
    QCOMPARE(w->lblFull()->text(), QString());
    ModalAnswer noDialog = answerNextModal(Qt::Key_Escape);
    QTest::keyClick(w->listView(), Qt::Key_Return);
    noDialog.stop();
    QVERIFY(!noDialog.wasShown());
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(g));
}

void TestFrmMain::detailLineFollowsTheSelectedRow()
{
    TempDatabase db;
    db.addGroup("Друзья");
    db.addContact(0, "Иванов Иван", "2000-03-05",
                  {"111-11-11\n222-22-22", "Москва,\r\nул. Мира, 5", "Завод", "ivan@example.ru", "<b>не жирный</b>"});
    auto w = openMain();
    QCOMPARE(w->lblFull()->text(), QStringLiteral("Друзья      "));
    // From the group in row 1 to the contact in row 2; the label has to follow the keyboard as it
    // follows a click.
    QTest::keyClick(w->listView(), Qt::Key_Down);
    QCOMPARE(w->listView()->selectedPosition(), 2);
    // Each line break becomes a single space, whether it is "\n" as in the phones or "\r\n" as in
    // the address.
    QCOMPARE(w->lblFull()->text(), QStringLiteral("Иванов Иван 111-11-11 222-22-22 Москва, ул. Мира, 5 Завод "
                                                  "ivan@example.ru <b>не жирный</b> 5 март"));
    // Names and comments are the user's own text. In a label that detects rich text, the tags
    // would vanish and the words between them turn bold.
    QCOMPARE(w->lblFull()->textFormat(), Qt::PlainText);
    // The sub-items keep their line breaks.
    QCOMPARE(w->listView()->rows()->subItemText(2, 1), QStringLiteral("111-11-11\n222-22-22"));
    QCOMPARE(w->listView()->rows()->subItemText(2, 2), QStringLiteral("Москва,\r\nул. Мира, 5"));
}

// Position 7 is selected, then the list shrinks to two rows. The old position no longer exists, so
// the selection and the detail line must fall back to row 1.
void TestFrmMain::aListWithRowsAlwaysHasASelectedRow()
{
    TempDatabase db;
    const qint64 many = db.addGroup("Много");
    const qint64 few = db.addGroup("Мало");
    for (int i = 0; i < 8; ++i) {
        db.addContact(many, QStringLiteral("Много %1").arg(i));
    }
    db.addContact(few, "Мало 0");
    db.addContact(few, "Мало 1");
    auto w = openMain();
    openGroup(*w, many);
    w->listView()->selectPosition(7);
    w->ListView_ItemClick(7);
    openGroup(*w, few);
    QCOMPARE(w->listView()->selectedPosition(), 1);
    // The selection model counts rows from 0, the list's own positions from 1: both checks mean
    // the same first row.
    QVERIFY(w->listView()->selectionModel()->isRowSelected(0, {}));
    QCOMPARE(w->lblFull()->text(), QStringLiteral("Мало 0      "));
}

// Groups are written before the contact query runs. When that query fails, the refill must stop
// without trimming, or the contacts not yet rewritten would disappear from the screen.
void TestFrmMain::failedRefillKeepsTheRowsAfterTheFailure()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Группа");
    db.addGroup("Вторая", g);
    db.addContact(g, "Первый");
    db.addContact(g, "Второй");
    db.addContact(g, "Третий");
    auto w = openMain();
    openGroup(*w, g);
    QCOMPARE(texts(*w), (QStringList{"Вторая", "Второй", "Первый", "Третий"}));
    db.exec("UPDATE TBL_FOLDERS SET FULLNAME = 'Переименована' WHERE IDPARENT = ?", {g});
    db.exec("ALTER TABLE TBL_PRIVATE RENAME TO TBL_PRIVATE_AWAY"); // the contact query now fails
    ModalAnswer report = answerNextModal(Qt::Key_Enter);
    w->RefreshListView(QString());
    QVERIFY(report.wasShown());
    QCOMPARE(report.title(), QStringLiteral("Ошибка"));
    QVERIFY2(report.text().contains("TBL_PRIVATE"), qPrintable(report.text()));
    // The group row was written; the rows after it stay as they were.
    QCOMPARE(texts(*w), (QStringList{"Переименована", "Второй", "Первый", "Третий"}));
    // Painting has to be switched on even after the failure; otherwise the window would stay
    // frozen on its old picture.
    QVERIFY(w->updatesEnabled() && w->listView()->updatesEnabled() && w->listView()->viewport()->updatesEnabled());
    db.exec("ALTER TABLE TBL_PRIVATE_AWAY RENAME TO TBL_PRIVATE");
    w->RefreshListView(QString());
    QCOMPARE(texts(*w), (QStringList{"Переименована", "Второй", "Первый", "Третий"}));
}

void TestFrmMain::failedRefillLeavesTheTreeOnWhatTheListShows_data()
{
    // The list shows `shown` when a click on the group Полная finds the file
    // locked; after the lock, Insert adds a contact named Новый.
    QTest::addColumn<QString>("shown");      // "empty group", "all contacts"
    QTest::addColumn<QString>("node");       // the tree's node after the failure: "empty" or "root"
    QTest::addColumn<QStringList>("listed"); // the list after the insert
    QTest::newRow("an empty group") << "empty group"
                                    << "empty" << QStringList{"Новый"};
    QTest::newRow("all contacts") << "all contacts"
                                  << "root" << QStringList{"Корень", "Новый", "Пётр"};
}

// If the list can't be refilled, the tree must return to the group still on display. Were it to
// stay on Полная, the next Insert would store the contact in a group the user isn't looking at.
void TestFrmMain::failedRefillLeavesTheTreeOnWhatTheListShows()
{
    QFETCH(QString, shown);
    QFETCH(QString, node);
    QFETCH(QStringList, listed);
    TempDatabase db;
    const qint64 empty = db.addGroup("Пустая");
    const qint64 full = db.addGroup("Полная");
    db.addContact(full, "Пётр");
    db.addContact(0, "Корень");
    auto w = openMain();
    if (shown == "empty group") {
        openGroup(*w, empty);
    } else {
        QVERIFY(chooseRow(*w, "Корень"));
        w->mnuMainShowAll_Click();
    }
    const QStringList before = texts(*w);
    // Shortens the wait for a locked file, so the click fails soon after it is made and well
    // within the 8000 given to the answer below.
    SetBusyTimeoutForTesting(200);
    db.exec("BEGIN EXCLUSIVE");
    // Clicked, not keyed: keys typed during the wait for the lock are dropped.
    ModalAnswer report = answerNextMessageBox(QMessageBox::Ok, 8000);
    openGroup(*w, full);
    // The lock has to go before the checks and the insert below, which need the database again.
    db.exec("ROLLBACK");
    SetBusyTimeoutForTesting(0);
    QVERIFY(report.wasShown());
    QCOMPARE(texts(*w), before);
    // From Пустая the tree goes back to that group; from the list of all contacts it goes back to
    // the root, and show-all mode stays on.
    QCOMPARE(w->treeView()->selectedKey(), node == "empty" ? QStringLiteral("FLD%1").arg(empty) : "FLD0");
    QCOMPARE(w->bShowAll, shown == "all contacts");
    // Insert adds where the user sees.
    ModalAnswer dialog = answerNextModal([](QWidget* modal) {
        modal->findChild<QLineEdit*>("txtFullname")->setText("Новый");
        modal->findChild<QPushButton*>("cmdOK")->click();
    });
    QTest::keyClick(w->listView(), Qt::Key_Insert);
    QVERIFY(dialog.wasShown());
    // The stored parent is the proof: the id of Пустая in the first case and 0, the root, in the
    // second.
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE FULLNAME = 'Новый'").toLongLong(),
             node == "empty" ? empty : 0);
    QCOMPARE(texts(*w), listed);
}

// Selecting a row and clicking the tree both move the tree's selection, but only the click may
// open the group. If the first did so too, walking through all contacts would replace the list at
// every step.
void TestFrmMain::selectingARowSelectsItsGroup()
{
    TempDatabase db;
    const qint64 a = db.addGroup("А");
    const qint64 b = db.addGroup("Б", a);
    db.addContact(a, "В группе А");
    db.addContact(b, "В группе Б");
    auto w = openMain();
    w->bShowAll = true;
    w->RefreshListView(QString());
    QCOMPARE(texts(*w), (QStringList{"В группе А", "В группе Б"}));
    QTest::keyClick(w->listView(), Qt::Key_Down);
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(b));
    // Б lies inside А, so А has to be expanded for the selected node to be visible.
    QVERIFY(w->treeView()->isExpanded(w->treeView()->nodes()->indexOfKey(QStringLiteral("FLD%1").arg(a))));
    QVERIFY(w->bShowAll); // selecting from code opens nothing
    QCOMPARE(w->listView()->count(), 2);
    // A click on the tree opens the group and leaves show-all mode.
    const QRect rect = w->treeView()->visualRect(w->treeView()->nodes()->indexOfKey(QStringLiteral("FLD%1").arg(a)));
    QTest::mouseClick(w->treeView()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(a));
    QVERIFY(!w->bShowAll);
    QCOMPARE(texts(*w), (QStringList{"Б", "В группе А"}));
}

void TestFrmMain::rightButtonOpensTheMenuWithAllEntries()
{
    TempDatabase db;
    auto w = openMain(); // an empty list: the menu opens all the same
    QStringList seen;
    // Started before the click, because the menu's exec() holds up mouseClick() until the menu
    // closes. The timer fires inside that loop, reads the entries and closes the menu.
    QTimer::singleShot(100, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) {
                // Each entry is noted as text/objectName, with "!" added if it is disabled or
                // hidden. The expected list has no "!", so every entry must be usable even while
                // the list is empty.
                seen << (a->isSeparator() ? QStringLiteral("-") : a->text()) + QLatin1Char('/') + a->objectName() +
                            (a->isEnabled() && a->isVisible() ? "" : "!");
            }
            menu->close();
        }
    });
    QTest::mouseClick(w->listView()->viewport(), Qt::RightButton, {}, QPoint(50, 50));
    QCOMPARE(seen, (QStringList{"Изменить/mnuMainRedakt", "-/Sep3", "Поиск/mnuMainSearch", "-/Sep1",
                                "Показать все/mnuMainShowAll", "-/Sep4", "Добавить контакт/mnuMainAddPrivate",
                                "Добавить группу/mnuMainAddFolder", "-/Sep2", "Удалить/mnuMainRemove",
                                // After the design's entries: the data in and out.
                                "-/SepExchange", "Импорт контактов.../mnuMainImport",
                                "Экспорт контактов.../mnuMainExport", "Резервная копия.../mnuMainBackup"}));
    QCOMPARE(w->mnuMain()->title(), QStringLiteral("Главное"));
    // The left button opens nothing. A menu opened by the click would still
    // be up when the look 100 ms later runs (its exec lasts until it closes):
    // a check that nothing shows within that time, waited for until it ran.
    bool opened = false;
    // Separates "nothing opened" from "not looked yet": without it, the check of `opened` would
    // pass before the timer had run.
    bool looked = false;
    QTimer::singleShot(100, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
        looked = true;
    });
    QTest::mouseClick(w->listView()->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QTRY_VERIFY(looked);
    QVERIFY(!opened);
}

// Dragging in the list and dropping on the tree are switched together with the selected row: on
// for a contact, off for a group.
void TestFrmMain::onlyContactRowsCanBeDragged()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Группа");
    const qint64 c = db.addContact(0, "Контакт");
    auto w = openMain();
    QCOMPARE(w->listView()->selectedPosition(), 1); // the group row
    QVERIFY(!w->listView()->rowDragging());
    QVERIFY(!w->treeView()->dropsAccepted());
    QVERIFY(!(w->listView()->model()->flags(w->listView()->model()->index(0, 0)) & Qt::ItemIsDragEnabled));

    QTest::keyClick(w->listView(), Qt::Key_Down);
    QVERIFY(w->listView()->rowDragging());
    QVERIFY(w->treeView()->dropsAccepted());
    QVERIFY(w->listView()->model()->flags(w->listView()->model()->index(1, 0)) & Qt::ItemIsDragEnabled);
    // Called directly, without a mouse drag. It notes the contact's id and the group it comes
    // from, here the root.
    w->ListView_OLEStartDrag();
    QCOMPARE(w->lDragContactID, c);
    QCOMPARE(w->sDragSourceKey, QStringLiteral("FLD0"));

    // Choosing a row ends any pending drag; a group row turns dragging off.
    QTest::keyClick(w->listView(), Qt::Key_Up);
    QCOMPARE(w->lDragContactID, 0);
    QVERIFY(!w->listView()->rowDragging());
    QVERIFY(!w->treeView()->dropsAccepted());
    // With a group row selected, even a direct call must record nothing.
    w->ListView_OLEStartDrag();
    QCOMPARE(w->lDragContactID, 0);
    Q_UNUSED(g);
}

// The rows follow fixed differences: list width is w - 3300, list height h - 1555, the label's top
// the list height + 170, tree height h - 770. For "larger": 15000 - 3300 = 11700, 9000 - 1555 =
// 7445, 7445 + 170 = 7615, 9000 - 770 = 8230. "exactly zero" is the smallest size that is still
// valid for the list.
void TestFrmMain::resizeArithmetic_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("listWidth"); // all in twips
    QTest::addColumn<int>("listHeight");
    QTest::addColumn<int>("fullWidth");
    QTest::addColumn<int>("fullTop");
    QTest::addColumn<int>("treeHeight");
    QTest::newRow("as designed") << 10635 << 7665 << 7335 << 6110 << 7335 << 6280 << 6895;
    QTest::newRow("larger") << 15000 << 9000 << 11700 << 7445 << 11700 << 7615 << 8230;
    QTest::newRow("exactly zero") << 3300 << 1555 << 0 << 0 << 0 << 170 << 785;
}

void TestFrmMain::resizeArithmetic()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, listWidth);
    QFETCH(int, listHeight);
    QFETCH(int, fullWidth);
    QFETCH(int, fullTop);
    QFETCH(int, treeHeight);
    TempDatabase db;
    auto window = openMain();
    window->layoutFor(w, h);
    const QRect list = window->listView()->geometry();
    const QRect full = window->lblFull()->geometry();
    const QRect tree = window->treeView()->geometry();
    // Only the sizes and the label's top depend on the window. The list and label start at x 200,
    // the tree keeps its width of 185 and the label its height of 49, all in pixels.
    QCOMPARE(list.topLeft(), QPoint(200, 8));
    QCOMPARE(list.size(), QSize(Twips(listWidth), Twips(listHeight)));
    QCOMPARE(full, QRect(200, Twips(fullTop), Twips(fullWidth), 49));
    QCOMPARE(tree, QRect(8, 8, 185, Twips(treeHeight)));
}

void TestFrmMain::shrinkingKeepsTheLastValidSizes()
{
    TempDatabase db;
    auto w = openMain();
    w->resize(800, 600); // the window's own resize runs the same arithmetic
    // The arithmetic works on the outer size, which is the client size in twips plus 90 across and
    // 390 down: 800 by 600 gives 12090 by 9390.
    QCOMPARE(w->outerSizeTwips(), QSize(800 * 15 + 90, 600 * 15 + 390));
    QCOMPARE(w->listView()->width(), Twips(800 * 15 + 90 - 3300));
    QCOMPARE(w->treeView()->height(), Twips(600 * 15 + 390 - 770));
    const QSize listBefore = w->listView()->size();
    const int fullTopBefore = w->lblFull()->y();
    // 3000 - 3300 = -300 and 1000 - 1555 = -555 are refused, but the tree's 1000 - 770 = 230 is
    // valid and applied. Each size is judged by itself, not the whole layout at once.
    w->layoutFor(3000, 1000); // every width and the list's height would be negative
    QCOMPARE(w->listView()->size(), listBefore);
    QCOMPARE(w->lblFull()->width(), Twips(800 * 15 + 90 - 3300));
    QCOMPARE(w->lblFull()->y(), fullTopBefore); // placed under the list as it stayed
    QCOMPARE(w->treeView()->height(), Twips(1000 - 770));
    w->layoutFor(-500, -500); // nothing valid at all: nothing changes, nothing is said
    QCOMPARE(w->listView()->size(), listBefore);
    // -500 - 770 is negative, so the tree keeps the 230 twips from the call before.
    QCOMPARE(w->treeView()->height(), Twips(1000 - 770));
}

// Creates the application object that initTestCase() receives as qApp, then runs the slots. The
// moc file is included after it because a class with Q_OBJECT defined in a .cpp file needs its
// generated code in the same unit.
QTEST_MAIN(TestFrmMain)
#include "TestFrmMain.moc"
