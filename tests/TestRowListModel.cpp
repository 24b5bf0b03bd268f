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
    void rowsComeBackAsTheyWerePut_data();
    void rowsComeBackAsTheyWerePut();
    void rowsWrittenPartByPartEqualPackedRows();
    void linesFromUtf8EqualPackedLinesAndWholeTexts_data();
    void linesFromUtf8EqualPackedLinesAndWholeTexts();
    void keysMadeWhenReadAreTheTextsOfIdAndPosition_data();
    void keysMadeWhenReadAreTheTextsOfIdAndPosition();
    void refillsReuseTheStoreOfTheOldRows();
    void oldRowsStayReadableUntilRewritten();
    void appendedRowsShowOnlyWhenTheRefillEnds();
    void momentTextsAreMadeFromTheValueWhenRead();
    void keptTextsReadAsTheTextsTheyCameFrom_data();
    void keptTextsReadAsTheTextsTheyCameFrom();
    void knownKeysAreTheKeysOfTheirPrefix();
    void rowsWrittenAcrossChunksReadBackWhole();
    void aRefillIsPaintedOnce_data();
    void aRefillIsPaintedOnce();
    void indexesAndFlagsAreTheTableModels();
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

void TestRowListModel::rowsComeBackAsTheyWerePut_data()
{
    // One row per case, put twice: once as the only row and once in the middle of others.
    QTest::addColumn<ListRow>("row");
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
        r.value = QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
        return r;
    };
    QTest::newRow("empty text, invalid tag") << row(QString(), QVariant());
    QTest::newRow("empty text, empty string tag") << row(QStringLiteral(""), QVariant(QStringLiteral("")));
    QTest::newRow("null string tag") << row(QStringLiteral("a"), QVariant(QString()));
    QTest::newRow("int tag") << row(QStringLiteral("a"), QVariant(0), QVariant(-1));
    QTest::newRow("long long tag") << row(QStringLiteral("a"), QVariant(qlonglong(1) << 40));
    QTest::newRow("date tag") << row(QStringLiteral("a"), QVariant(QDate(2000, 2, 29)), QVariant(QDate()));
    QTest::newRow("tag of another type") << row(QStringLiteral("a"), QVariant(2.5), QVariant(QStringList{"x", "y"}));
    QTest::newRow("local moment, kept as it is")
        << row(QStringLiteral("a"), QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::LocalTime)));
    QTest::newRow("tag equal to the text")
        << row(QStringLiteral("то же"), QVariant(QStringLiteral("то же")), QVariant(QStringLiteral("x")));
    QTest::newRow("beyond the basic plane")
        << row(QStringLiteral("\U0001F600 и \U00010348"), QVariant(QStringLiteral("\U0001F600")), QVariant(),
               QStringLiteral("a\U0001F600"));
    QTest::newRow("text of 40000 characters") << row(QString(40000, QChar(u'ы')), QVariant(QStringLiteral("PVT7")),
                                                     QVariant(QString(70000, QChar(u'q'))), QString(70000, u'q'));
    QTest::newRow("text of two megabytes")
        << row(QStringLiteral("a"), QVariant(), QVariant(), QString(1 << 20, QChar(u'\u00e9')));
}

void TestRowListModel::rowsComeBackAsTheyWerePut()
{
    QFETCH(ListRow, row);
    RowListModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto check = [&](int position) {
        const ListRow back = model.item(position);
        QCOMPARE(back.key, row.key);
        QCOMPARE(back.id, row.id);
        QCOMPARE(back.text, row.text);
        QCOMPARE(back.icon, row.icon);
        QCOMPARE(back.bold, row.bold);
        QCOMPARE(back.tag, row.tag);
        QCOMPARE(back.tag.typeId(), row.tag.typeId());
        QCOMPARE(back.tag.isNull(), row.tag.isNull());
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
            QCOMPARE(model.textView(position, int(i) + 1).toString(), row.cells.at(i).text);
            QCOMPARE(model.subItemTag(position, int(i) + 1), row.cells.at(i).tag);
        }
        QCOMPARE(model.itemText(position), row.text);
        QCOMPARE(model.textView(position, 0).toString(), row.text);
        QVERIFY(model.textView(position, 3).isEmpty()); // no such sub-item
        QCOMPARE(model.itemTag(position), row.tag);
        QCOMPARE(model.itemId(position), row.id);
        QCOMPARE(model.data(model.index(position - 1, 0), RowListModel::TagRole), row.tag);
        QCOMPARE(model.data(model.index(position - 1, 1), Qt::FontRole).value<QFont>().bold(), true);
    };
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
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    check(1);
    QCOMPARE(model.item(2).tag.toString(), QStringLiteral("PVT10"));
    // Into a list that grows: the row appended after the old ones.
    model.refill(rowsWithItAt(4) + makeRows(2));
    check(4);
    QCOMPARE(model.count(), 6);
}

void TestRowListModel::rowsWrittenPartByPartEqualPackedRows()
{
    // A walk packs its rows part by part; the row it makes must be the one
    // the same ListRow gives, or a refill would see changes where there are none.
    RowListModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<ListRow> rows = makeRows(4);
    const auto writeAll = [&](const QList<QByteArray>& cellTexts) {
        model.beginRefill();
        for (int i = 0; i < rows.size(); ++i) {
            const ListRow& r = rows.at(i);
            RowArena& row = model.rowWriter();
            row.startRow(r.cells.size());
            row.putValue(r.value);
            row.putEntry(r.bold, r.key, r.text);
            row.putTag(r.tag);
            row.putEntryUtf8(r.cells.at(0).bold, r.cells.at(0).key, cellTexts.at(i));
            row.putTagText(u"FLD0");
            row.putEntry(r.cells.at(1).bold, r.cells.at(1).key, r.cells.at(1).text);
            row.putTag(r.cells.at(1).tag);
            model.putWritten(r.id, r.icon, r.bold);
        }
        model.endRefill();
    };
    model.refill(rows);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    writeAll({"1\r\n2", "1\r\n2", "1\r\n2", "1\r\n2"});
    QCOMPARE(changed.size(), 0);
    writeAll({"1\r\n2", "\xD0\x96\xF0\x9F\x98\x80", "1\r\n2", "1\r\n2"});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(model.subItemText(2, 1), QStringLiteral("Ж\U0001F600"));
    QCOMPARE(model.subItemTag(2, 1), QVariant(QStringLiteral("FLD0")));
    // A text of the engine's, long enough for the longer form of its length.
    const QByteArray longText = QByteArray(40000, 'z');
    writeAll({longText, longText, longText, longText});
    QCOMPARE(model.subItemText(4, 1), QString::fromLatin1(longText));
    QList<ListRow> same = rows;
    for (ListRow& r : same) {
        r.cells[0].text = QString::fromLatin1(longText);
    }
    changed.clear();
    model.refill(same);
    QCOMPARE(changed.size(), 0);

    // A tag that is the entry's own text, as a task's whole text beside its
    // line: a string of the text, null or empty as asked when there is none.
    for (const QByteArray& text : {QByteArray("весь текст"), QByteArray(), QByteArray("")}) {
        model.beginRefill();
        RowArena& row = model.rowWriter();
        row.startRow(1);
        row.putValue({});
        row.putEntry(false, u"ID1", u"a");
        row.putTagInt(1);
        row.putEntryUtf8(false, {}, text);
        row.putTagEntryText(text.isNull());
        model.putWritten(1, 0, false);
        model.endRefill();
        const QVariant tag = model.subItemTag(1, 1);
        QCOMPARE(tag.typeId(), QMetaType::QString);
        QCOMPARE(tag.toString(), QString::fromUtf8(text));
        QCOMPARE(tag.toString().isNull(), text.isNull());
        QCOMPARE(model.item(1).cells.first().tag, tag);
        QCOMPARE(model.itemTag(1), QVariant(1));
    }
}

void TestRowListModel::linesFromUtf8EqualPackedLinesAndWholeTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("one pair") << QByteArray("a\r\nb") << "a b";
    QTest::newRow("a lone CR stays") << QByteArray("a\rb\n") << "a\rb\n";
    QTest::newRow("only a pair") << QByteArray("\r\n") << " ";
    QTest::newRow("pairs in a row") << QByteArray("x\r\n\r\ny\r") << "x  y\r";
    QTest::newRow("CR CR LF") << QByteArray("x\r\r\ny") << "x\r y";
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("Cyrillic and beyond the basic plane")
        << QByteArray("\xD0\x96\r\n\xF0\x9F\x98\x80") << QStringLiteral("Ж \U0001F600");
    QTest::newRow("invalid bytes") << QByteArray("\xFF\r\n\xC0") << QStringLiteral("\uFFFD \uFFFD");
    QTest::newRow("long enough for the longer length")
        << (QByteArray(40000, 'z') + "\r\n" + QByteArray(10, 'y')) << (QString(40000, u'z') + u' ' + QString(10, u'y'));
    QTest::newRow("long enough to be kept aside") << (QByteArray(3000, 'z') + "\r\n" + QByteArray(3000, 'y'))
                                                  << (QString(3000, u'z') + u' ' + QString(3000, u'y'));
}

void TestRowListModel::linesFromUtf8EqualPackedLinesAndWholeTexts()
{
    // A task's line and whole text written straight from its bytes must give
    // the row that the two strings give, or every refill would see changes.
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    const QString whole = QString::fromUtf8(text);
    RowListModel model(columns());
    const auto write = [&] {
        model.beginRefill();
        for (int i = 0; i < 3; ++i) {
            RowArena& row = model.rowWriter();
            row.startRow(1);
            row.putValue(i);
            row.putEntry(false, u"ID1", u"a");
            row.putTagInt(1);
            row.putEntryUtf8Line(i == 1, u"PROBLEM1", text);
            model.putWritten(i + 1, 1, false);
        }
        model.endRefill();
    };
    write();
    for (int position = 1; position <= 3; ++position) {
        QCOMPARE(model.subItemText(position, 1), line);
        QCOMPARE(model.subItemTag(position, 1), QVariant(whole));
        QCOMPARE(model.item(position).cells.first().tag, QVariant(whole));
        QCOMPARE(model.itemTag(position), QVariant(1));
    }
    QList<ListRow> rows;
    for (int i = 0; i < 3; ++i) {
        ListRow r;
        r.key = QStringLiteral("ID1");
        r.id = i + 1;
        r.text = QStringLiteral("a");
        r.icon = 1;
        r.tag = 1;
        r.value = i;
        r.cells = {ListCell{QStringLiteral("PROBLEM1"), line, QVariant(whole), i == 1}};
        rows << r;
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refill(rows);
    QCOMPARE(changed.size(), 0);
    write();
    QCOMPARE(changed.size(), 0);
    rows[2].cells[0].tag = QString(whole + u'!');
    model.refill(rows);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
}

void TestRowListModel::keysMadeWhenReadAreTheTextsOfIdAndPosition_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("key");
    QTest::newRow("an ID") << qint64(7) << "ID7";
    QTest::newRow("no ID") << qint64(0) << "ID0";
    QTest::newRow("negative") << qint64(-12) << "ID-12";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "ID9223372036854775807";
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "ID-9223372036854775808";
}

void TestRowListModel::keysMadeWhenReadAreTheTextsOfIdAndPosition()
{
    // A walk leaves the keys of its rows to be made from the row's ID and
    // position; every reader must get the texts a row of strings had.
    QFETCH(qint64, id);
    QFETCH(QString, key);
    RowListModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto write = [&](int count, qint64 changedAt) {
        model.beginRefill();
        for (int i = 1; i <= count; ++i) {
            RowArena& row = model.rowWriter();
            row.startRow(2);
            row.putValue(i);
            row.putEntry(i % 2 == 0, RowArena::Key::rowId(QLatin1String("ID")), u"момент");
            row.putTagInt(1);
            row.putEntryUtf8(i % 2 == 0, RowArena::Key::position(QLatin1String("PROBLEM")), "текст");
            row.putTagEntryText(false);
            row.putEntry(false, u"OWN", QString(5000, u'x')); // kept aside
            row.putTagText(u"t");
            model.putWritten(i == changedAt ? id ^ 1 : id, 1, i % 2 == 0); // another ID, also at the extremes
        }
        model.endRefill();
    };
    const auto check = [&](int count) {
        QCOMPARE(model.count(), count);
        for (int p = 1; p <= count; ++p) {
            QCOMPARE(model.itemKey(p), key);
            QCOMPARE(model.subItemKey(p, 1), QStringLiteral("PROBLEM%1").arg(p));
            QCOMPARE(model.subItemKey(p, 2), QStringLiteral("OWN"));
            QCOMPARE(model.data(model.index(p - 1, 1), RowListModel::KeyRole),
                     QVariant(QStringLiteral("PROBLEM%1").arg(p)));
            const ListRow row = model.item(p);
            QCOMPARE(row.key, key);
            QCOMPARE(row.id, id);
            QCOMPARE(row.text, QStringLiteral("момент"));
            QCOMPARE(row.cells.size(), 2);
            QCOMPARE(row.cells.at(0).key, QStringLiteral("PROBLEM%1").arg(p));
            QCOMPARE(row.cells.at(0).text, QStringLiteral("текст"));
            QCOMPARE(row.cells.at(0).tag, QVariant(QStringLiteral("текст")));
            QCOMPARE(row.cells.at(1).key, QStringLiteral("OWN"));
            QCOMPARE(row.cells.at(1).text.size(), 5000);
            QCOMPARE(row.cells.at(1).tag, QVariant(QStringLiteral("t")));
        }
    };
    write(3, 0);
    check(3);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    write(5, 0); // in place and appended
    check(5);
    QCOMPARE(changed.size(), 0);
    write(5, 4); // one row shows another task: its key changes with its ID
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 3);
    write(2, 0); // trimmed
    check(2);
    QCOMPARE(model.arena().longTextCount(), 2);
}

void TestRowListModel::refillsReuseTheStoreOfTheOldRows()
{
    // Each refill writes every row anew: the chunks the old rows leave are
    // taken for the new ones, so refilling never makes the store grow.
    RowListModel model(columns());
    model.refill(makeRows(20000));
    const int chunks = model.arena().chunkCount();
    const qsizetype units = model.arena().reservedUnits();
    QVERIFY(chunks > 10);
    for (int round = 0; round < 5; ++round) {
        QList<ListRow> rows = makeRows(20000, round % 2 ? "FLD" : "PVT");
        model.refill(rows);
        QVERIFY2(model.arena().chunkCount() <= chunks + 2, qPrintable(QString::number(model.arena().chunkCount())));
        QVERIFY(model.arena().reservedUnits() <= units + 2 * 32 * 1024);
    }
    // Fewer rows give the room of the rest back, keeping a few chunks for the next rows.
    model.refill(makeRows(10));
    QVERIFY(model.arena().chunkCount() <= 10);
    QCOMPARE(model.item(10).key, QStringLiteral("ID10"));
    model.refill({});
    QVERIFY(model.arena().chunkCount() <= 10);
    // A long text is kept as the string it came as, shared with the rows
    // made of it, and let go with its row.
    ListRow huge = makeRows(1).first();
    huge.text = QString(1 << 20, QChar(u'x'));
    huge.cells[1].tag = huge.cells[0].text = QString(5000, QChar(u'я')); // a long tag that is its text
    model.refill({huge});
    QCOMPARE(model.arena().longTextCount(), 2);
    QVERIFY(model.arena().reservedUnits() < 1 << 19);
    const ListRow back = model.item(1);
    QCOMPARE(back.text.constData(), huge.text.constData()); // not a copy
    QCOMPARE(back.cells.at(0).text, huge.cells.at(0).text);
    QCOMPARE(model.subItemTag(1, 2), QVariant(huge.cells.at(1).tag));
    QCOMPARE(model.textView(1, 0).size(), 1 << 20);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refill({back}); // the same row from its own strings: no change
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.arena().longTextCount(), 2);
    model.refill(makeRows(1));
    QCOMPARE(model.arena().longTextCount(), 0);
    QCOMPARE(changed.size(), 1);
    // A row of several texts of a few thousand characters: a chunk of its own, given back with it.
    ListRow wide = makeRows(1).first();
    for (QString* text : {&wide.text, &wide.cells[0].text, &wide.cells[1].text}) {
        *text = QString(4000, QChar(u'w'));
    }
    model.refill({wide});
    const qsizetype withWide = model.arena().reservedUnits();
    QVERIFY(withWide >= 12000);
    QCOMPARE(model.item(1).cells.at(1).text, wide.cells.at(1).text);
    model.refill(makeRows(1));
    QVERIFY(model.arena().reservedUnits() <= withWide - 12000);
}

void TestRowListModel::oldRowsStayReadableUntilRewritten()
{
    // While a refill runs, a row not yet reached is still the old one, whole,
    // even once the chunks of the rows before it went to new rows.
    RowListModel model(columns());
    model.refill(makeRows(5000));
    model.beginRefill();
    QList<ListRow> rows = makeRows(5000, "FLD");
    for (int i = 0; i < 4000; ++i) {
        rows[i].text += QString(30, QChar(u'д')); // longer rows, so that the new ones need more room
        model.putRow(rows[i]);
    }
    for (int position : {4001, 4500, 5000}) {
        const ListRow old = model.item(position);
        QCOMPARE(old.text, QStringLiteral("Строка %1").arg(position));
        QCOMPARE(old.tag.toString(), QStringLiteral("PVT%1").arg(position * 10));
        QCOMPARE(old.cells.at(0).text, QStringLiteral("1\r\n2"));
    }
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
    RowListModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refill(makeRows(10));
    model.refill(makeRows(2));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const QList<ListRow> rows = makeRows(6, "FLD");
    model.beginRefill();
    for (const ListRow& row : rows) {
        model.putRow(row);
    }
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(!model.ListItemExists(3));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.item(3));
    QVERIFY(!model.index(2, 0).isValid());
    QCOMPARE(model.item(2).tag, rows.at(1).tag);
    model.endRefill();
    QCOMPARE(inserted.size(), 1);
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
    QCOMPARE(model.item(6).tag, rows.at(5).tag);
}

namespace {

constexpr int kMadeRows = 20;

// A moment's text for the test: its seconds since the epoch and a mark.
qsizetype secondsText(char16_t* out, qint64 msecs)
{
    return PutKeyText(out, QLatin1String("s"), msecs / 1000);
}

} // namespace

void TestRowListModel::momentTextsAreMadeFromTheValueWhenRead()
{
    // A row may keep its moment as a number and have its text made only when
    // read: every reader gets the text, a refill compares the numbers.
    RowListModel model(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto write = [&](int count, int changedAt) {
        model.beginRefill();
        for (int i = 1; i <= count; ++i) {
            RowArena& row = model.rowWriter();
            row.startRow(1);
            row.putUtcMoment(qint64(i == changedAt ? -i : i) * 1000);
            row.putEntryMomentText(false, RowArena::Key::rowId(QLatin1String("ID")), secondsText);
            row.putTagText(u"s1"); // not taken for the text it may look like
            row.putEntry(false, {}, u"p");
            row.putTagInt(i);
            model.putWritten(i, 1, false);
        }
        model.endRefill();
    };
    write(kMadeRows, 0);
    QList<QStringView> views;
    for (int p = 1; p <= kMadeRows; ++p) {
        const QString text = QStringLiteral("s%1").arg(p);
        QCOMPARE(model.item(p).text, text);
        QCOMPARE(model.itemText(p), text);
        QCOMPARE(model.data(model.index(p - 1, 0)).toString(), text);
        QCOMPARE(model.item(p).value, QVariant(QDateTime::fromMSecsSinceEpoch(p * 1000, Qt::UTC)));
        QCOMPARE(model.itemTag(p), QVariant(QStringLiteral("s1")));
        QCOMPARE(model.subItemText(p, 1), QStringLiteral("p"));
    }
    // The last few made stay readable together.
    for (int p = 1; p <= kMadeRows; ++p) {
        views << model.textView(p, 0);
    }
    for (int k = kMadeRows - RowArena::kMadeTexts; k < kMadeRows; ++k) {
        QCOMPARE(views.at(k).toString(), QStringLiteral("s%1").arg(k + 1));
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    write(kMadeRows, 0);
    QCOMPARE(changed.size(), 0);
    write(kMadeRows, 3);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
    QCOMPARE(model.itemText(3), QStringLiteral("s-3"));
    // A row made again from its ListRow shows the same and reads the same.
    const ListRow again = model.item(3);
    model.setItem(4, again);
    QCOMPARE(model.itemText(4), QStringLiteral("s-3"));
    QCOMPARE(model.item(4).value, again.value);
}

void TestRowListModel::keptTextsReadAsTheTextsTheyCameFrom_data()
{
    linesFromUtf8EqualPackedLinesAndWholeTexts_data();
    QTest::newRow("null") << QByteArray() << "";
}

void TestRowListModel::keptTextsReadAsTheTextsTheyCameFrom()
{
    // A task's text kept as its bytes is decoded when read: every reader gets
    // what the row of its line and whole text as strings gives.
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    const QString whole = QString::fromUtf8(text);
    RowListModel kept(columns());
    QAbstractItemModelTester tester(&kept, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto write = [&](int changedAt) {
        kept.beginRefill();
        for (int i = 1; i <= 3; ++i) {
            RowArena& row = kept.rowWriter();
            row.startRow(1);
            row.putValue(i);
            row.putEntry(false, u"ID1", u"a");
            row.putTagInt(1);
            row.putEntryUtf8LineKept(i == 2, RowArena::Key::position(QLatin1String("PROBLEM")),
                                     i == changedAt ? QByteArray(text + "!") : text);
            kept.putWritten(i, 1, false);
        }
        kept.endRefill();
    };
    write(0);
    RowListModel strings(columns());
    QList<ListRow> rows;
    for (int i = 1; i <= 3; ++i) {
        ListRow r;
        r.key = QStringLiteral("ID1");
        r.id = i;
        r.text = QStringLiteral("a");
        r.icon = 1;
        r.tag = 1;
        r.value = i;
        r.cells = {ListCell{QStringLiteral("PROBLEM%1").arg(i), line, QVariant(whole), i == 2}};
        rows << r;
    }
    strings.refill(rows);
    for (int p = 1; p <= 3; ++p) {
        QCOMPARE(kept.subItemText(p, 1), line);
        const QVariant tag = kept.subItemTag(p, 1);
        QCOMPARE(tag.typeId(), QMetaType::QString);
        QCOMPARE(tag.toString(), whole);
        QCOMPARE(tag.toString().isNull(), text.isNull());
        QCOMPARE(kept.textView(p, 1).toString(), line);
        const ListRow back = kept.item(p);
        QCOMPARE(back.cells.size(), 1);
        QCOMPARE(back.cells.first().text, line);
        QCOMPARE(back.cells.first().tag, tag);
        QCOMPARE(back.cells.first().tag.toString().isNull(), text.isNull());
        QCOMPARE(back.cells.first().key, QStringLiteral("PROBLEM%1").arg(p));
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::FontRole), int(RowListModel::TagRole)}) {
            QCOMPARE(kept.data(kept.index(p - 1, 1), role), strings.data(strings.index(p - 1, 1), role));
        }
    }
    // The same bytes again are no change; other bytes change their row alone.
    QSignalSpy changed(&kept, &QAbstractItemModel::dataChanged);
    write(0);
    QCOMPARE(changed.size(), 0);
    write(3);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
    QCOMPARE(kept.subItemTag(3, 1), QVariant(whole + u'!'));
}

void TestRowListModel::knownKeysAreTheKeysOfTheirPrefix()
{
    // A key looked up once for a walk writes what the key looked up at each
    // row writes; one another arena looked up is looked up again here.
    RowListModel model(columns());
    RowArena other; // where PROBLEM comes first, where this model keeps ID
    const RowArena::Key foreign = other.known(RowArena::Key::position(QLatin1String("PROBLEM")));
    const RowArena::Key id = model.rowWriter().known(RowArena::Key::rowId(QLatin1String("ID")));
    const RowArena::Key problem = model.rowWriter().known(RowArena::Key::position(QLatin1String("PROBLEM")));
    const auto write = [&](bool known) {
        model.beginRefill();
        for (int i = 1; i <= 4; ++i) {
            RowArena& row = model.rowWriter();
            row.startRow(2);
            row.putValue({});
            row.putEntry(false, known ? id : RowArena::Key::rowId(QLatin1String("ID")), u"a");
            row.putTagInt(1);
            row.putEntry(false, known ? problem : RowArena::Key::position(QLatin1String("PROBLEM")), u"b");
            row.putTagText(u"b");
            row.putEntry(false, known ? foreign : RowArena::Key::position(QLatin1String("PROBLEM")), u"c");
            row.putTagText(u"c");
            model.putWritten(10 * i, 1, false);
        }
        model.endRefill();
    };
    write(false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    write(true);
    QCOMPARE(changed.size(), 0);
    for (int p = 1; p <= 4; ++p) {
        QCOMPARE(model.itemKey(p), QStringLiteral("ID%1").arg(10 * p));
        QCOMPARE(model.subItemKey(p, 1), QStringLiteral("PROBLEM%1").arg(p));
        QCOMPARE(model.subItemKey(p, 2), QStringLiteral("PROBLEM%1").arg(p));
    }
}

void TestRowListModel::rowsWrittenAcrossChunksReadBackWhole()
{
    // Rows are written straight into the store's chunks: one that outgrows
    // the room left in a chunk moves on whole, a long one into a chunk of its
    // own that grows with it, and one left unfinished takes nothing.
    RowListModel model(columns());
    QList<ListRow> expected;
    const auto text = [](int i) { return QString(100 + (i * 397) % 3900, QChar(u'а' + i % 32)); };
    const auto writeAll = [&](int count, bool abandon) {
        expected.clear();
        model.beginRefill();
        for (int i = 1; i <= count; ++i) {
            RowArena& row = model.rowWriter();
            if (abandon && i % 5 == 0) {
                // Started, a long part of it written, and left for the next row.
                row.startRow(2);
                row.putValue(i);
                for (int k = 0; k < 3; ++k) {
                    row.putEntry(false, u"X", QString(4000, QChar(u'x')));
                    row.putTagText(u"x");
                }
            }
            ListRow r;
            r.id = i;
            r.key = QStringLiteral("ID%1").arg(i);
            r.text = text(i);
            r.icon = 1;
            r.tag = i;
            r.value = i;
            // Every seventh row long: four texts of 4,000 characters.
            const int cells = i % 7 == 0 ? 3 : 1;
            for (int k = 0; k < cells; ++k) {
                r.cells.append(ListCell{QStringLiteral("C%1").arg(k),
                                        i % 7 == 0 ? QString(4000, QChar(u'я')) : text(i + k),
                                        QVariant(QStringLiteral("t%1").arg(k)), k == 0});
            }
            if (i % 7 == 0) {
                r.text = QString(4000, QChar(u'ю'));
            }
            row.startRow(r.cells.size());
            row.putValue(r.value);
            row.putEntry(r.bold, r.key, r.text);
            row.putTag(r.tag);
            for (const ListCell& cell : r.cells) {
                row.putEntry(cell.bold, cell.key, cell.text);
                row.putTag(cell.tag);
            }
            model.putWritten(r.id, r.icon, r.bold);
            expected << r;
        }
        model.endRefill();
    };
    const auto check = [&] {
        QCOMPARE(model.count(), expected.size());
        for (int p = 1; p <= expected.size(); ++p) {
            const ListRow back = model.item(p);
            const ListRow& want = expected.at(p - 1);
            QCOMPARE(back.text, want.text);
            QCOMPARE(back.key, want.key);
            QCOMPARE(back.value, want.value);
            QCOMPARE(back.tag, want.tag);
            QCOMPARE(back.cells.size(), want.cells.size());
            for (int k = 0; k < want.cells.size(); ++k) {
                QCOMPARE(back.cells.at(k).text, want.cells.at(k).text);
                QCOMPARE(back.cells.at(k).tag, want.cells.at(k).tag);
                QCOMPARE(back.cells.at(k).bold, want.cells.at(k).bold);
            }
        }
    };
    writeAll(300, false);
    check();
    const qsizetype reserved = model.arena().reservedUnits();
    for (int round = 0; round < 3; ++round) {
        writeAll(300, true);
        check();
        QVERIFY2(model.arena().reservedUnits() <= reserved + 4 * 32 * 1024,
                 qPrintable(QString::number(model.arena().reservedUnits())));
    }
    // Packed whole after a row left unfinished: the unfinished one is gone.
    model.beginRefill();
    model.rowWriter().startRow(0);
    model.rowWriter().putEntry(false, u"X", QString(4000, QChar(u'x')));
    model.rowWriter().putTagText(u"x");
    model.rowWriter().putEntry(false, u"X", QString(4000, QChar(u'x')));
    model.rowWriter().putTagText(u"x");
    model.rowWriter().putEntry(false, u"X", QString(4000, QChar(u'x')));
    model.putRow(expected.first());
    model.endRefill();
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.item(1).text, expected.first().text);
    QVERIFY(model.arena().chunkCount() <= 10);
    QVERIFY(model.arena().reservedUnits() <= 10 * 32 * 1024);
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
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    QWidget window;
    window.resize(400, 340);
    RowListView view(columns(), &window);
    view.setGeometry(0, 0, 400, 300);
    QLabel status(QStringLiteral("Обновляю информацию..."), &window);
    status.setGeometry(0, 310, 400, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Whatever the window still had to paint is painted along with the status
    // line, twice over, when that asks for a paint after it.
    const auto paintsSettled = [&status] {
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
    QVERIFY(view.viewport()->updatesEnabled());
    QVERIFY(paintsSettled());
    PaintCount count;
    view.viewport()->installEventFilter(&count);
    QList<ListRow> rows = makeRows(after);
    for (ListRow& row : rows) {
        row.text += QStringLiteral(" снова");
    }
    if (rowByRow) {
        view.beginRefill();
        for (const ListRow& row : rows) {
            view.rows()->putRow(row);
        }
        view.endRefill();
    } else {
        view.refill(rows);
    }
    status.clear();
    status.repaint(); // paints what else waits in the window, the list too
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
    RowListModel model(columns());
    model.refill(makeRows(3));
    QVERIFY(model.index(0, 0).isValid());
    QVERIFY(model.index(2, 2).isValid());
    QCOMPARE(model.index(2, 1).row(), 2);
    QCOMPARE(model.index(2, 1).column(), 1);
    for (const auto& [row, column] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 3}}) {
        QVERIFY2(!model.index(row, column).isValid(), qPrintable(QStringLiteral("%1 %2").arg(row).arg(column)));
    }
    QVERIFY(!model.index(0, 0, model.index(0, 0)).isValid());
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    QCOMPARE(model.flags(model.index(1, 1)), plain);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    model.setDragEnabled(true);
    QCOMPARE(model.flags(model.index(1, 1)), plain | Qt::ItemIsDragEnabled);
    RowListModel other(columns());
    other.refill(makeRows(3));
    QCOMPARE(model.flags(other.index(1, 1)), Qt::NoItemFlags);
}

QTEST_MAIN(TestRowListModel)
#include "TestRowListModel.moc"
