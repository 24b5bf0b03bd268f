// What the list and the tree make of database rows: the filter, the detail
// line, the IDs of keys, and where each group goes in the tree.
#include "ContactRows.h"
#include "DayMonth.h"
#include "GroupTree.h"
#include "ShownText.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A contact row with these texts as stored (sub-items 1 to 5); a sixth text
// is the caption of the birthday, which must be one.
ContactListRow contact(const QString& name, const QStringList& texts)
{
    ContactListRow row;
    row.fullName = name.toUtf8();
    // The order of the pointers is the order of the sub-items: texts[0] is the phone, sub-item 1,
    // and texts[4] the comment, sub-item 5.
    QByteArray* stored[] = {&row.phone, &row.adress, &row.workPhone, &row.internet, &row.kommentary};
    // A shorter list leaves the remaining fields as they were constructed, so a case names only
    // the texts it needs.
    for (int i = 0; i < 5 && i < texts.size(); ++i) {
        *stored[i] = texts.at(i).toUtf8();
    }
    // A contact without a birthday carries the tag Empty.
    row.birthdayTag = ContactListRow::BirthdayTag::Empty;
    if (texts.size() > 5 && !texts.at(5).isEmpty()) {
        // A caption cannot be turned back into a date directly, so each day is captioned and
        // compared. 2000 is a leap year, so 29 February is found too. A text that is no caption
        // leaves the tag Empty, and the row then has no birthday to find.
        for (QDate day(2000, 1, 1); day.year() == 2000; day = day.addDays(1)) {
            if (BirthdayCaption(day) == texts.at(5)) {
                row.birthdayTag = ContactListRow::BirthdayTag::Date;
                row.birthday = day;
            }
        }
    }
    return row;
}

// "id:parent" per group in the order placed, each with the parent it is shown under.
QStringList placement(const QList<PlacedGroup>& placed)
{
    // A group with ID 2 shown under group 3 becomes "2:3"; one directly under the root ends in
    // ":0".
    QStringList result;
    for (const PlacedGroup& p : placed) {
        result << QStringLiteral("%1:%2").arg(p.group.id).arg(p.shownUnder);
    }
    return result;
}

} // namespace

// Works on rows and records built in memory, without a window or a database file, so each rule can
// be tested on input that is hard to bring about through the dialogs.
class TestContactRows : public QObject
{
    Q_OBJECT
private slots:
    void filterRule_data();
    void filterRule();
    void detailLineTurnsLineBreaksIntoSpaces();
    void contactRowsReadBackAsStored_data();
    void contactRowsReadBackAsStored();
    void groupRowsKeepTheBirthdayTagOfTheRowBefore();
    void aContactWrittenOverAnyRowIsItsRow();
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
    // An empty filter lets every row through, even one without any text.
    QTest::newRow("empty filter, empty row") << "" << QStringList{} << "" << true;
    QTest::newRow("empty filter, named row") << "Анна" << QStringList{} << "" << true;
    QTest::newRow("Cyrillic capitals in the row") << "ПЕТРОВ Иван" << QStringList{} << "петров" << true;
    QTest::newRow("Cyrillic capitals in the filter") << "петров иван" << QStringList{} << "ИВАН" << true;
    QTest::newRow("Ё folds to ё, not to е") << "Фёдоров" << QStringList{} << "ФЁД" << true;
    // Folding changes only the case: ё and е remain different letters, so "федор" must not match
    // "Фёдоров".
    QTest::newRow("е does not find ё") << "Фёдоров" << QStringList{} << "федор" << false;
    // The address is the fourth text, sub-item 4; the name is empty, so only that field can match.
    QTest::newRow("Latin case") << "" << QStringList{"", "", "", "Mail@Example.ORG"} << "example.org" << true;
    QTest::newRow("in the comment") << "А" << QStringList{"", "", "", "", "Любит ЧАЙ"} << "чай" << true;
    // The birthday is searched by its caption "5 март", so a month name finds it although the row
    // holds a date.
    QTest::newRow("month of the birthday") << "А" << QStringList{"", "", "", "", "", "5 март"} << "МАРТ" << true;
    QTest::newRow("no text holds it") << "Анна" << QStringList{"123", "Москва"} << "Киев" << false;
    // The name has one space between its words and the filter ends in two, so nothing matches; the
    // filter is not trimmed.
    QTest::newRow("spaces count") << "Анна Ивановна" << QStringList{} << "анна  " << false;
    // The filter searches the text as stored, line break included, not the detail line, where the
    // break has become a space.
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
    const ContactListRow row = contact("Иванов", {"111\r\n222", "ул. Мира\n5", "", "a@b.ru", "раз\rдва", "5 март"});
    QCOMPARE(DetailLine(row), QStringLiteral("Иванов 111 222 ул. Мира 5  a@b.ru раз два 5 март"));
    ContactListRow group = contact("Друзья", {});
    // A group's detail line has the same shape as a contact's: the name, then one space for each
    // of six empty texts.
    group.group = true;
    QCOMPARE(DetailLine(group), QStringLiteral("Друзья      "));
}

void TestContactRows::contactRowsReadBackAsStored_data()
{
    QTest::addColumn<QByteArrayList>("texts"); // FULLNAME to KOMMENTARY as stored; a null entry is Null
    QTest::addColumn<QDate>("birthday");       // none when invalid
    QTest::newRow("all texts, a birthday")
        << QByteArrayList{"Иванов Иван", "+7 495 111", "ул. Мира\n5", "МГУ", "a@b.ru", "раз\r\nдва"}
        << QDate(2000, 3, 5);
    // QByteArray() is null and "" is empty but not null. The two differ in the database, yet both
    // must read back as empty text.
    QTest::newRow("Null and empty, no birthday")
        << QByteArrayList{"", QByteArray(), "", QByteArray(), "x", ""} << QDate();
    // "\xFF\xD0" is not valid UTF-8; the row must give the same text as QString::fromUtf8 does for
    // those bytes. The 40000 letters are there to be kept whole while the cell shows only their
    // start.
    QTest::newRow("beyond the basic plane and broken bytes")
        << QByteArrayList{"\xF0\x9F\x98\x80 Смайл", "\xFF\xD0", "a", "b", "c", QByteArray(40000, 'k')}
        << QDate(2000, 2, 29);
}

void TestContactRows::contactRowsReadBackAsStored()
{
    // The row of a walk's contact keeps the bytes the walk read: each text
    // reads back as the text of those bytes, the tags as the list's rules
    // make them, and the same contact again is no change.
    QFETCH(QByteArrayList, texts);
    QFETCH(QDate, birthday);
    ContactRecord record;
    record.id = 12;
    record.idParent = 3;
    // An invalid QDate in the data stands for no birthday and becomes an empty optional, not an
    // optional holding an invalid date.
    record.fields.birthday = birthday.isValid() ? std::optional<QDate>(birthday) : std::nullopt;
    record.stored = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
    ContactListModel model;
    model.refill({ContactRow(record)});
    // item() and the subItem functions count rows from 1, model.index() from 0: item(1) and
    // index(0, ...) below are the same row.
    const ListRow got = model.item(1);
    QCOMPARE(got.id, qint64(12));
    QCOMPARE(got.icon, int(kImageContact));
    QCOMPARE(got.text, QString::fromUtf8(texts[0]));
    QCOMPARE(got.tag, QVariant(QStringLiteral("PVT12")));
    // The name is kept apart in `text`, so `cells` holds sub-items 1 to 6 at indexes 0 to 5; hence
    // the i - 1 below.
    QCOMPARE(got.cells.size(), 6);
    for (int i = 1; i < 6; ++i) {
        QCOMPARE(got.cells.at(i - 1).text, QString::fromUtf8(texts[i]));
        QCOMPARE(model.subItemText(1, i), QString::fromUtf8(texts[i]));
    }
    // The first cell's tag carries the key of the group the contact belongs to: parent 3 gives
    // "FLD3". The next four cells carry no tag.
    QCOMPARE(got.cells.at(0).tag, QVariant(QStringLiteral("FLD3")));
    for (int i = 1; i < 5; ++i) {
        QVERIFY(!got.cells.at(i).tag.isValid());
    }
    if (birthday.isValid()) {
        QCOMPARE(got.cells.at(5).tag, QVariant(birthday));
        QCOMPARE(got.cells.at(5).text, DayMonthCaption(birthday));
    } else {
        // Without a birthday the tag is a valid variant holding an empty string, not an invalid
        // one. Code that tests only isValid() would take it for a date.
        QCOMPARE(got.cells.at(5).tag.typeId(), QMetaType::QString); // the empty text
        QVERIFY(got.cells.at(5).tag.toString().isEmpty());
        QVERIFY(got.cells.at(5).text.isEmpty());
    }
    QCOMPARE(model.subItemKey(1, 6), QStringLiteral("BIRTHDAY1"));
    // What a cell shows is the start of the text, on one line.
    QCOMPARE(model.data(model.index(0, 6)).toString(), got.cells.at(5).text);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(model.data(model.index(0, i)).toString(),
                 RowListModel::ShownLine((i == 0 ? got.text : got.cells.at(i - 1).text)));
    }
    // The same contact read again changes nothing; a text changed changes its row.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The refill compares the new row with the one it replaces: equal content must send no
    // dataChanged.
    model.refill({ContactRow(record)});
    QCOMPARE(changed.size(), 0);
    // The changed bytes are kept in a local that lives on through the refill and the comparison
    // after it.
    const QByteArray other = texts[2] + "!";
    record.stored.adress = other;
    model.refill({ContactRow(record)});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.subItemText(1, 2), QString::fromUtf8(other));
}

void TestContactRows::groupRowsKeepTheBirthdayTagOfTheRowBefore()
{
    const GroupRecord group{7, 2, QStringLiteral("Друзья")};
    // No row precedes this one, so there is no birthday tag to take over, and sub-item 6 has an
    // invalid tag.
    const ContactListRow fresh = GroupRow(group, nullptr);
    ContactListModel model;
    model.refill({fresh});
    QCOMPARE(model.item(1).tag, QVariant(QStringLiteral("FLD7")));
    QCOMPARE(model.item(1).icon, int(kImageGroup));
    QCOMPARE(model.subItemTag(1, 1), QVariant(QStringLiteral("FLD2")));
    QVERIFY(!model.subItemTag(1, 6).isValid());
    ContactRecord record;
    record.fields.birthday = QDate(2000, 5, 9);
    const ContactListRow contact = ContactRow(record);
    // The row before has a birthday, so the group's row takes over its tag, 9 May, although its
    // text for that column stays empty.
    const ContactListRow after = GroupRow(group, &contact);
    model.refill({after});
    QCOMPARE(model.subItemTag(1, 6), QVariant(QDate(2000, 5, 9)));
    QVERIFY(model.subItemText(1, 6).isEmpty()); // a group shows no birthday
    QCOMPARE(DetailLine(after), QStringLiteral("Друзья      "));
}

void TestContactRows::aContactWrittenOverAnyRowIsItsRow()
{
    // A refill writes each contact over the row it replaces, into the memory
    // that row's texts hold: whatever it held, the row is then the contact's
    // row, and the write tells whether that changed it.
    ContactRecord record;
    record.id = 5;
    record.idParent = 2;
    record.fields.birthday = QDate(2000, 7, 1);
    const QByteArray name = "Петров Пётр";
    const QByteArray phone = "+7 900 000";
    record.stored = {name, phone, QByteArrayView(), "", "p@q.ru", "кратко"};
    // Built from scratch, this is the yardstick: writing over a row must give the same result as
    // building a new one.
    const ContactListRow expected = ContactRow(record);

    // Longer name and address, a null comment and no birthday: writing the shorter record over it
    // must leave no tail of the old texts and must set the tag again.
    ContactRecord longer = record;
    const QByteArray longName(300, 'x');
    longer.stored.fullName = longName;
    longer.stored.adress = "ул. Длинная, 100";
    longer.stored.kommentary = QByteArrayView();
    longer.fields.birthday.reset();
    ContactRecord other = record;
    // Only the ID differs, so the write must report a change even though every text is the same.
    other.id = 6;
    // Same ID, parent and name as the contact, so only what makes a row a group or a contact, and
    // the texts a group lacks, tell them apart.
    const GroupRecord group{5, 2, QStringLiteral("Петров Пётр")};
    const QList<ContactListRow> before = {ContactListRow(), GroupRow(group, &expected), ContactRow(longer),
                                          ContactRow(other), expected};
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Works on a copy, so before.at(i) still holds the old content for the comparison after
        // the write.
        ContactListRow row = before.at(i);
        row.phone.detach(); // its own memory, as a row of the list holds it
        const bool changed = WriteContactRow(row, record);
        QVERIFY2(row == expected, qPrintable(QString::number(i)));
        // Only the last row, equal to the expected one from the start, may report no change; the
        // other four must report one.
        QCOMPARE(changed, !(before.at(i) == expected));
        QCOMPARE(row.text(0), QString::fromUtf8(name));
        QCOMPARE(row.text(1), QString::fromUtf8(phone));
        QCOMPARE(row.text(6), BirthdayCaption(QDate(2000, 7, 1)));
    }
}

void TestContactRows::idOfKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("id"); // -1: none
    // 0 is a valid ID, that of the root, so a key without an ID needs a different mark; -1 serves
    // only in this table.
    QTest::newRow("root") << "FLD0" << qint64(0);
    QTest::newRow("group") << "FLD17" << qint64(17);
    QTest::newRow("contact") << "PVT123456" << qint64(123456);
    // 6000000001 does not fit in 32 bits (the largest unsigned value is 4294967295), so a narrower
    // conversion would fail here.
    QTest::newRow("beyond 32 bits") << "FLD6000000001" << qint64(6000000001);
    QTest::newRow("too short") << "FLD" << qint64(-1);
    QTest::newRow("not a number") << "FLDx" << qint64(-1);
    // Twenty nines exceed the largest qint64, 9223372036854775807; the result must be none, not a
    // wrapped or clipped number.
    QTest::newRow("beyond 64 bits") << "FLD99999999999999999999" << qint64(-1);
}

void TestContactRows::idOfKey()
{
    QFETCH(QString, key);
    QFETCH(qint64, id);
    const auto got = IdOfKey(key);
    // Presence is compared first, so a missing ID fails as such, and the value is read only when
    // there is one.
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
    // Алла comes first by name but belongs under Борис, so group 3 has to be placed before 2. A
    // tree filled in this order always finds the parent already there.
    QTest::newRow("child named before its parent")
        << QList<G>{{2, 3, "Алла"}, {3, 0, "Борис"}, {1, 0, "Вера"}} << QStringList{"3:0", "2:3", "1:0"};
    // Each group comes before its parent, so the order is reversed completely: 1, then 2 under it,
    // then 3.
    QTest::newRow("grandchild first") << QList<G>{{3, 2, "А"}, {2, 1, "Б"}, {1, 0, "В"}}
                                      << QStringList{"1:0", "2:1", "3:2"};
    // Children keep the order of the input among themselves: 5, 4, 6 by name, not by ID.
    QTest::newRow("siblings keep name order")
        << QList<G>{{5, 1, "а"}, {1, 0, "б"}, {4, 1, "в"}, {6, 1, "г"}} << QStringList{"1:0", "5:1", "4:1", "6:1"};
    // Group 99 does not exist, so 2 moves to the root instead of being lost, and its own child 3
    // stays under it.
    QTest::newRow("parent missing: under the root")
        << QList<G>{{1, 0, "А"}, {2, 99, "Б"}, {3, 2, "В"}} << QStringList{"1:0", "2:0", "3:2"};
    QTest::newRow("group its own parent") << QList<G>{{7, 7, "Сам"}, {1, 0, "Я"}} << QStringList{"7:0", "1:0"};
    // 1 and 2 name each other as parent, so neither can be reached from the root. Both are shown
    // under the root, while 3 keeps its place under 1.
    QTest::newRow("two groups in a cycle, one hanging off it")
        << QList<G>{{3, 1, "А"}, {1, 2, "Б"}, {2, 1, "В"}, {4, 0, "Г"}} << QStringList{"1:0", "3:1", "2:0", "4:0"};
    // A group with ID 0 would have the root's own key, so it is left out; group 1, whose parent is
    // 0, hangs under the root.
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
    // Placing that called itself once per level would be 20000 calls deep here, and placing that
    // went through the list again for each group would take a very long time.
    const int n = 20000;
    // Runs from the deepest group up: 20000 under 19999 comes first, 1 under the root last.
    for (int id = n; id >= 1; --id) {
        chain.append({id, id - 1, QString::number(id)});
    }
    const QList<PlacedGroup> placed = ArrangeGroups(chain);
    QCOMPARE(placed.size(), n);
    // The result must be the exact reverse of the input: index 0 holds group 1 under 0, index
    // 19999 holds group 20000 under 19999.
    for (int i = 0; i < n; ++i) {
        QCOMPARE(placed.at(i).group.id, qint64(i + 1));
        QCOMPARE(placed.at(i).shownUnder, qint64(i));
    }
}

QTEST_MAIN(TestContactRows)
#include "TestContactRows.moc"
