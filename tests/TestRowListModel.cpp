// The list layer: in-place refills in batches, 1-based addressing, and a
// selected row whenever there are rows.
#include "ModalAnswer.h"
#include "RowListView.h"
#include "ShownText.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLabel>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <limits>

namespace {

// A list's model over rows of strings, as a list whose rows hold every kind
// of text and tag, for what the list layer does whatever the rows.
class ListRowModel : public TypedRowListModel<ListRow>
{
public:
    using TypedRowListModel::TypedRowListModel;
    // Takes a QList, which the tests build easily, and copies it into the vector the base refill
    // expects. With trimSurplus false, old rows beyond the given ones stay; with true they are
    // removed.
    void refill(const QList<ListRow>& rows, bool trimSurplus = true)
    {
        TypedRowListModel::refill(std::vector<ListRow>(rows.begin(), rows.end()), trimSurplus);
    }

protected:
    // Counts only the cells after the first column; the row's own text is column 0 and is not
    // among them. A row from makeRows therefore answers 2 in a list of three columns.
    int cellCountAt(int row) const override { return int(stored(row).cells.size()); }
    qint64 idAt(int row) const override { return stored(row).id; }
    int iconAt(int row) const override { return stored(row).icon; }
    QString textAt(int row, int column) const override
    {
        // Column 0 is the row itself and column n is cells[n - 1], so column 2 reads cells[1].
        // There is no range check here: column must lie between 0 and cellCountAt(row). The tag,
        // bold and key accessors below follow the same rule.
        return column == 0 ? stored(row).text : stored(row).cells.at(column - 1).text;
    }
    QVariant tagAt(int row, int column) const override
    {
        return column == 0 ? stored(row).tag : stored(row).cells.at(column - 1).tag;
    }
    bool boldAt(int row, int column) const override
    {
        return column == 0 ? stored(row).bold : stored(row).cells.at(column - 1).bold;
    }
    // May return an empty string. The model then makes up a key from the column, as
    // keysComeFromTheColumnsWhenRowsLeaveThemEmpty checks.
    QString keyAt(int row, int column) const override
    {
        return column == 0 ? stored(row).key : stored(row).cells.at(column - 1).key;
    }
    QVariant valueAt(int row) const override { return stored(row).value; }
};

// Its view, refilled as the windows refill theirs.
class PlainListView : public RowListView
{
public:
    explicit PlainListView(QList<ListColumn> columns, QWidget* parent = nullptr)
        : RowListView(new ListRowModel(std::move(columns)), parent)
    {
    }
    // The cast holds because the constructor hands the base a ListRowModel; a view given another
    // model must not use it.
    ListRowModel* plain() const { return static_cast<ListRowModel*>(rows()); }
    // Goes through the view's own beginRefill and endRefill, so the selection and the layout are
    // kept up too. Tests that call plain()->refill instead exercise the model with no refill of
    // the view around it.
    void refill(const QList<ListRow>& rows)
    {
        beginRefill();
        for (const ListRow& row : rows) {
            plain()->putRow(row);
        }
        endRefill();
    }
};

// Builds rows 1 to n, the same for the same arguments, so two calls give rows equal by value and a
// refill with them counts as no change. Another tagPrefix makes each row differ by its tag alone:
// row 3 has key ID3 and tag PVT30 or FLD30.
QList<ListRow> makeRows(int n, const QString& tagPrefix = "PVT")
{
    QList<ListRow> rows;
    for (int i = 1; i <= n; ++i) {
        ListRow r;
        r.key = QStringLiteral("ID%1").arg(i);
        r.text = QStringLiteral("Строка %1").arg(i);
        r.icon = 3;
        r.tag = tagPrefix + QString::number(i * 10);
        // Two cells, to match the two columns after the first in columns(). The first holds a line
        // break, for the one-line display; the second has an empty text and an invalid tag, for
        // the null checks.
        r.cells = {{QStringLiteral("PHONE%1").arg(i), "1\r\n2", "FLD0"}, {QStringLiteral("BIRTHDAY%1").arg(i), "", {}}};
        rows << r;
    }
    return rows;
}

// None of these columns names a position key, so in tests that use them the only keys are those
// the rows bring along.
QList<ListColumn> columns()
{
    return {{"FULLNAME", "Ф.И.О.", 2500}, {"PHONE", "Телефоны", 2500}, {"BIRTHDAY", "Дата рождения", 1440}};
}

} // namespace

// Qt Test calls the private slots one by one; a slot ending in _data runs first and supplies the
// rows that the slot of the same name fetches with QFETCH. A new test must be declared among the
// slots, or it is not run.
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
    void shownLineOfUtf8IsTheLineOfTheWholeText_data();
    void shownLineOfUtf8IsTheLineOfTheWholeText();
    void rowsComeBackAsTheyWerePut_data();
    void rowsComeBackAsTheyWerePut();
    void oldRowsStayReadableUntilRewritten();
    void appendedRowsShowOnlyWhenTheRefillEnds();
    void aRefillIsPaintedOnce_data();
    void aRefillIsPaintedOnce();
    void indexesAndFlagsAreTheTableModels();
};

void TestRowListModel::cleanup()
{
    // Runs after each test function and after each of its data rows. The views are locals of the
    // tests and are gone by then, so a count other than 0 means something else stayed open.
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestRowListModel::refillEmitsOneSignalPerKind_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // The expected counts follow from the overlap of old and new rows. From 3 to 10, rows 0 to 2
    // are rewritten under one dataChanged and rows 3 to 9 come in under one rowsInserted. With no
    // overlap, as when the list is emptied or filled from empty, no dataChanged is expected.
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
    ListRowModel model(columns());
    // Checks every signal and answer of the model against the rules of Qt's item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The first fill comes before the spies, so that only the signals of the second refill are
    // counted.
    model.refill(makeRows(before));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The other tag prefix changes every row that survives, so the changed range must span the
    // whole overlap.
    model.refill(makeRows(after, "FLD"));
    QCOMPARE(changed.size(), changes);
    QCOMPARE(inserted.size(), inserts);
    QCOMPARE(removed.size(), removes);
    // A model reset would make an attached view drop its selection, hence the demand for an
    // in-place refill.
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model.count(), after);
    if (after > 0) {
        QCOMPARE(model.item(after).key, QStringLiteral("ID%1").arg(after));
        QCOMPARE(model.item(1).tag.toString(), QStringLiteral("FLD10"));
    }
    if (changes) {
        const QList<QVariant> args = changed.first();
        QCOMPARE(args.at(0).toModelIndex().row(), 0);
        // The last row of the overlap, counted from 0: from 3 to 10 it is 2, from 10 to 3 it is 2
        // as well.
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
    // A single range covers both changes: positions 2 and 4 are rows 1 and 3, and the unchanged
    // row 2 between them is signalled along with them.
    QTest::newRow("two apart") << QList<int>{2, 4} << 1 << 3;
    QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5} << 0 << 4;
}

void TestRowListModel::refillSignalsOnlyTheRowsThatChanged()
{
    QFETCH(QList<int>, changedRows);
    QFETCH(int, first);
    QFETCH(int, last);
    ListRowModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refill(makeRows(5));
    // Built anew rather than read back from the model, so the comparison inside refill has to go
    // by content.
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
    // Looks at the first changed position, or at position 1 when nothing changed, to see that the
    // text matches what the signal said.
    QCOMPARE(model.subItemText(changedRows.value(0, 1), 1),
             changedRows.isEmpty() ? QStringLiteral("1\r\n2") : QStringLiteral("новый"));
}

void TestRowListModel::positionsAreOneBased()
{
    ListRowModel model(columns());
    model.refill(makeRows(3));
    // Positions run from 1 to count(), so with three rows 0, 4 and -1 are all outside.
    QVERIFY(!model.ListItemExists(0));
    QVERIFY(model.ListItemExists(1));
    QVERIFY(model.ListItemExists(3));
    QVERIFY(!model.ListItemExists(4));
    QVERIFY(!model.ListItemExists(-1));
    // Asking for a whole row that does not exist throws, whereas a missing sub-item further down
    // just reads as empty.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.item(0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.item(4));
    QCOMPARE(model.item(2).text, QStringLiteral("Строка 2"));
    QCOMPARE(model.subItemText(2, 1), QStringLiteral("1\r\n2"));
    QCOMPARE(model.subItemTag(2, 1).toString(), QStringLiteral("FLD0"));
    QVERIFY(model.subItemTag(2, 2).isNull());
    QVERIFY(model.subItemText(2, 7).isEmpty());
    // QModelIndex counts rows from 0 while item() counts from 1, so row 1 here is position 2.
    // Columns need no shift: column 1 is sub-item 1.
    QCOMPARE(model.data(model.index(1, 0), RowListModel::KeyRole).toString(), QStringLiteral("ID2"));
    QCOMPARE(model.data(model.index(1, 1), RowListModel::KeyRole).toString(), QStringLiteral("PHONE2"));
}

void TestRowListModel::partialRefillKeepsTheRest()
{
    ListRowModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refill(makeRows(5));
    QList<ListRow> two = makeRows(2, "FLD");
    model.refill(two, false); // a walk that failed after two rows
    QCOMPARE(model.count(), 5);
    QCOMPARE(model.item(2).tag.toString(), QStringLiteral("FLD20"));
    QCOMPARE(model.item(3).tag.toString(), QStringLiteral("PVT30"));
    // The row put at position 4 was built as row 1, so its tag is FLD10: a tag belongs to the row
    // and does not follow the position.
    model.setItem(4, makeRows(1, "FLD").first());
    QCOMPARE(model.item(4).tag.toString(), QStringLiteral("FLD10"));
}

void TestRowListModel::keysComeFromTheColumnsWhenRowsLeaveThemEmpty()
{
    // The fourth field of a column is the start of its position key, and the 1-based position is
    // added to it: column ID gives ID1 for the first row. The last column leaves the field out.
    ListRowModel model({{"FULLNAME", "Ф.И.О.", 2500, "ID"}, {"PHONE", "Телефоны", 2500, "PHONE"}, {"X", "X", 100}});
    // Default rows, so every key starts out empty; the cells are resized to two because a sub-item
    // has to exist to be given a key.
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
    // The role must give the same derived key as itemKey, here for position 3, which is row 2.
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
        // Collects the painted region and returns false, so that the viewport still handles the
        // event and really paints. It has to sit on the viewport, since an item view paints there
        // and not on the view itself.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    };
    PlainListView view(columns());
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.plain()->refill(makeRows(5000));
    view.scrollTo(view.rows()->index(2500, 0), QAbstractItemView::PositionAtTop);
    // Lets the paints caused by showing and scrolling happen before the spy is installed;
    // otherwise they could cover the rows and the test would pass without any repaint after the
    // refill.
    QCoreApplication::processEvents();
    PaintSpy spy;
    view.viewport()->installEventFilter(&spy);
    QList<ListRow> rows = makeRows(5000);
    for (ListRow& row : rows) {
        row.text += QStringLiteral(" изменена");
    }
    view.plain()->refill(rows); // the model alone: no refill of the view around it
    // Painting is left to the event loop, so the test has to wait for it.
    QTRY_VERIFY(!spy.painted.isEmpty());
    for (int row : {2500, 2503}) {
        const QRect shown = view.visualRect(view.rows()->index(row, 0));
        // First makes sure the row is on screen, as the check of the painted region means
        // something only for a visible point.
        QVERIFY(shown.isValid() && view.viewport()->rect().contains(shown.center()));
        QVERIFY2(spy.painted.contains(shown.center()), qPrintable(QString::number(row)));
    }
    view.viewport()->removeEventFilter(&spy);
}

void TestRowListModel::viewAlwaysHasASelectedRow()
{
    PlainListView view(columns());
    // Position 0 stands for no row, which cannot clash with a real one since positions start at 1;
    // selectedItem throws in that state.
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
    // The selection model is asked as well, as the row must be highlighted and not just
    // remembered. It counts from 0, so position 1 is row 0.
    QVERIFY(view.selectionModel()->isRowSelected(0, {}));
    view.refill({});
    QCOMPARE(view.selectedPosition(), 0);
    view.refill(makeRows(2));
    QCOMPARE(view.selectedPosition(), 1);
    QCOMPARE(clicked.size(), 0); // selecting from code is not a click

    view.resize(400, 300);
    view.show();
    // The rows need a real geometry before visualRect can give a point to click.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect second = view.visualRect(view.rows()->index(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(view.selectedPosition(), 2);
    QCOMPARE(clicked.size(), 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center()); // the same row again
    // Clicking the row that is already selected signals again, so itemClicked cannot hang on a
    // change of selection alone.
    QCOMPARE(clicked.size(), 2);
    QTest::keyClick(view.viewport(), Qt::Key_Up);
    QCOMPARE(view.selectedPosition(), 1);
    // Moving with the keyboard counts as choosing a row too, and the signal carries the 1-based
    // position.
    QCOMPARE(clicked.size(), 3);
    QCOMPARE(clicked.last().first().toInt(), 1);
}

void TestRowListModel::clicksOnNoRowKeepTheRowSelected()
{
    PlainListView view(columns());
    view.refill(makeRows(3));
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect second = view.visualRect(view.rows()->index(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(view.selectedPosition(), 2);
    // Created after the click that selects the row, so its count starts from 0.
    QSignalSpy clicked(&view, &RowListView::itemClicked);
    // Checked apart from selectedPosition, because the remembered position could stay 2 while the
    // highlight is gone. Position 2 is row 1 here.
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
    ListRowModel model(columns());
    model.refill(makeRows(1));
    // The pair \r\n becomes one space, not two. Only the display role is changed; the next line
    // reads the stored text with its line break.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1 2"));
    QCOMPARE(model.item(1).cells.first().text, QStringLiteral("1\r\n2"));

    // A text of megabytes shows only what a screen can hold, cut whole
    // characters; the row keeps every one.
    ListRow huge = makeRows(1).first();
    huge.text = QString(3000000, QChar(u'ж'));
    // After 1999 letters the emoji takes units 1999 and 2000, counted from 0, so a cut after 2000
    // units would part its two surrogates.
    huge.cells[0].text = QString(1999, QChar(u'a')) + QStringLiteral("\U0001F600\r\nхвост");
    model.setItem(1, huge);
    const QString shown = model.data(model.index(0, 0)).toString();
    QVERIFY(shown.size() < 10000);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.startsWith(QString(1000, QChar(u'ж'))));
    QCOMPARE(model.item(1).text.size(), 3000000);
    const QString cell = model.data(model.index(0, 1)).toString();
    // The last character is the ellipsis, so the one before it is where the text was cut. A high
    // surrogate there would have lost its other half.
    QVERIFY2(!cell.at(cell.size() - 2).isHighSurrogate(), "half a character shown");
    QCOMPARE(model.item(1).cells.first().text, huge.cells[0].text);
}

void TestRowListModel::shownLineOfUtf8IsTheLineOfTheWholeText_data()
{
    // A list that keeps its texts as UTF-8 decodes only the start a cell
    // shows: it must show what the whole text decoded would show.
    QTest::addColumn<QByteArray>("utf8");
    // The four UTF-8 bytes of U+1F600, which take two units once decoded to UTF-16.
    const QByteArray smile = "\xF0\x9F\x98\x80";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("line breaks") << QByteArray("раз\r\nдва\nтри\rчетыре");
    QTest::newRow("ASCII of 10000") << QByteArray(10000, 'a');
    QTest::newRow("Cyrillic of 5000") << QString(5000, QChar(u'ж')).toUtf8();
    // A character takes at most four bytes in UTF-8, so 4 * (kShownLength + 3) bytes hold at least
    // kShownLength + 3 characters. This text is one byte longer than that.
    QTest::newRow("just over the start decoded") << QByteArray(4 * (kShownLength + 3) + 1, 'b');
    // The two leading letters put the start of every emoji at 2, 6, 10 and so on, so a cut at a
    // multiple of four bytes falls in the middle of one.
    QTest::newRow("four-byte characters across the cut") << QByteArray("ab") + smile.repeated(2100);
    // Here the characters start at bytes 1, 4, 7 and so on.
    QTest::newRow("three-byte characters across the cut") << QByteArray("a") + QString(3000, QChar(u'€')).toUtf8();
    // The two bytes open a four-byte character that never comes, as plain letters follow. Decoding
    // the start alone must replace them just as decoding the whole does.
    QTest::newRow("broken bytes at the cut") << QByteArray(8010, 'c') + "\xF0\x9F" + QByteArray(100, 'd');
    // The \r is the last unit within kShownLength and the \n the first beyond it, so the pair
    // straddles the limit.
    QTest::newRow("line break at the limit") << QByteArray(kShownLength - 1, 'e') + "\r\n" + QByteArray(50, 'f');
    // The letter is the last unit within the limit, and both marks that belong to it lie beyond.
    QTest::newRow("combining marks at the limit")
        << QByteArray(kShownLength - 1, 'g') + QString(QStringLiteral("e\u0301\u0301")).toUtf8() + "tail";
    // A byte that no UTF-8 text contains, a two-byte start followed by a space, and a three-byte
    // character that the end cuts off.
    QTest::newRow("short with broken bytes") << QByteArray("\xFF\xD0 ok \xE2\x82");
}

void TestRowListModel::shownLineOfUtf8IsTheLineOfTheWholeText()
{
    QFETCH(QByteArray, utf8);
    const QString shown = RowListModel::ShownLineOfUtf8(utf8);
    // Decoding the whole text first is the slow way that defines the right answer; the short way
    // must match it for any bytes.
    QCOMPARE(shown, RowListModel::ShownLine(QString::fromUtf8(utf8)));
    // The one unit above the limit leaves room for the ellipsis.
    QVERIFY(shown.size() <= kShownLength + 1);
}

void TestRowListModel::rowsComeBackAsTheyWerePut_data()
{
    // One row per case, put twice: once as the only row and once in the middle of others.
    QTest::addColumn<ListRow>("row");
    // Fills the fields with values unlike their defaults, so that one lost in storage shows up.
    // The second cell is the opposite: null key, null text, a tag holding a null string, and not
    // bold.
    const auto row = [](QString text, QVariant tag, QVariant cellTag = {}, QString cellText = QStringLiteral("x")) {
        ListRow r;
        r.key = QStringLiteral("ID7");
        r.id = 7;
        r.text = std::move(text);
        r.icon = 2;
        r.tag = std::move(tag);
        r.bold = true;
        r.cells = {ListCell{QStringLiteral("PHONE7"), std::move(cellText), std::move(cellTag), true},
                   ListCell{QString(), QString(), QVariant(QString()), false}};
        // In zones that jump from 02:00 to 03:00 that night, 02:30 does not exist as local time.
        // The value must stay in UTC, as a trip through local time could move it.
        r.value = QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
        return r;
    };
    QTest::newRow("empty text, invalid tag") << row(QString(), QVariant());
    QTest::newRow("empty text, empty string tag") << row(QStringLiteral(""), QVariant(QStringLiteral("")));
    QTest::newRow("null string tag") << row(QStringLiteral("a"), QVariant(QString()));
    QTest::newRow("int tag") << row(QStringLiteral("a"), QVariant(0), QVariant(-1));
    // 2 to the 40th, which does not fit in 32 bits and would come back as 0 if it were cut to
    // them.
    QTest::newRow("long long tag") << row(QStringLiteral("a"), QVariant(qlonglong(1) << 40));
    // A leap day for the row and an invalid date for the cell, which must still come back typed as
    // a date.
    QTest::newRow("date tag") << row(QStringLiteral("a"), QVariant(QDate(2000, 2, 29)), QVariant(QDate()));
    QTest::newRow("tag of another type") << row(QStringLiteral("a"), QVariant(2.5), QVariant(QStringList{"x", "y"}));
    QTest::newRow("local moment, kept as it is")
        << row(QStringLiteral("a"), QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::LocalTime)));
    QTest::newRow("tag equal to the text")
        << row(QStringLiteral("то же"), QVariant(QStringLiteral("то же")), QVariant(QStringLiteral("x")));
    QTest::newRow("beyond the basic plane")
        << row(QStringLiteral("\U0001F600 и \U00010348"), QVariant(QStringLiteral("\U0001F600")), QVariant(),
               QStringLiteral("a\U0001F600"));
    // 40000 is beyond a signed 16-bit length and 70000 beyond an unsigned one.
    QTest::newRow("text of 40000 characters") << row(QString(40000, QChar(u'ы')), QVariant(QStringLiteral("PVT7")),
                                                     QVariant(QString(70000, QChar(u'q'))), QString(70000, u'q'));
    // 1048576 characters of two UTF-8 bytes each make the two megabytes.
    QTest::newRow("text of two megabytes")
        << row(QStringLiteral("a"), QVariant(), QVariant(), QString(1 << 20, QChar(u'\u00e9')));
}

void TestRowListModel::rowsComeBackAsTheyWerePut()
{
    QFETCH(ListRow, row);
    ListRowModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Compares the row at a 1-based position with the one put, through item() and then through the
    // single accessors and roles. A QCOMPARE that fails in here marks the test failed but returns
    // from the lambda only.
    const auto check = [&](int position) {
        const ListRow back = model.item(position);
        QCOMPARE(back.key, row.key);
        QCOMPARE(back.id, row.id);
        QCOMPARE(back.text, row.text);
        QCOMPARE(back.icon, row.icon);
        QCOMPARE(back.bold, row.bold);
        QCOMPARE(back.tag, row.tag);
        // QVariant compares numbers across types, so an int 0 equals a long long 0; the type needs
        // a check of its own.
        QCOMPARE(back.tag.typeId(), row.tag.typeId());
        QCOMPARE(back.tag.isNull(), row.tag.isNull());
        // A null and an empty string compare equal, so whether the tag's string is null has to be
        // compared separately.
        QCOMPARE(back.tag.toString().isNull(), row.tag.toString().isNull());
        QCOMPARE(back.value, row.value);
        QCOMPARE(back.value.toDateTime().timeSpec(), Qt::UTC);
        QCOMPARE(back.cells.size(), row.cells.size());
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            QCOMPARE(back.cells.at(i).key, row.cells.at(i).key);
            QCOMPARE(back.cells.at(i).text, row.cells.at(i).text);
            QCOMPARE(back.cells.at(i).tag, row.cells.at(i).tag);
            QCOMPARE(back.cells.at(i).tag.typeId(), row.cells.at(i).tag.typeId());
            QCOMPARE(back.cells.at(i).bold, row.cells.at(i).bold);
            QCOMPARE(model.subItemText(position, int(i) + 1), row.cells.at(i).text);
            // The same text is asked for twice in a row, and the second answer must not differ
            // from the first.
            QCOMPARE(model.subItemText(position, int(i) + 1), row.cells.at(i).text);
            QCOMPARE(model.subItemTag(position, int(i) + 1), row.cells.at(i).tag);
        }
        QCOMPARE(model.itemText(position), row.text);
        QVERIFY(model.subItemText(position, 3).isEmpty()); // no such sub-item
        QCOMPARE(model.itemTag(position), row.tag);
        QCOMPARE(model.itemId(position), row.id);
        QCOMPARE(model.data(model.index(position - 1, 0), RowListModel::TagRole), row.tag);
        QCOMPARE(model.data(model.index(position - 1, 1), Qt::FontRole).value<QFont>().bold(), true);
    };
    // Puts the row among the three plain ones at a 1-based position: at 2 the order is ID1, the
    // row, ID2, ID3, which is why position 3 then has the tag PVT20.
    const auto rowsWithItAt = [&](int position) {
        QList<ListRow> rows = makeRows(3);
        rows.insert(position - 1, row);
        return rows;
    };
    model.refill(rowsWithItAt(2));
    check(2);
    QCOMPARE(model.item(3).tag.toString(), QStringLiteral("PVT20"));
    // The same rows again are no change; the row moved up changes two rows.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refill(rowsWithItAt(2));
    QCOMPARE(changed.size(), 0);
    model.refill(rowsWithItAt(1));
    // The row and ID1 have changed places, so positions 1 and 2 differ and ID2 and ID3 stay: one
    // range, rows 0 to 1.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    check(1);
    QCOMPARE(model.item(2).tag.toString(), QStringLiteral("PVT10"));
    // Into a list that grows: the row appended after the old ones.
    model.refill(rowsWithItAt(4) + makeRows(2));
    check(4);
    // Three plain rows, the row itself and two more. The list had four rows before, so positions 5
    // and 6 are the ones that were added.
    QCOMPARE(model.count(), 6);
}

void TestRowListModel::oldRowsStayReadableUntilRewritten()
{
    // While a refill runs, a row not yet reached is still the old one, whole,
    // even once the chunks of the rows before it went to new rows.
    ListRowModel model(columns());
    model.refill(makeRows(5000));
    model.beginRefill();
    QList<ListRow> rows = makeRows(5000, "FLD");
    for (int i = 0; i < 4000; ++i) {
        rows[i].text += QString(30, QChar(u'д')); // longer rows, so that the new ones need more room
        model.putRow(rows[i]);
    }
    // The first row not yet reached, one in the middle and the last; each must still read as the
    // old row, with its old text and PVT tag.
    for (int position : {4001, 4500, 5000}) {
        const ListRow old = model.item(position);
        QCOMPARE(old.text, QStringLiteral("Строка %1").arg(position));
        QCOMPARE(old.tag.toString(), QStringLiteral("PVT%1").arg(position * 10));
        QCOMPARE(old.cells.at(0).text, QStringLiteral("1\r\n2"));
    }
    // A row already put reads as the new one while the refill is still running.
    QCOMPARE(model.item(4000).tag.toString(), QStringLiteral("FLD40000"));
    model.endRefill(false); // a walk that failed here: the rest stays
    QCOMPARE(model.count(), 5000);
    QCOMPARE(model.item(4001).tag.toString(), QStringLiteral("PVT40010"));
    QCOMPARE(model.item(1).text, rows.at(0).text);
}

void TestRowListModel::appendedRowsShowOnlyWhenTheRefillEnds()
{
    // The rows a refill appends wait beyond the shown ones until its end; a
    // list cut short and grown back again shows each row once, in order.
    ListRowModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refill(makeRows(10));
    // Cutting the list from 10 to 2 leaves eight old rows behind the shown ones in time, if not in
    // sight. None of them may turn up when the list grows again, and the FLD tags below would tell
    // them apart.
    model.refill(makeRows(2));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const QList<ListRow> rows = makeRows(6, "FLD");
    model.beginRefill();
    for (const ListRow& row : rows) {
        model.putRow(row);
    }
    // The first two rows put have rewritten positions 1 and 2; the other four must stay out of
    // every count, index and lookup until endRefill.
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(!model.ListItemExists(3));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.item(3));
    QVERIFY(!model.index(2, 0).isValid());
    QCOMPARE(model.item(2).tag, rows.at(1).tag);
    model.endRefill();
    QCOMPARE(inserted.size(), 1);
    // The arguments of rowsInserted are the parent, the first and the last row: rows 2 to 5 are
    // positions 3 to 6.
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    QCOMPARE(inserted.first().at(2).toInt(), 5);
    QCOMPARE(model.count(), 6);
    for (int position = 1; position <= 6; ++position) {
        QCOMPARE(model.item(position).tag, rows.at(position - 1).tag);
        QCOMPARE(model.item(position).text, rows.at(position - 1).text);
    }
    // A walk that fails before the old count keeps the rest and appends nothing.
    model.beginRefill();
    model.putRow(rows.at(5));
    model.endRefill(false);
    QCOMPARE(model.count(), 6);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.item(1).tag, rows.at(5).tag);
    // The row put at position 1 was a copy of the one at position 6, so both now have the tag
    // FLD60; position 6 was kept and not moved.
    QCOMPARE(model.item(6).tag, rows.at(5).tag);
}

void TestRowListModel::aRefillIsPaintedOnce_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("rowByRow");
    QTest::newRow("rows appended") << 1000 << 3000 << false;
    QTest::newRow("rows cut") << 3000 << 1000 << false;
    QTest::newRow("rows rewritten, row by row") << 3000 << 3000 << true;
    QTest::newRow("rows appended, row by row") << 1000 << 3000 << true;
}

void TestRowListModel::aRefillIsPaintedOnce()
{
    // The tree view lays out changed rows when it next paints, and asks for
    // another paint as it does; a window that paints at once after a refill
    // (the task window repaints its status line) would paint the list twice.
    // A refill of the view lays the rows out first.
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, rowByRow);
    // Counts paint events and lets them through. It serves twice: on the status label to tell when
    // the window has caught up, and on the list's viewport for the count under test.
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    // Declared before its children, so that it is destroyed after them; being on the stack, they
    // must not be deleted by their parent.
    QWidget window;
    window.resize(400, 340);
    PlainListView view(columns(), &window);
    view.setGeometry(0, 0, 400, 300);
    QLabel status(QStringLiteral("Обновляю информацию..."), &window);
    status.setGeometry(0, 310, 400, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Whatever the window still had to paint is painted along with the status
    // line, twice over, when that asks for a paint after it.
    const auto paintsSettled = [&status] {
        // Each round asks for a paint of the status line and runs the event loop until it comes.
        // The first round may leave another paint queued, which the second one picks up. The
        // result is false if a paint fails to come within ten seconds.
        PaintCount marker;
        status.installEventFilter(&marker);
        bool painted = true;
        for (int round = 0; round < 2 && painted; ++round) {
            marker.paints = 0;
            status.update();
            painted = QTest::qWaitFor([&marker] { return marker.paints > 0; }, 10000);
        }
        status.removeEventFilter(&marker);
        return painted;
    };
    view.refill(makeRows(before));
    // The refill must leave updates switched on, or the list would stay unpainted.
    QVERIFY(view.viewport()->updatesEnabled());
    QVERIFY(paintsSettled());
    PaintCount count;
    // Installed only once the window has settled, so that paints from showing it and from the
    // first refill are not counted.
    view.viewport()->installEventFilter(&count);
    QList<ListRow> rows = makeRows(after);
    for (ListRow& row : rows) {
        row.text += QStringLiteral(" снова");
    }
    // Both branches make the same calls in the same order: begin on the view, put the rows into
    // its model, end on the view.
    if (rowByRow) {
        view.beginRefill();
        for (const ListRow& row : rows) {
            view.plain()->putRow(row);
        }
        view.endRefill();
    } else {
        view.refill(rows);
    }
    status.clear();
    status.repaint(); // paints what else waits in the window, the list too
    // Zero would mean that the new rows were not painted at all, two that laying them out asked
    // for a second paint.
    QCOMPARE(count.paints, 1);
    QVERIFY(paintsSettled()); // a second paint of the list would come with these
    QCOMPARE(count.paints, 1);
    QCOMPARE(view.indexAt(QPoint(5, 5)).row(), 0);
    QVERIFY(view.viewport()->updatesEnabled());
    view.viewport()->removeEventFilter(&count);
}

void TestRowListModel::indexesAndFlagsAreTheTableModels()
{
    // The model makes its indexes and flags itself, for speed; they must be
    // what the table model would make.
    ListRowModel model(columns());
    model.refill(makeRows(3));
    QVERIFY(model.index(0, 0).isValid());
    QVERIFY(model.index(2, 2).isValid());
    QCOMPARE(model.index(2, 1).row(), 2);
    QCOMPARE(model.index(2, 1).column(), 1);
    // With three rows and three columns, 0 to 2 is valid both ways; each pair steps just outside
    // on one side.
    for (const auto& [row, column] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 3}}) {
        QVERIFY2(!model.index(row, column).isValid(), qPrintable(QStringLiteral("%1 %2").arg(row).arg(column)));
    }
    // Rows of a table have no children, so any valid parent gives an invalid index.
    QVERIFY(!model.index(0, 0, model.index(0, 0)).isValid());
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    QCOMPARE(model.flags(model.index(1, 1)), plain);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    model.setDragEnabled(true);
    QCOMPARE(model.flags(model.index(1, 1)), plain | Qt::ItemIsDragEnabled);
    ListRowModel other(columns());
    other.refill(makeRows(3));
    // The index has a valid row and column but belongs to another model, so only a check of its
    // model can turn it down.
    QCOMPARE(model.flags(other.index(1, 1)), Qt::NoItemFlags);
}

// Makes a main() that creates the application object before the test object; the widgets above
// cannot exist without it. The moc output is included below because the Q_OBJECT class is declared
// in a source file and not in a header.
QTEST_MAIN(TestRowListModel)
#include "TestRowListModel.moc"
