// The directory's store on its own, without a window: what each statement
// stores and reads back, the orders of the walks, the report of a row that
// another program removed, and the group delete that takes its contacts
// with it or nothing at all.
#include "Database.h"
#include "DirectoryStore.h"
#include "GroupTree.h"
#include "SqlError.h"
#include "TempDatabase.h"

#include <QTest>
#include <functional>
#include <memory>

namespace {

// The reporting tests compare these two texts with the store's descriptions, so any change of
// wording in the store has to be made here too, character for character.
const QString kContactGone = "Контакт не найден в базе данных: его удалила другая программа. Изменения не сохранены.";
const QString kGroupGone = "Группа не найдена в базе данных: её удалила другая программа. Изменения не сохранены.";

// The failure `call` throws; none when it succeeds.
std::optional<SqlError> failureOf(const std::function<void()>& call)
{
    // An exception of another type is not caught here, so it cannot pass for a failure the store
    // reported; it leaves the helper and ends the test as unexpected.
    try {
        call();
    } catch (const SqlError& e) {
        return e;
    }
    return std::nullopt;
}

// Order and duplicates are kept as they came, since the callers check both: two nameless groups
// must give two empty strings, and a name used twice must count twice.
QStringList namesOf(const QList<GroupRecord>& groups)
{
    QStringList names;
    for (const GroupRecord& g : groups) {
        names << g.fullName;
    }
    return names;
}

QStringList subgroupNames(const DirectoryStore& store, qint64 parent)
{
    QStringList names;
    store.forEachSubgroup(parent, [&](const GroupRecord& g) { names << g.fullName; });
    return names;
}

// An empty `group` means the walk over all contacts, which is not the same as group 0. With the
// fixture, 0 lists just Четыре from the root, while std::nullopt lists all four contacts.
QStringList contactNames(const DirectoryStore& store, std::optional<qint64> group, const QString& orderBy)
{
    QStringList names;
    const auto each = [&](const ContactRecord& c) { names << c.fields.fullName; };
    if (group) {
        store.forEachContact(*group, orderBy, each);
    } else {
        store.forEachContact(orderBy, each);
    }
    return names;
}

// Every group and contact by name, a contact with the name of its group
// ("-" for the root, "?" for a group that does not exist).
QStringList everything(TempDatabase& db)
{
    // Groups come first, then contacts, both by ID, so a rename or a move changes an entry's text
    // but not its place in the list. The LEFT JOIN keeps a contact whose group row is gone: after
    // А is removed behind the store's back, Один reads "Один в ?" instead of dropping out.
    return db.rows("SELECT 'группа ' || coalesce(FULLNAME, '<null>') FROM TBL_FOLDERS ORDER BY ID") +
           db.rows("SELECT p.FULLNAME || ' в ' || CASE p.IDPARENT WHEN 0 THEN '-' ELSE coalesce(f.FULLNAME, '?') END "
                   "FROM TBL_PRIVATE p LEFT JOIN TBL_FOLDERS f ON f.ID = p.IDPARENT ORDER BY p.ID");
}

// The column order is the order in which textsAreStoredExactly() joins the fields of a
// ContactFields. Both have to change together, or every comparison there shifts by a column.
const QString kAllContactColumns =
    "SELECT FULLNAME, PHONE, ADRESS, WORKPHONE, INTERNET, KOMMENTARY, BIRTHDAY FROM TBL_PRIVATE WHERE ID = ?";

} // namespace

// Tests the store against a real database file. QtTest calls init() and cleanup() around each data
// row, so a row starts from the same fixture and may damage it freely. The store does the work
// under test, while preparation and most checks go through plain SQL on the TempDatabase, so an
// error in the store's writing cannot be hidden by the same error in its reading.
class TestDirectoryStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writesChangeOnlyTheirRow_data();
    void writesChangeOnlyTheirRow();
    void vanishedRowIsReported_data();
    void vanishedRowIsReported();
    void groupDeleteIsAllOrNothing_data();
    void groupDeleteIsAllOrNothing();
    void textsAreStoredExactly_data();
    void textsAreStoredExactly();
    void birthdaysAreStoredAsDayAndMonth_data();
    void birthdaysAreStoredAsDayAndMonth();
    void contactsComeInTheChosenOrder_data();
    void contactsComeInTheChosenOrder();
    void orderByClause_data();
    void orderByClause();
    void groupsComeInRussianNameOrder();
    void walksListOnlyTheGroupAsked();
    void groupsUnderTheRootAreThoseTheTreeShowsThere_data();
    void groupsUnderTheRootAreThoseTheTreeShowsThere();
    void storedRowsAreReadAsTheyAreNow();
    void contactIsFetchedById();
    void idsBeyond32BitsAreKept();
    void failedQueryThrowsAndHandsOverNoRow();

private:
    // What the named action does to the row `id` (see writesChangeOnlyTheirRow_data).
    void act(const QString& action, qint64 id);

    // Recreated by init() for each data row and released by cleanup(); the IDs below belong to the
    // current database and are refilled with it.
    std::unique_ptr<TempDatabase> m_db;
    // A single store serves the whole run while the database is replaced beneath it, so it has to
    // work with whichever database is connected at the time of the call.
    DirectoryStore m_store;
    // The fixture of the write tests: groups А and Б, contacts Один and Два
    // in А, Три in Б and Четыре at the root.
    qint64 m_a = 0, m_b = 0, m_one = 0, m_two = 0, m_three = 0, m_four = 0;
};

void TestDirectoryStore::init()
{
    // The database has to exist and be connected before a test calls the store. The rows are then
    // added in the order the expected lists rely on: everything() sorts by ID, so А comes before
    // Б, and Один, Два, Три, Четыре follow one another.
    m_db = std::make_unique<TempDatabase>();
    m_db->connect();
    m_a = m_db->addGroup("А");
    m_b = m_db->addGroup("Б");
    m_one = m_db->addContact(m_a, "Один");
    m_two = m_db->addContact(m_a, "Два");
    m_three = m_db->addContact(m_b, "Три");
    m_four = m_db->addContact(0, "Четыре");
}

void TestDirectoryStore::cleanup()
{
    // The reverse of init(): the connection is closed first, and then the temporary database it
    // was opened on is let go.
    CloseDatabase();
    m_db.reset();
}

// What `id` means depends on the action: the row to change or read, or for the two "into" cases
// and the insert a destination group. A QCOMPARE or QFAIL that fails in here returns from act()
// alone; the failure is recorded, but the calling test runs on.
void TestDirectoryStore::act(const QString& action, qint64 id)
{
    if (action == "rename group") {
        m_store.renameGroup(id, "Новая");
    } else if (action == "delete group") {
        m_store.deleteGroup(id);
    } else if (action == "update contact") {
        m_store.updateContact(id, ContactFields{"Новый", {}, {}, {}, {}, {}, {}});
    } else if (action == "delete contact") {
        m_store.deleteContact(id);
    } else if (action == "move contact") {
        // The destination is always Б, so the action shows a change for a contact of А or of the
        // root, but would show none for Три, which is already there.
        m_store.moveContact(id, m_b);
    } else if (action == "move contact into the group") {
        // Here `id` is the target and the contact is fixed. Четыре exists in every row that uses
        // this action, so a failure can be due to the group alone.
        m_store.moveContact(m_four, id);
    } else if (action == "insert contact") {
        m_store.insertContact(id, ContactFields{"Новый", {}, {}, {}, {}, {}, {}});
    } else if (action == "read group") {
        // For a missing row the call throws before the comparison is reached, which lets the reads
        // share the vanished-row test with the writes.
        QCOMPARE(m_store.storedGroup(id).id, id);
    } else if (action == "read contact") {
        QCOMPARE(m_store.storedContact(id).id, id);
    } else {
        QFAIL(qPrintable("no such action: " + action));
    }
}

// `after` is the complete content of both tables as everything() lists it, not just the changed
// row, so a statement that touches a neighbour fails the row too.
void TestDirectoryStore::writesChangeOnlyTheirRow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("row"); // "А", "Один", "Четыре"
    QTest::addColumn<QStringList>("after");
    // The contacts are not written by a rename. They read "в Новая" because everything() looks up
    // the group's name through IDPARENT.
    QTest::newRow("rename group") << "rename group"
                                  << "А" << QStringList{"группа Новая", "группа Б", "Один в Новая",
                                                        "Два в Новая",  "Три в Б",  "Четыре в -"};
    QTest::newRow("delete group with its contacts") << "delete group"
                                                    << "А" << QStringList{"группа Б", "Три в Б", "Четыре в -"};
    QTest::newRow("update contact") << "update contact"
                                    << "Один" << QStringList{"группа А", "группа Б", "Новый в А",
                                                             "Два в А",  "Три в Б",  "Четыре в -"};
    QTest::newRow("delete contact") << "delete contact"
                                    << "Один"
                                    << QStringList{"группа А", "группа Б", "Два в А", "Три в Б", "Четыре в -"};
    QTest::newRow("move contact") << "move contact"
                                  << "Один" << QStringList{"группа А", "группа Б", "Один в Б",
                                                           "Два в А",  "Три в Б",  "Четыре в -"};
    // The new contact gets the highest ID and therefore stands last, after Четыре, although it
    // belongs to the first group.
    QTest::newRow("insert contact into a group")
        << "insert contact"
        << "А" << QStringList{"группа А", "группа Б", "Один в А", "Два в А", "Три в Б", "Четыре в -", "Новый в А"};
    // The two reads expect the untouched fixture: fetching a record must leave the tables as they
    // were.
    QTest::newRow("read group") << "read group"
                                << "А"
                                << QStringList{"группа А", "группа Б", "Один в А", "Два в А", "Три в Б", "Четыре в -"};
    QTest::newRow("read contact") << "read contact"
                                  << "Один" << QStringList{"группа А", "группа Б", "Один в А",
                                                           "Два в А",  "Три в Б",  "Четыре в -"};
    QTest::newRow("move contact from the root")
        << "move contact"
        << "Четыре" << QStringList{"группа А", "группа Б", "Один в А", "Два в А", "Три в Б", "Четыре в Б"};
}

void TestDirectoryStore::writesChangeOnlyTheirRow()
{
    QFETCH(QString, action);
    QFETCH(QString, row);
    QFETCH(QStringList, after);
    // Any row name other than "А" and "Один" falls through to Четыре, so a new name in the data
    // needs its own branch here.
    const qint64 id = row == "А" ? m_a : row == "Один" ? m_one : m_four;
    const auto failure = failureOf([&] { act(action, id); });
    // The description is read only if there is a failure, because an empty optional must not be
    // dereferenced.
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");
    QCOMPARE(everything(*m_db), after);
}

// `group` decides which row is removed beforehand and which ID is handed to act(). It is true for
// "insert contact" and "move contact into the group" as well, since there the destination is what
// has vanished.
void TestDirectoryStore::vanishedRowIsReported_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("group"); // the row is a group (else a contact)
    QTest::addColumn<QString>("description");
    QTest::newRow("rename group") << "rename group" << true << kGroupGone;
    QTest::newRow("delete group") << "delete group" << true << kGroupGone;
    QTest::newRow("update contact") << "update contact" << false << kContactGone;
    QTest::newRow("delete contact") << "delete contact" << false << kContactGone;
    QTest::newRow("move contact") << "move contact" << false << kContactGone;
    QTest::newRow("insert contact into the group") << "insert contact" << true << kGroupGone;
    QTest::newRow("move contact into the group") << "move contact into the group" << true << kGroupGone;
    QTest::newRow("read group for its dialog") << "read group" << true << kGroupGone;
    QTest::newRow("read contact for its dialog") << "read contact" << false << kContactGone;
}

void TestDirectoryStore::vanishedRowIsReported()
{
    QFETCH(QString, action);
    QFETCH(bool, group);
    QFETCH(QString, description);
    // Another program removes the row; a group's contacts stay, as they
    // would after that program's failed delete.
    if (group) {
        m_db->exec("DELETE FROM TBL_FOLDERS WHERE ID = ?", {m_a});
    } else {
        m_db->exec("DELETE FROM TBL_PRIVATE WHERE ID = ?", {m_one});
    }
    // Taken after the removal, so the later comparison isolates the store's own effect. For
    // "delete group" it holds "Один в ?" and "Два в ?", and both must still be there: a delete
    // that finds no group must not take the contacts.
    const QStringList before = everything(*m_db);
    const auto failure = failureOf([&] { act(action, group ? m_a : m_one); });
    QVERIFY(failure);
    // A vanished group and a vanished contact carry the same number; the description is what tells
    // them apart.
    QCOMPARE(failure->number, 12);
    QCOMPARE(failure->description, description);
    QCOMPARE(everything(*m_db), before);
    // No transaction is left open: the next write is at once seen by others.
    m_store.insertGroup("После ошибки");
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_FOLDERS WHERE FULLNAME = 'После ошибки'").toInt(), 1);
}

void TestDirectoryStore::groupDeleteIsAllOrNothing_data()
{
    QTest::addColumn<QString>("trigger"); // what refuses a step, as another program's schema might
    QTest::addColumn<QString>("message");
    // In SQLite RAISE(ABORT) undoes just the statement that failed and leaves an open transaction
    // open. Contacts deleted by an earlier statement would therefore stay deleted unless the store
    // rolls the whole transaction back.
    QTest::newRow("the group's row refuses")
        << "CREATE TRIGGER keep BEFORE DELETE ON TBL_FOLDERS BEGIN SELECT RAISE(ABORT, 'группа защищена'); END"
        << "группа защищена";
    // The trigger fires per row and refuses Два alone, so Один may already have been deleted when
    // the refusal comes. Together with the row above, a refusal is tried on each of the two
    // tables, whichever the store deletes from first.
    QTest::newRow("its second contact refuses")
        << "CREATE TRIGGER keep BEFORE DELETE ON TBL_PRIVATE WHEN OLD.FULLNAME = 'Два' BEGIN "
           "SELECT RAISE(ABORT, 'контакт защищён'); END"
        << "контакт защищён";
    // An empty trigger is the sign for the test to remove the group's row itself instead of
    // installing a trigger.
    QTest::newRow("the group is deleted elsewhere meanwhile") << "" << kGroupGone;
}

void TestDirectoryStore::groupDeleteIsAllOrNothing()
{
    QFETCH(QString, trigger);
    QFETCH(QString, message);
    if (trigger.isEmpty()) {
        m_db->exec("DELETE FROM TBL_FOLDERS WHERE ID = ?", {m_a});
    } else {
        m_db->exec(trigger);
    }
    const QStringList before = everything(*m_db);
    const auto failure = failureOf([&] { m_store.deleteGroup(m_a); });
    QVERIFY(failure);
    // Checked with contains() because the description may carry more text around the message the
    // trigger raised.
    QVERIFY2(failure->description.contains(message), qPrintable(failure->description));
    QCOMPARE(everything(*m_db), before);
    // everything() shows "?" for any missing group, so in the case of the removed row it cannot
    // tell whether IDPARENT was altered. This query checks that both contacts still point to the
    // old ID.
    QCOMPARE(m_db->rows("SELECT FULLNAME FROM TBL_PRIVATE WHERE IDPARENT = ? ORDER BY ID", {m_a}),
             (QStringList{"Один", "Два"}));
    // No transaction is left open: the next write is at once seen by others.
    m_store.insertGroup("После ошибки");
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_FOLDERS WHERE FULLNAME = 'После ошибки'").toInt(), 1);
}

void TestDirectoryStore::textsAreStoredExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes and a comment") << "Д'Артаньян \"и\" ''мушкетёры''; -- DROP TABLE TBL_PRIVATE";
    // `%s` and `%1` would be replaced if the text ever passed through a printf-style format or
    // QString::arg() on its way into the statement.
    QTest::newRow("percent and underscore") << "100% _скидка_ %s %1";
    // All the placeholder forms SQLite knows. They stay plain characters as long as the text is
    // bound as a value; pasted into the SQL they would become parameters.
    QTest::newRow("placeholders") << "? ?1 :name @a $b";
    QTest::newRow("backslashes") << "C:\\путь\\n \\' \\\\";
    QTest::newRow("line breaks of every kind") << "раз\r\nдва\nтри\rчетыре\tпять";
    // Both symbols take two UTF-16 code units each in a QString and four bytes in UTF-8, so a
    // conversion that handles units singly would break them.
    QTest::newRow("outside the basic plane") << "смайлик 😀 и 𝄞";
    QTest::newRow("spaces around") << "  пробелы  ";
    // Empty but not null, so it must be stored as an empty text and not as NULL; the IS NULL check
    // on the renamed group depends on that.
    QTest::newRow("empty") << QStringLiteral("");
    // A QLineEdit holds 32767 characters by default; the store must take these 40000 without
    // cutting them.
    QTest::newRow("longer than a line edit holds") << QString(40000, QChar(u'Ж'));
}

void TestDirectoryStore::textsAreStoredExactly()
{
    QFETCH(QString, text);
    // Each field its own text, so that a field bound to the wrong column shows.
    const auto fieldsOf = [](const QString& t) {
        // For the text "abc" the phone becomes "abc1", the address "abc2" and the comment "abc5".
        // Even the empty text leaves the later fields distinct, as "1" to "5".
        return ContactFields{t, t + "1", t + "2", t + "3", t + "4", t + "5", std::nullopt};
    };
    const auto stored = [](const ContactFields& f) {
        return QStringList{f.fullName, f.phone, f.adress, f.workPhone, f.internet, f.kommentary, "<null>"}.join('|');
    };

    const qint64 added = m_store.insertContact(m_b, fieldsOf(text));
    // The expected list has a single entry, so this also proves that exactly one row has the
    // returned ID.
    QCOMPARE(m_db->rows(kAllContactColumns, {added}), QStringList{stored(fieldsOf(text))});
    QCOMPARE(m_db->value("SELECT IDPARENT FROM TBL_PRIVATE WHERE ID = ?", {added}).toLongLong(), m_b);
    // The added "!" makes the updated contact differ from the one inserted above, so writing to
    // the wrong one of the two would show.
    m_store.updateContact(m_one, fieldsOf(text + "!"));
    QCOMPARE(m_db->rows(kAllContactColumns, {m_one}), QStringList{stored(fieldsOf(text + "!"))});
    const auto back = m_store.contact(added);
    QVERIFY(back);
    QCOMPARE(stored(back->fields), stored(fieldsOf(text)));

    const qint64 group = m_store.insertGroup(text);
    QCOMPARE(m_db->rows("SELECT IDPARENT, FULLNAME FROM TBL_FOLDERS WHERE ID = ?", {group}), QStringList{"0|" + text});
    m_store.renameGroup(m_a, text);
    QCOMPARE(m_db->value("SELECT FULLNAME FROM TBL_FOLDERS WHERE ID = ?", {m_a}).toString(), text);
    // toString() turns NULL into an empty string as well, so for the "empty" row the line above
    // cannot tell the two apart; this one does.
    QCOMPARE(m_db->value("SELECT FULLNAME IS NULL FROM TBL_FOLDERS WHERE ID = ?", {m_a}).toInt(), 0);
    // Two groups now bear the text: the inserted one and the renamed А. Names need not be unique,
    // and groups() has to list both.
    QCOMPARE(namesOf(m_store.groups()).count(text), 2);
    // The other rows are untouched.
    QCOMPARE(m_db->rows("SELECT FULLNAME FROM TBL_PRIVATE WHERE ID IN (?, ?, ?) ORDER BY ID", {m_two, m_three, m_four}),
             (QStringList{"Два", "Три", "Четыре"}));
}

// All dates lie in 2000, which is a leap year, so 29 February is a valid QDate there and can be
// stored like any other day.
void TestDirectoryStore::birthdaysAreStoredAsDayAndMonth_data()
{
    QTest::addColumn<QDate>("birthday"); // invalid: none
    QTest::addColumn<QString>("stored");
    QTest::newRow("none") << QDate() << "<null>";
    QTest::newRow("29 February") << QDate(2000, 2, 29) << "2000-02-29";
    QTest::newRow("31 December") << QDate(2000, 12, 31) << "2000-12-31";
    QTest::newRow("1 January") << QDate(2000, 1, 1) << "2000-01-01";
}

void TestDirectoryStore::birthdaysAreStoredAsDayAndMonth()
{
    QFETCH(QDate, birthday);
    QFETCH(QString, stored);
    // A data column cannot say "none" other than by an invalid QDate, which is turned here into
    // the empty optional that ContactFields expects.
    const std::optional<QDate> given = birthday.isValid() ? std::optional<QDate>(birthday) : std::nullopt;

    const qint64 added = m_store.insertContact(0, ContactFields{"Новый", {}, {}, {}, {}, {}, given});
    QCOMPARE(m_db->rows("SELECT BIRTHDAY FROM TBL_PRIVATE WHERE ID = ?", {added}), QStringList{stored});
    QCOMPARE(m_store.contact(added)->fields.birthday, given);

    // An update rewrites it, from none to a date and from a date to none.
    m_db->exec("UPDATE TBL_PRIVATE SET BIRTHDAY = ? WHERE ID = ?",
               {birthday.isValid() ? QVariant() : QVariant("2000-06-15"), m_one});
    m_store.updateContact(m_one, ContactFields{"Один", {}, {}, {}, {}, {}, given});
    QCOMPARE(m_db->rows("SELECT BIRTHDAY FROM TBL_PRIVATE WHERE ID = ?", {m_one}), QStringList{stored});
    QCOMPARE(m_store.contact(m_one)->fields.birthday, given);
}

void TestDirectoryStore::contactsComeInTheChosenOrder_data()
{
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<QStringList>("expected");
    // Names in the Russian order (case-insensitive, Ё with Е, Latin last);
    // phones 1 to 5 in another order; birthdays in a third, one of them Null.
    const QStringList byName{"абрамов", "Ежов", "ёлкин", "Яковлев", "Borisov"};
    // The rows get phones 1 to 5 in exactly this order: ёлкин 1, Ежов 2, Яковлев 3, абрамов 4,
    // Borisov 5.
    const QStringList byPhone{"ёлкин", "Ежов", "Яковлев", "абрамов", "Borisov"};
    // ёлкин has no birthday and leads because SQLite sorts NULL before any value. Then come 01-15,
    // 02-29, 10-09 and 12-01.
    const QStringList byBirthday{"ёлкин", "абрамов", "Borisov", "Ежов", "Яковлев"};
    // A plain reversal is the right expectation for DESC because no two contacts share a name,
    // phone or birthday; with ties the order among equals would be open.
    const auto reversed = [](QStringList list) {
        std::reverse(list.begin(), list.end());
        return list;
    };
    QTest::newRow("name") << "FULLNAME" << byName;
    QTest::newRow("name down") << "FULLNAME DESC" << reversed(byName);
    QTest::newRow("phone") << "PHONE" << byPhone;
    QTest::newRow("phone down") << "PHONE DESC" << reversed(byPhone);
    QTest::newRow("birthday, Null first") << "BIRTHDAY" << byBirthday;
    QTest::newRow("birthday down, Null last") << "BIRTHDAY DESC" << reversed(byBirthday);
    QTest::newRow("keys are case-sensitive") << "phone" << byName;
    QTest::newRow("unknown key") << "ID" << byName;
    // The direction is honoured even if the key is not known: the key falls back to the name, and
    // DESC still applies to it.
    QTest::newRow("unknown key, down") << "ID DESC" << reversed(byName);
    QTest::newRow("no key") << "" << byName;
    QTest::newRow("a statement in the key") << "PHONE; DROP TABLE TBL_PRIVATE" << byName;
    // One DESC is taken as the direction. What is left, "PHONE DESC", is not a known key, so the
    // list goes by name, downwards.
    QTest::newRow("DESC twice") << "PHONE DESC DESC" << reversed(byName);
}

void TestDirectoryStore::contactsComeInTheChosenOrder()
{
    QFETCH(QString, orderBy);
    QFETCH(QStringList, expected);
    // The fixture's contacts have to go, because the walk over all contacts would list them too.
    // With all five new ones in a single group, both walks must give the same list.
    m_db->exec("DELETE FROM TBL_PRIVATE");
    const qint64 g = m_db->addGroup("Все");
    // The rows are inserted in an order that equals none of the expected lists, so a walk that
    // does not sort at all fails in every data row.
    m_db->addContact(g, "Яковлев", "2000-12-01", {"3"});
    m_db->addContact(g, "ёлкин", {}, {"1"});
    m_db->addContact(g, "Borisov", "2000-02-29", {"5"});
    m_db->addContact(g, "Ежов", "2000-10-09", {"2"});
    m_db->addContact(g, "абрамов", "2000-01-15", {"4"});
    QCOMPARE(contactNames(m_store, g, orderBy), expected);
    QCOMPARE(contactNames(m_store, std::nullopt, orderBy), expected);
    // Still five contacts: the statement hidden in the sort key was not executed.
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 5);
}

void TestDirectoryStore::orderByClause_data()
{
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<QString>("clause");
    // RU is not a collation built into SQLite, so a query with this clause runs only on a
    // connection where it has been registered. The test itself compares the clause as text.
    QTest::newRow("name") << "FULLNAME"
                          << "FULLNAME COLLATE RU";
    QTest::newRow("phones down") << "PHONE DESC"
                                 << "PHONE COLLATE RU DESC";
    QTest::newRow("comment") << "KOMMENTARY"
                             << "KOMMENTARY COLLATE RU";
    // A birthday gets no collation: stored as year-month-day with leading zeros, dates sort
    // correctly as plain text, "2000-02-29" before "2000-10-09".
    QTest::newRow("birthday by date") << "BIRTHDAY"
                                      << "BIRTHDAY";
    QTest::newRow("birthday down") << "BIRTHDAY DESC"
                                   << "BIRTHDAY DESC";
    // Nothing of an unknown key gets into the clause. That matters because a column name in ORDER
    // BY cannot be bound as a value and has to be part of the SQL text.
    QTest::newRow("unknown sorts by name") << "ID; DROP TABLE TBL_PRIVATE"
                                           << "FULLNAME COLLATE RU";
}

void TestDirectoryStore::orderByClause()
{
    QFETCH(QString, orderBy);
    QFETCH(QString, clause);
    QCOMPARE(ContactOrderBy(orderBy), clause);
}

void TestDirectoryStore::groupsComeInRussianNameOrder()
{
    m_db->exec("DELETE FROM TBL_FOLDERS");
    for (const QString name : {"Яблоко", "ёж", "Borisov", "Ель", "абв", ""}) {
        m_db->addGroup(name, name == "ёж" ? 4242 : 0); // the tree places it; the order is by name alone
    }
    // A NULL name is read as an empty text, so it sorts next to the group named "", and the
    // expected list starts with two empty strings.
    m_db->exec("INSERT INTO TBL_FOLDERS (IDPARENT, FULLNAME) VALUES (0, NULL)");
    const QList<GroupRecord> groups = m_store.groups();
    QCOMPARE(namesOf(groups), (QStringList{"", "", "абв", "ёж", "Ель", "Яблоко", "Borisov"}));
    QCOMPARE(groups.at(3).idParent, 4242);
    // ёж is absent here: this walk goes by the stored parent, which is 4242, and not by where the
    // tree would show a group whose parent does not exist.
    QCOMPARE(subgroupNames(m_store, 0), (QStringList{"", "", "абв", "Ель", "Яблоко", "Borisov"}));
}

void TestDirectoryStore::walksListOnlyTheGroupAsked()
{
    const qint64 inner = m_db->addGroup("Вложенная", m_a);
    m_db->addGroup("Ещё", m_a);
    m_db->addContact(inner, "Внутри");
    QCOMPARE(subgroupNames(m_store, m_a), (QStringList{"Вложенная", "Ещё"}));
    QCOMPARE(subgroupNames(m_store, inner), QStringList{});
    QCOMPARE(subgroupNames(m_store, 0), (QStringList{"А", "Б"}));
    // The walk does not descend: Внутри belongs to the group nested in А and is not listed for А
    // itself.
    QCOMPARE(contactNames(m_store, m_a, "FULLNAME"), (QStringList{"Два", "Один"}));
    QCOMPARE(contactNames(m_store, 0, "FULLNAME"), QStringList{"Четыре"});
    QCOMPARE(contactNames(m_store, inner, "FULLNAME"), QStringList{"Внутри"});
    // A group that does not exist gives an empty walk and no failure, unlike storedGroup(), which
    // throws for a missing row.
    QCOMPARE(contactNames(m_store, 9999, "FULLNAME"), QStringList{});
    QCOMPARE(contactNames(m_store, std::nullopt, "FULLNAME"), (QStringList{"Внутри", "Два", "Один", "Три", "Четыре"}));

    // Each record carries its own row's IDs.
    QList<qint64> parents;
    m_store.forEachContact(m_a, "FULLNAME", [&](const ContactRecord& c) {
        // In a lambda a failing QCOMPARE returns from the lambda only. The test is marked as
        // failed, the ID is not added, and the walk goes on.
        QCOMPARE(c.idParent, m_a);
        parents << c.id;
    });
    // The IDs follow the name order, Два before Один, not the order of insertion.
    QCOMPARE(parents, (QList<qint64>{m_two, m_one}));
    m_store.forEachSubgroup(m_a, [&](const GroupRecord& g) { QCOMPARE(g.idParent, m_a); });
}

void TestDirectoryStore::groupsUnderTheRootAreThoseTheTreeShowsThere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("underRoot");
    QTest::newRow("top-level groups only") << "plain" << QStringList{"А", "Б"};
    // А itself is gone, and its subgroup moves up to the root, sorted among the top-level groups
    // by name.
    QTest::newRow("subgroups of a deleted group") << "deleted parent" << QStringList{"Б", "Вложенная"};
    QTest::newRow("parent that never existed") << "orphan" << QStringList{"А", "Б", "Бездомная"};
    // No member of a cycle can be reached from the root through its parents, so both are listed at
    // the root; otherwise they would be shown nowhere.
    QTest::newRow("a cycle of parents") << "cycle" << QStringList{"А", "Б", "Круг 1", "Круг 2"};
    QTest::newRow("its own parent") << "self" << QStringList{"А", "Б", "Сама себе"};
}

void TestDirectoryStore::groupsUnderTheRootAreThoseTheTreeShowsThere()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, underRoot);
    // Below each: a group with an existing parent, which stays under it.
    if (kind == "deleted parent") {
        // The inner call runs first and its ID becomes the parent of Внучка. Since that parent
        // exists, Внучка must not appear under the root, although its grandparent is deleted.
        m_db->addGroup("Внучка", m_db->addGroup("Вложенная", m_a));
        m_db->exec("DELETE FROM TBL_FOLDERS WHERE ID = ?", {m_a});
    } else if (kind == "orphan") {
        m_db->addGroup("Внучка", m_db->addGroup("Бездомная", 4242));
    } else if (kind == "cycle") {
        const qint64 one = m_db->addGroup("Круг 1");
        const qint64 two = m_db->addGroup("Круг 2", one);
        // The cycle has to be closed afterwards by an UPDATE, because the ID of Круг 2 is not
        // known when Круг 1 is added. Внучка then hangs below the cycle without being part of it.
        m_db->exec("UPDATE TBL_FOLDERS SET IDPARENT = ? WHERE ID = ?", {two, one});
        m_db->addGroup("Внучка", two);
    } else if (kind == "self") {
        const qint64 self = m_db->addGroup("Сама себе");
        m_db->exec("UPDATE TBL_FOLDERS SET IDPARENT = ID WHERE ID = ?", {self});
        m_db->addGroup("Внучка", m_a);
    }
    QStringList names;
    m_store.forEachGroupUnderRoot([&](const GroupRecord& g) { names << g.fullName; });
    QCOMPARE(names, underRoot);
    // The same as the tree's first level.
    QStringList placedAtRoot;
    // The tree's placement is worked out separately by ArrangeGroups(), so the root's list and the
    // tree could drift apart. Comparing the two lists checks the order as well as the membership.
    for (const PlacedGroup& placed : ArrangeGroups(m_store.groups())) {
        if (placed.shownUnder == 0) {
            placedAtRoot << placed.group.fullName;
        }
    }
    QCOMPARE(names, placedAtRoot);
}

void TestDirectoryStore::storedRowsAreReadAsTheyAreNow()
{
    // The row is changed by SQL after the fixture was set up, past the store, so the new name and
    // parent can only come from a fresh read of the database.
    m_db->exec("UPDATE TBL_FOLDERS SET FULLNAME = 'Переименована', IDPARENT = ? WHERE ID = ?", {m_b, m_a});
    const GroupRecord group = m_store.storedGroup(m_a);
    QCOMPARE(group.id, m_a);
    QCOMPARE(group.idParent, m_b);
    QCOMPARE(group.fullName, QStringLiteral("Переименована"));
    m_db->exec("UPDATE TBL_PRIVATE SET PHONE = '222', BIRTHDAY = '2000-02-29' WHERE ID = ?", {m_one});
    const ContactRecord contact = m_store.storedContact(m_one);
    QCOMPARE(contact.idParent, m_a);
    QCOMPARE(contact.fields.fullName, QStringLiteral("Один"));
    QCOMPARE(contact.fields.phone, QStringLiteral("222"));
    QCOMPARE(contact.fields.birthday, std::optional<QDate>(QDate(2000, 2, 29)));
}

void TestDirectoryStore::contactIsFetchedById()
{
    const qint64 full =
        m_db->addContact(m_b, "Полный", "2000-03-05", {"111\r\n222", "Москва", "Завод", "a@b.ru", "Любит чай"});
    const auto found = m_store.contact(full);
    QVERIFY(found);
    QCOMPARE(found->id, full);
    QCOMPARE(found->idParent, m_b);
    const ContactFields& f = found->fields;
    QCOMPARE(QStringList({f.fullName, f.phone, f.adress, f.workPhone, f.internet, f.kommentary}),
             (QStringList{"Полный", "111\r\n222", "Москва", "Завод", "a@b.ru", "Любит чай"}));
    QCOMPARE(f.birthday, std::optional<QDate>(QDate(2000, 3, 5)));

    // Null columns read as empty texts and no birthday.
    const qint64 bare = m_db->insert("INSERT INTO TBL_PRIVATE (IDPARENT) VALUES (0)");
    const auto empty = m_store.contact(bare);
    QVERIFY(empty);
    QCOMPARE(empty->fields.fullName + empty->fields.phone + empty->fields.kommentary, QString());
    QCOMPARE(empty->fields.birthday, std::nullopt);

    // For a missing ID contact() returns an empty optional, where storedContact() throws; callers
    // choose between them by whether a missing row is an error.
    QVERIFY(!m_store.contact(bare + 1000));
    m_db->exec("DELETE FROM TBL_PRIVATE WHERE ID = ?", {full});
    QVERIFY(!m_store.contact(full));
}

void TestDirectoryStore::idsBeyond32BitsAreKept()
{
    // Both IDs are above 4294967296, the number of values 32 bits can hold. Cut to its low 32 bits
    // the group's ID would be 705032704, and that is the ID the trap group Ловушка gets.
    const qint64 bigGroup = 5000000000LL;
    const qint64 bigContact = 6000000001LL;
    m_db->exec("INSERT INTO TBL_FOLDERS (ID, IDPARENT, FULLNAME) VALUES (?, 0, 'Большая')", {bigGroup});
    m_db->exec("INSERT INTO TBL_PRIVATE (ID, IDPARENT, FULLNAME) VALUES (?, 0, 'Далёкий')", {bigContact});
    // Numbers that a cut to 32 bits would turn into other rows' IDs.
    m_db->exec("INSERT INTO TBL_FOLDERS (ID, IDPARENT, FULLNAME) VALUES (?, 0, 'Ловушка')", {bigGroup & 0xffffffff});

    m_store.moveContact(bigContact, bigGroup);
    QCOMPARE(contactNames(m_store, bigGroup, "FULLNAME"), QStringList{"Далёкий"});
    QCOMPARE(m_store.contact(bigContact)->idParent, bigGroup);
    m_store.forEachSubgroup(0, [&](const GroupRecord& g) {
        if (g.fullName == "Большая") {
            QCOMPARE(g.id, bigGroup);
        }
    });
    const qint64 added = m_store.insertContact(bigGroup, ContactFields{"Новый", {}, {}, {}, {}, {}, {}});
    QCOMPARE(m_store.contact(added)->idParent, bigGroup);
    m_store.renameGroup(bigGroup, "Огромная");
    m_store.updateContact(bigContact, ContactFields{"Совсем далёкий", {}, {}, {}, {}, {}, {}});
    QCOMPARE(contactNames(m_store, bigGroup, "FULLNAME"), (QStringList{"Новый", "Совсем далёкий"}));
    m_store.deleteGroup(bigGroup);
    // Ловушка is still there, so the delete used the full ID; it comes last because 705032704 is
    // larger than the IDs of the fixture's groups.
    QCOMPARE(m_db->rows("SELECT FULLNAME FROM TBL_FOLDERS ORDER BY ID"), (QStringList{"А", "Б", "Ловушка"}));
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_PRIVATE WHERE ID IN (?, ?)", {bigContact, added}).toInt(), 0);
}

void TestDirectoryStore::failedQueryThrowsAndHandsOverNoRow()
{
    // With the table renamed, each statement on TBL_PRIVATE fails, which stands for any query the
    // database rejects.
    m_db->exec("ALTER TABLE TBL_PRIVATE RENAME TO TBL_PRIVATE_AWAY");
    int handed = 0;
    const auto failure =
        failureOf([&] { m_store.forEachContact(m_a, "FULLNAME", [&](const ContactRecord&) { ++handed; }); });
    QVERIFY(failure);
    QVERIFY2(failure->description.contains("TBL_PRIVATE"), qPrintable(failure->description));
    QCOMPARE(handed, 0);
    // A failed query must throw and not come back as an empty optional, which would read as "there
    // is no such contact".
    QVERIFY(failureOf([&] { m_store.contact(m_one); }));
    QVERIFY(failureOf([&] { m_store.insertContact(0, ContactFields{}); }));
}

// The guiless main creates a QCoreApplication without a window system, so the store and what it
// uses must work without widgets.
QTEST_GUILESS_MAIN(TestDirectoryStore)
#include "TestDirectoryStore.moc"
