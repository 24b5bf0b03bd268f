// The list layer: in-place refills in batches, 1-based addressing, and a
// selected row whenever there are rows.
#include "ModalAnswer.h"
#include "RowListView.h"

#include <QAbstractItemModelTester>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

QList<ListRow> makeRows(int n, const QString& tagPrefix = "PVT")
{
    QList<ListRow> rows;
    for (int i = 1; i <= n; ++i) {
        ListRow r;
        r.key = QStringLiteral("ID%1").arg(i);
        r.text = QStringLiteral("Строка %1").arg(i);
        r.icon = 3;
        r.tag = tagPrefix + QString::number(i * 10);
        r.cells = {{QStringLiteral("PHONE%1").arg(i), "1\r\n2", "FLD0"}, {QStringLiteral("BIRTHDAY%1").arg(i), "", {}}};
        rows << r;
    }
    return rows;
}

QList<ListColumn> columns()
{
    return {{"FULLNAME", "Ф.И.О.", 2500}, {"PHONE", "Телефоны", 2500}, {"BIRTHDAY", "Дата рождения", 1440}};
}

} // namespace

class TestRowListModel : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void refillEmitsOneSignalPerKind_data();
    void refillEmitsOneSignalPerKind();
    void refillSignalsOnlyTheRowsThatChanged_data();
    void refillSignalsOnlyTheRowsThatChanged();
    void positionsAreOneBased();
    void partialRefillKeepsTheRest();
    void keysComeFromTheColumnsWhenRowsLeaveThemEmpty();
    void viewAlwaysHasASelectedRow();
    void changedRowsOnScreenAreRepainted();
    void clicksOnNoRowKeepTheRowSelected();
    void displayShowsOneLineAndKeepsText();
};

void TestRowListModel::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestRowListModel::refillEmitsOneSignalPerKind_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("inserts");
    QTest::addColumn<int>("removes");
    QTest::newRow("grows 3 to 10") << 3 << 10 << 1 << 1 << 0;
    QTest::newRow("shrinks 10 to 3") << 10 << 3 << 1 << 0 << 1;
    QTest::newRow("same size") << 5 << 5 << 1 << 0 << 0;
    QTest::newRow("emptied") << 4 << 0 << 0 << 0 << 1;
    QTest::newRow("from empty to 100000") << 0 << 100000 << 0 << 1 << 0;
}

void TestRowListModel::refillEmitsOneSignalPerKind()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, changes);
    QFETCH(int, inserts);
    QFETCH(int, removes);
    RowListModel model(columns());
    // Checks every signal and answer of the model against the rules of Qt's item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refill(makeRows(before));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.refill(makeRows(after, "FLD"));
    QCOMPARE(changed.size(), changes);
    QCOMPARE(inserted.size(), inserts);
    QCOMPARE(removed.size(), removes);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model.count(), after);
    if (after > 0) {
        QCOMPARE(model.item(after).key, QStringLiteral("ID%1").arg(after));
        QCOMPARE(model.item(1).tag.toString(), QStringLiteral("FLD10"));
    }
    if (changes) {
        const QList<QVariant> args = changed.first();
        QCOMPARE(args.at(0).toModelIndex().row(), 0);
        QCOMPARE(args.at(1).toModelIndex().row(), std::min(before, after) - 1);
    }
}

void TestRowListModel::refillSignalsOnlyTheRowsThatChanged_data()
{
    QTest::addColumn<QList<int>>("changedRows"); // 1-based rows of five given another text
    QTest::addColumn<int>("first");              // 0-based range of dataChanged; -1: none
    QTest::addColumn<int>("last");
    QTest::newRow("nothing changed") << QList<int>{} << -1 << -1;
    QTest::newRow("one row") << QList<int>{3} << 2 << 2;
    QTest::newRow("two apart") << QList<int>{2, 4} << 1 << 3;
    QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5} << 0 << 4;
}

void TestRowListModel::refillSignalsOnlyTheRowsThatChanged()
{
    QFETCH(QList<int>, changedRows);
    QFETCH(int, first);
    QFETCH(int, last);
    RowListModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refill(makeRows(5));
    QList<ListRow> rows = makeRows(5);
    for (int position : changedRows) {
        rows[position - 1].cells[0].text = QStringLiteral("новый");
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refill(rows);
    QCOMPARE(changed.size(), first < 0 ? 0 : 1);
    if (first >= 0) {
        QCOMPARE(changed.first().at(0).toModelIndex().row(), first);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), last);
    }
    QCOMPARE(model.subItemText(changedRows.value(0, 1), 1),
             changedRows.isEmpty() ? QStringLiteral("1\r\n2") : QStringLiteral("новый"));
}

void TestRowListModel::positionsAreOneBased()
{
    RowListModel model(columns());
    model.refill(makeRows(3));
    QVERIFY(!model.ListItemExists(0));
    QVERIFY(model.ListItemExists(1));
    QVERIFY(model.ListItemExists(3));
    QVERIFY(!model.ListItemExists(4));
    QVERIFY(!model.ListItemExists(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.item(0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.item(4));
    QCOMPARE(model.item(2).text, QStringLiteral("Строка 2"));
    QCOMPARE(model.subItemText(2, 1), QStringLiteral("1\r\n2"));
    QCOMPARE(model.subItemTag(2, 1).toString(), QStringLiteral("FLD0"));
    QVERIFY(model.subItemTag(2, 2).isNull());
    QVERIFY(model.subItemText(2, 7).isEmpty());
    QCOMPARE(model.data(model.index(1, 0), RowListModel::KeyRole).toString(), QStringLiteral("ID2"));
    QCOMPARE(model.data(model.index(1, 1), RowListModel::KeyRole).toString(), QStringLiteral("PHONE2"));
}

void TestRowListModel::partialRefillKeepsTheRest()
{
    RowListModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refill(makeRows(5));
    QList<ListRow> two = makeRows(2, "FLD");
    model.refill(two, false); // a walk that failed after two rows
    QCOMPARE(model.count(), 5);
    QCOMPARE(model.item(2).tag.toString(), QStringLiteral("FLD20"));
    QCOMPARE(model.item(3).tag.toString(), QStringLiteral("PVT30"));
    model.setItem(4, makeRows(1, "FLD").first());
    QCOMPARE(model.item(4).tag.toString(), QStringLiteral("FLD10"));
}

void TestRowListModel::keysComeFromTheColumnsWhenRowsLeaveThemEmpty()
{
    RowListModel model({{"FULLNAME", "Ф.И.О.", 2500, "ID"}, {"PHONE", "Телефоны", 2500, "PHONE"}, {"X", "X", 100}});
    QList<ListRow> rows(3);
    for (ListRow& row : rows) {
        row.cells.resize(2);
    }
    rows[1].key = QStringLiteral("TEMPID2"); // a key of its own wins
    rows[2].cells[0].key = QStringLiteral("OWN3");
    model.refill(rows);
    QCOMPARE(model.itemKey(1), QStringLiteral("ID1"));
    QCOMPARE(model.itemKey(2), QStringLiteral("TEMPID2"));
    QCOMPARE(model.itemKey(3), QStringLiteral("ID3"));
    QCOMPARE(model.subItemKey(1, 1), QStringLiteral("PHONE1"));
    QCOMPARE(model.subItemKey(3, 1), QStringLiteral("OWN3"));
    QCOMPARE(model.subItemKey(3, 2), QString()); // a column without a position key
    QCOMPARE(model.subItemKey(3, 3), QString()); // no such sub-item
    QCOMPARE(model.itemKey(4), QString());
    QCOMPARE(model.data(model.index(2, 0), RowListModel::KeyRole).toString(), QStringLiteral("ID3"));
    QCOMPARE(model.data(model.index(0, 1), RowListModel::KeyRole).toString(), QStringLiteral("PHONE1"));
}

void TestRowListModel::changedRowsOnScreenAreRepainted()
{
    // The view repaints only the changed rows on screen (RowListView::dataChanged):
    // scrolled into the middle of a long list, those are the ones it must cover.
    struct PaintSpy : QObject
    {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    };
    RowListView view(columns());
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.rows()->refill(makeRows(5000));
    view.scrollTo(view.rows()->index(2500, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    PaintSpy spy;
    view.viewport()->installEventFilter(&spy);
    QList<ListRow> rows = makeRows(5000);
    for (ListRow& row : rows) {
        row.text += QStringLiteral(" изменена");
    }
    view.rows()->refill(rows); // the model alone: no refill of the view around it
    QTRY_VERIFY(!spy.painted.isEmpty());
    for (int row : {2500, 2503}) {
        const QRect shown = view.visualRect(view.rows()->index(row, 0));
        QVERIFY(shown.isValid() && view.viewport()->rect().contains(shown.center()));
        QVERIFY2(spy.painted.contains(shown.center()), qPrintable(QString::number(row)));
    }
    view.viewport()->removeEventFilter(&spy);
}

void TestRowListModel::viewAlwaysHasASelectedRow()
{
    RowListView view(columns());
    QCOMPARE(view.selectedPosition(), 0);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, view.selectedItem());
    QSignalSpy clicked(&view, &RowListView::itemClicked);
    view.refill(makeRows(10));
    QCOMPARE(view.selectedPosition(), 1);
    view.selectPosition(8);
    QCOMPARE(view.selectedPosition(), 8);
    view.refill(makeRows(9)); // the selected position is still there
    QCOMPARE(view.selectedPosition(), 8);
    view.refill(makeRows(3)); // removed: back to the first row
    QCOMPARE(view.selectedPosition(), 1);
    QVERIFY(view.selectionModel()->isRowSelected(0, {}));
    view.refill({});
    QCOMPARE(view.selectedPosition(), 0);
    view.refill(makeRows(2));
    QCOMPARE(view.selectedPosition(), 1);
    QCOMPARE(clicked.size(), 0); // selecting from code is not a click

    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect second = view.visualRect(view.rows()->index(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(view.selectedPosition(), 2);
    QCOMPARE(clicked.size(), 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center()); // the same row again
    QCOMPARE(clicked.size(), 2);
    QTest::keyClick(view.viewport(), Qt::Key_Up);
    QCOMPARE(view.selectedPosition(), 1);
    QCOMPARE(clicked.size(), 3);
    QCOMPARE(clicked.last().first().toInt(), 1);
}

void TestRowListModel::clicksOnNoRowKeepTheRowSelected()
{
    RowListView view(columns());
    view.refill(makeRows(3));
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect second = view.visualRect(view.rows()->index(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(view.selectedPosition(), 2);
    QSignalSpy clicked(&view, &RowListView::itemClicked);
    const auto stillSelected = [&] { return view.selectionModel()->isRowSelected(1, {}); };

    // Empty space below the last row: the row the actions work on stays in sight.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, view.viewport()->height() - 5));
    QCOMPARE(view.selectedPosition(), 2);
    QVERIFY(stillSelected());
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(20, view.viewport()->height() - 5));
    QVERIFY(stillSelected());
    QCOMPARE(clicked.size(), 0); // no row was chosen
    // Ctrl+click and Ctrl+Space on the selected row would toggle it off.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    QCOMPARE(view.selectedPosition(), 2);
    QVERIFY(stillSelected());
    QTest::keyClick(view.viewport(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(stillSelected());
    QCOMPARE(view.selectedPosition(), 2);
}

void TestRowListModel::displayShowsOneLineAndKeepsText()
{
    RowListModel model(columns());
    model.refill(makeRows(1));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1 2"));
    QCOMPARE(model.item(1).cells.first().text, QStringLiteral("1\r\n2"));

    // A text of megabytes shows only what a screen can hold, cut whole
    // characters; the row keeps every one.
    ListRow huge = makeRows(1).first();
    huge.text = QString(3000000, QChar(u'ж'));
    huge.cells[0].text = QString(1999, QChar(u'a')) + QStringLiteral("\U0001F600\r\nхвост");
    model.setItem(1, huge);
    const QString shown = model.data(model.index(0, 0)).toString();
    QVERIFY(shown.size() < 10000);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.startsWith(QString(1000, QChar(u'ж'))));
    QCOMPARE(model.item(1).text.size(), 3000000);
    const QString cell = model.data(model.index(0, 1)).toString();
    QVERIFY2(!cell.at(cell.size() - 2).isHighSurrogate(), "half a character shown");
    QCOMPARE(model.item(1).cells.first().text, huge.cells[0].text);
}

QTEST_MAIN(TestRowListModel)
#include "TestRowListModel.moc"
