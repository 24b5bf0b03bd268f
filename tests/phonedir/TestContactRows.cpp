// What the list and the tree make of database rows: the filter, the detail
// line, the IDs of keys, and where each group goes in the tree.
#include "ContactRows.h"
#include "GroupTree.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a row as the filter and the detail line see it: a name and six sub-items. The id, icon
// and tag keep their defaults, so the helper does not suit tests that look at those.
ListRow contact(const QString& name, const QStringList& texts)
{
    ListRow row;
    row.text = name;
    // Missing texts are filled up with empty ones, so the row has six cells even for an empty
    // list, and texts beyond the sixth are ignored.
    for (int i = 0; i < 6; ++i) {
        row.cells.append(ListCell{QString(), i < texts.size() ? texts.at(i) : QString(), {}, false});
    }
    return row;
}

// "id:parent" per group in the order placed, each with the parent it is shown under.
QStringList placement(const QList<PlacedGroup>& placed)
{
    QStringList result;
    for (const PlacedGroup& p : placed) {
        result << QStringLiteral("%1:%2").arg(p.group.id).arg(p.shownUnder);
    }
    return result;
}

} // namespace

// The expected values are written out in the tables, except in
// packedStraightIsTheRowOfTheFields(), which holds two ways of building a row against each other.
class TestContactRows : public QObject
{
    Q_OBJECT
private slots:
    void filterRule_data();
    void filterRule();
    void detailLineTurnsLineBreaksIntoSpaces();
    void packedStraightIsTheRowOfTheFields_data();
    void packedStraightIsTheRowOfTheFields();
    void idOfKey_data();
    void idOfKey();
    void groupsArePlacedWhateverTheOrder_data();
    void groupsArePlacedWhateverTheOrder();
    void longChainOfGroups();
};

// A row passes when its name or one of its sub-items contains the filter, whatever the case of
// either. An empty filter passes a row even if it has no text at all.
void TestContactRows::filterRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("texts"); // sub-items 1..6
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("passes");
    QTest::newRow("empty filter, empty row") << "" << QStringList{} << "" << true;
    QTest::newRow("empty filter, named row") << "Анна" << QStringList{} << "" << true;
    QTest::newRow("Cyrillic capitals in the row") << "ПЕТРОВ Иван" << QStringList{} << "петров" << true;
    QTest::newRow("Cyrillic capitals in the filter") << "петров иван" << QStringList{} << "ИВАН" << true;
    // Folding case does not make different letters equal: Ё matches ё, but, as the next row shows,
    // е does not find it.
    QTest::newRow("Ё folds to ё, not to е") << "Фёдоров" << QStringList{} << "ФЁД" << true;
    QTest::newRow("е does not find ё") << "Фёдоров" << QStringList{} << "федор" << false;
    QTest::newRow("Latin case") << "" << QStringList{"", "", "", "Mail@Example.ORG"} << "example.org" << true;
    QTest::newRow("in the comment") << "А" << QStringList{"", "", "", "", "Любит ЧАЙ"} << "чай" << true;
    QTest::newRow("month of the birthday") << "А" << QStringList{"", "", "", "", "", "5 март"} << "МАРТ" << true;
    QTest::newRow("no text holds it") << "Анна" << QStringList{"123", "Москва"} << "Киев" << false;
    // The name has one blank after Анна and the filter has two, so the filter is neither trimmed
    // nor are its blanks merged.
    QTest::newRow("spaces count") << "Анна Ивановна" << QStringList{} << "анна  " << false;
    // The filter sees the text with its raw line break, not the version with spaces that
    // DetailLine() makes.
    QTest::newRow("across a line break") << "" << QStringList{"12\n34"} << "12\n3" << true;
}

void TestContactRows::filterRule()
{
    QFETCH(QString, name);
    QFETCH(QStringList, texts);
    QFETCH(QString, filter);
    QFETCH(bool, passes);
    QCOMPARE(RowPassesFilter(contact(name, texts), filter), passes);
}

void TestContactRows::detailLineTurnsLineBreaksIntoSpaces()
{
    const ListRow row = contact("Иванов", {"111\r\n222", "ул. Мира\n5", "", "a@b.ru", "раз\rдва", "5 март"});
    // The seven parts are joined by single spaces, and an empty one is not left out: the empty
    // third sub-item gives the two spaces after "Мира 5". A CRLF becomes one space, not two. For
    // the group below, six empty cells leave six spaces after the name.
    QCOMPARE(DetailLine(row), QStringLiteral("Иванов 111 222 ул. Мира 5  a@b.ru раз два 5 март"));
    const ListRow group = contact("Друзья", {});
    QCOMPARE(DetailLine(group), QStringLiteral("Друзья      "));
}

void TestContactRows::packedStraightIsTheRowOfTheFields_data()
{
    QTest::addColumn<QByteArrayList>("texts"); // FULLNAME to KOMMENTARY as stored; a null entry is Null
    QTest::addColumn<QDate>("birthday");       // none when invalid
    QTest::newRow("all texts, a birthday")
        << QByteArrayList{"Иванов Иван", "+7 495 111", "ул. Мира\n5", "МГУ", "a@b.ru", "раз\r\nдва"}
        << QDate(2000, 3, 5);
    QTest::newRow("Null and empty, no birthday")
        << QByteArrayList{"", QByteArray(), "", QByteArray(), "x", ""} << QDate();
    // 0xFF cannot occur in UTF-8, and 0xD0 lacks its second byte, so both ways have to replace
    // broken input alike. The text of 40000 bytes checks that length makes no difference.
    QTest::newRow("beyond the basic plane and broken bytes")
        << QByteArrayList{"\xF0\x9F\x98\x80 Смайл", "\xFF\xD0", "a", "b", "c", QByteArray(40000, 'k')}
        << QDate(2000, 2, 29);
}

void TestContactRows::packedStraightIsTheRowOfTheFields()
{
    // The list's quick way from the walk's bytes and the way through the
    // contact's strings make the same row: a refill by one over rows of the
    // other changes nothing, and every part reads back the same.
    QFETCH(QByteArrayList, texts);
    QFETCH(QDate, birthday);
    ContactRecord record;
    record.id = 12;
    record.idParent = 3;
    // The strings are decoded from the same bytes that go into stored, so a difference between the
    // two rows can come just from the way they are built. A null QByteArray gives a null QString,
    // which keeps Null apart from empty text.
    record.fields = {QString::fromUtf8(texts[0]),
                     QString::fromUtf8(texts[1]),
                     QString::fromUtf8(texts[2]),
                     QString::fromUtf8(texts[3]),
                     QString::fromUtf8(texts[4]),
                     QString::fromUtf8(texts[5]),
                     birthday.isValid() ? std::optional<QDate>(birthday) : std::nullopt};
    record.stored = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
    BirthdayCaptions captions;
    RowListModel model(ContactListColumns());
    model.refill({ContactRow(1, record, captions)});
    const ListRow expected = model.item(1);
    // Created after the first refill, so that it counts just the changes made by the second.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.beginRefill();
    PutContactRow(model, record, captions);
    model.endRefill();
    // The model reports a row as changed when its content differs, so silence here means that it
    // took the two rows for equal. The comparisons below then check the parts one by one.
    QCOMPARE(changed.size(), 0);
    const ListRow got = model.item(1);
    QCOMPARE(got.id, qint64(12));
    QCOMPARE(got.icon, int(kImageContact));
    QCOMPARE(got.text, expected.text);
    QCOMPARE(got.tag, QVariant(QStringLiteral("PVT12")));
    QCOMPARE(got.cells.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(got.cells.at(i).text, expected.cells.at(i).text);
        QCOMPARE(got.cells.at(i).tag, expected.cells.at(i).tag);
        // The types are compared as well because QVariant can find values of different numeric
        // types equal.
        QCOMPARE(got.cells.at(i).tag.typeId(), expected.cells.at(i).tag.typeId());
    }
    // The first cell carries the key of the parent group, FLD and the idParent of 3, while the
    // row's own tag is the contact's key, PVT12.
    QCOMPARE(got.cells.at(0).tag, QVariant(QStringLiteral("FLD3")));
    QCOMPARE(ContactFieldsOfRow(got).birthday.has_value(), birthday.isValid());
    QCOMPARE(model.subItemKey(1, 6), QStringLiteral("BIRTHDAY1"));
    // And the other way round.
    model.refill({ContactRow(1, record, captions)});
    // The spy has been counting since before the first comparison, so zero covers both directions.
    QCOMPARE(changed.size(), 0);
}

void TestContactRows::idOfKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("id"); // -1: none
    QTest::newRow("root") << "FLD0" << qint64(0);
    QTest::newRow("group") << "FLD17" << qint64(17);
    QTest::newRow("contact") << "PVT123456" << qint64(123456);
    // The number does not fit 32 bits, so the ID has to be read as qint64 throughout.
    QTest::newRow("beyond 32 bits") << "FLD6000000001" << qint64(6000000001);
    QTest::newRow("too short") << "FLD" << qint64(-1);
    QTest::newRow("not a number") << "FLDx" << qint64(-1);
    // A number too large for qint64 must give no ID rather than a wrapped or clipped one.
    QTest::newRow("beyond 64 bits") << "FLD99999999999999999999" << qint64(-1);
}

void TestContactRows::idOfKey()
{
    QFETCH(QString, key);
    QFETCH(qint64, id);
    const auto got = IdOfKey(key);
    // A negative id in the table stands for no result, so real IDs in these rows have to be zero
    // or more.
    QCOMPARE(got.has_value(), id >= 0);
    if (got) {
        QCOMPARE(*got, id);
    }
}

// A record is id, parent, name, and the input comes sorted by name. A group must be placed after
// the one it is shown under, because a tree node can be added just below a node that exists.
void TestContactRows::groupsArePlacedWhateverTheOrder_data()
{
    QTest::addColumn<QList<GroupRecord>>("inNameOrder");
    QTest::addColumn<QStringList>("placed");
    using G = GroupRecord;
    QTest::newRow("none") << QList<G>{} << QStringList{};
    // Group 2 comes first by name but has to wait for its parent 3. Once 3 is placed, 2 follows at
    // once, before the next top-level group 1.
    QTest::newRow("child named before its parent")
        << QList<G>{{2, 3, "Алла"}, {3, 0, "Борис"}, {1, 0, "Вера"}} << QStringList{"3:0", "2:3", "1:0"};
    QTest::newRow("grandchild first") << QList<G>{{3, 2, "А"}, {2, 1, "Б"}, {1, 0, "В"}}
                                      << QStringList{"1:0", "2:1", "3:2"};
    QTest::newRow("siblings keep name order")
        << QList<G>{{5, 1, "а"}, {1, 0, "б"}, {4, 1, "в"}, {6, 1, "г"}} << QStringList{"1:0", "5:1", "4:1", "6:1"};
    // No group 99 exists, so 2 moves up to the root, but 3 keeps its place under 2.
    QTest::newRow("parent missing: under the root")
        << QList<G>{{1, 0, "А"}, {2, 99, "Б"}, {3, 2, "В"}} << QStringList{"1:0", "2:0", "3:2"};
    QTest::newRow("group its own parent") << QList<G>{{7, 7, "Сам"}, {1, 0, "Я"}} << QStringList{"7:0", "1:0"};
    // Groups 1 and 2 name each other as parent, so neither could be reached from the root. Both
    // are shown under it, while 3, which is not part of the cycle, stays under 1.
    QTest::newRow("two groups in a cycle, one hanging off it")
        << QList<G>{{3, 1, "А"}, {1, 2, "Б"}, {2, 1, "В"}, {4, 0, "Г"}} << QStringList{"1:0", "3:1", "2:0", "4:0"};
    // A group with ID 0 would have the same key as the root, FLD0, so it is left out of the
    // result.
    QTest::newRow("ID 0 clashes with the root") << QList<G>{{0, 0, "Ноль"}, {1, 0, "Один"}} << QStringList{"1:0"};
}

void TestContactRows::groupsArePlacedWhateverTheOrder()
{
    QFETCH(QList<GroupRecord>, inNameOrder);
    QFETCH(QStringList, placed);
    QCOMPARE(placement(ArrangeGroups(inNameOrder)), placed);
}

void TestContactRows::longChainOfGroups()
{
    // Named so that every child sorts before its parent.
    QList<GroupRecord> chain;
    const int n = 20000;
    // The deepest group comes first and group 1, the one directly under the root, comes last, so
    // nothing can be placed before the last record has been seen. The nesting is 20000 levels
    // deep.
    for (int id = n; id >= 1; --id) {
        chain.append({id, id - 1, QString::number(id)});
    }
    const QList<PlacedGroup> placed = ArrangeGroups(chain);
    QCOMPARE(placed.size(), n);
    for (int i = 0; i < n; ++i) {
        // The order must be turned round completely: place 0 holds group 1 under the root 0, and
        // place 19999 holds group 20000 under 19999.
        QCOMPARE(placed.at(i).group.id, qint64(i + 1));
        QCOMPARE(placed.at(i).shownUnder, qint64(i));
    }
}

QTEST_MAIN(TestContactRows)
#include "TestContactRows.moc"
