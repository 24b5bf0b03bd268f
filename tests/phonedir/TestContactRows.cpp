// What the list and the tree make of database rows: the filter, the detail
// line, the IDs of keys, and where each group goes in the tree.
#include "ContactRows.h"
#include "GroupTree.h"

#include <QTest>

namespace {

ListRow contact(const QString& name, const QStringList& texts)
{
    ListRow row;
    row.text = name;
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

class TestContactRows : public QObject
{
    Q_OBJECT
private slots:
    void filterRule_data();
    void filterRule();
    void detailLineTurnsLineBreaksIntoSpaces();
    void idOfKey_data();
    void idOfKey();
    void groupsArePlacedWhateverTheOrder_data();
    void groupsArePlacedWhateverTheOrder();
    void longChainOfGroups();
};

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
    QTest::newRow("Ё folds to ё, not to е") << "Фёдоров" << QStringList{} << "ФЁД" << true;
    QTest::newRow("е does not find ё") << "Фёдоров" << QStringList{} << "федор" << false;
    QTest::newRow("Latin case") << "" << QStringList{"", "", "", "Mail@Example.ORG"} << "example.org" << true;
    QTest::newRow("in the comment") << "А" << QStringList{"", "", "", "", "Любит ЧАЙ"} << "чай" << true;
    QTest::newRow("month of the birthday") << "А" << QStringList{"", "", "", "", "", "5 март"} << "МАРТ" << true;
    QTest::newRow("no text holds it") << "Анна" << QStringList{"123", "Москва"} << "Киев" << false;
    QTest::newRow("spaces count") << "Анна Ивановна" << QStringList{} << "анна  " << false;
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
    QCOMPARE(DetailLine(row), QStringLiteral("Иванов 111 222 ул. Мира 5  a@b.ru раз два 5 март"));
    const ListRow group = contact("Друзья", {});
    QCOMPARE(DetailLine(group), QStringLiteral("Друзья      "));
}

void TestContactRows::idOfKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("id"); // -1: none
    QTest::newRow("root") << "FLD0" << qint64(0);
    QTest::newRow("group") << "FLD17" << qint64(17);
    QTest::newRow("contact") << "PVT123456" << qint64(123456);
    QTest::newRow("beyond 32 bits") << "FLD6000000001" << qint64(6000000001);
    QTest::newRow("too short") << "FLD" << qint64(-1);
    QTest::newRow("not a number") << "FLDx" << qint64(-1);
    QTest::newRow("beyond 64 bits") << "FLD99999999999999999999" << qint64(-1);
}

void TestContactRows::idOfKey()
{
    QFETCH(QString, key);
    QFETCH(qint64, id);
    const auto got = IdOfKey(key);
    QCOMPARE(got.has_value(), id >= 0);
    if (got) {
        QCOMPARE(*got, id);
    }
}

void TestContactRows::groupsArePlacedWhateverTheOrder_data()
{
    QTest::addColumn<QList<GroupRecord>>("inNameOrder");
    QTest::addColumn<QStringList>("placed");
    using G = GroupRecord;
    QTest::newRow("none") << QList<G>{} << QStringList{};
    QTest::newRow("child named before its parent")
        << QList<G>{{2, 3, "Алла"}, {3, 0, "Борис"}, {1, 0, "Вера"}} << QStringList{"3:0", "2:3", "1:0"};
    QTest::newRow("grandchild first") << QList<G>{{3, 2, "А"}, {2, 1, "Б"}, {1, 0, "В"}}
                                      << QStringList{"1:0", "2:1", "3:2"};
    QTest::newRow("siblings keep name order")
        << QList<G>{{5, 1, "а"}, {1, 0, "б"}, {4, 1, "в"}, {6, 1, "г"}} << QStringList{"1:0", "5:1", "4:1", "6:1"};
    QTest::newRow("parent missing: under the root")
        << QList<G>{{1, 0, "А"}, {2, 99, "Б"}, {3, 2, "В"}} << QStringList{"1:0", "2:0", "3:2"};
    QTest::newRow("group its own parent") << QList<G>{{7, 7, "Сам"}, {1, 0, "Я"}} << QStringList{"7:0", "1:0"};
    QTest::newRow("two groups in a cycle, one hanging off it")
        << QList<G>{{3, 1, "А"}, {1, 2, "Б"}, {2, 1, "В"}, {4, 0, "Г"}} << QStringList{"1:0", "3:1", "2:0", "4:0"};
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
    for (int id = n; id >= 1; --id) {
        chain.append({id, id - 1, QString::number(id)});
    }
    const QList<PlacedGroup> placed = ArrangeGroups(chain);
    QCOMPARE(placed.size(), n);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(placed.at(i).group.id, qint64(i + 1));
        QCOMPARE(placed.at(i).shownUnder, qint64(i));
    }
}

QTEST_MAIN(TestContactRows)
#include "TestContactRows.moc"
