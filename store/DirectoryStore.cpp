#include "DirectoryStore.h"

#include "Database.h"
#include "DayMonth.h"
#include "GroupTree.h"
#include "SqlError.h"
#include "SqliteStatement.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

// The engine's own code for "not found": an update or delete by ID found no
// row because another program removed it meanwhile.
constexpr qint32 kRowGone = 12; // SQLITE_NOTFOUND

const QString kContactGone = QStringLiteral("Контакт не найден в базе данных: его удалила другая программа. "
                                            "Изменения не сохранены.");
const QString kGroupGone = QStringLiteral("Группа не найдена в базе данных: её удалила другая программа. "
                                          "Изменения не сохранены.");

QString collated(const QString& column)
{
    return column + QStringLiteral(" COLLATE ") + QLatin1String(kRussianCollation);
}

// A query on the program's connection, prepared; a walk reads it forward only.
QSqlQuery prepared(const QString& sql)
{
    QSqlQuery query(dbConnection());
    query.setForwardOnly(true);
    Prepare(query, sql);
    return query;
}

void requireRow(const QSqlQuery& query, const QString& description)
{
    if (query.numRowsAffected() == 0) {
        throw SqlError(kRowGone, description);
    }
}

// After a walk of `query`: throws the failure that ended it early, if any.
void throwIfWalkFailed(const QSqlQuery& query)
{
    if (query.lastError().isValid()) {
        throw SqlError::from(query.lastError());
    }
}

// Throws the vanished-row report when group `id` is not in the file.
void requireGroup(qint64 id)
{
    if (id == 0) {
        return; // the root is always there
    }
    QSqlQuery group = prepared(QStringLiteral("SELECT count(*) FROM TBL_FOLDERS WHERE ID = ?"));
    group.addBindValue(id);
    Exec(group);
    const bool exists = group.next() && group.value(0).toLongLong() > 0;
    throwIfWalkFailed(group);
    if (!exists) {
        throw SqlError(kRowGone, kGroupGone);
    }
}

// Where the columns of a "SELECT *" query are, looked up once per query
// rather than once per row; -1 for a column the table lacks.
struct Columns
{
    explicit Columns(const SqliteStatement& query)
    {
        id = query.column("ID");
        idParent = query.column("IDPARENT");
        fullName = query.column("FULLNAME");
        phone = query.column("PHONE");
        adress = query.column("ADRESS");
        workPhone = query.column("WORKPHONE");
        internet = query.column("INTERNET");
        kommentary = query.column("KOMMENTARY");
        birthday = query.column("BIRTHDAY");
    }
    int id, idParent, fullName, phone, adress, workPhone, internet, kommentary, birthday;
};

// The walks read through the engine's own calls: each text is made once from
// the file's UTF-8, which is most of what a refill of a long list costs.
void walkGroups(SqliteStatement& query, const DirectoryStore::EachGroup& each)
{
    bool more = query.next();
    const Columns columns(query); // once the first step has read the table as it now is
    GroupRecord group;
    for (; more; more = query.next()) {
        group.id = query.number(columns.id);
        group.idParent = query.number(columns.idParent);
        group.fullName = query.text(columns.fullName);
        each(group);
    }
}

void walkContacts(SqliteStatement& query, const DirectoryStore::EachContact& each, bool textsAsUtf8 = false)
{
    bool more = query.next();
    const Columns columns(query); // once the first step has read the table as it now is
    // Birthdays by their stored text: a year has few days, and reading a
    // date text is slow next to a lookup.
    QHash<QByteArray, std::optional<QDate>> birthdays;
    ContactRecord contact;
    ContactFields& fields = contact.fields;
    for (; more; more = query.next()) {
        contact.id = query.number(columns.id);
        contact.idParent = query.number(columns.idParent);
        if (textsAsUtf8) {
            contact.stored = {query.utf8(columns.fullName), query.utf8(columns.phone),
                              query.utf8(columns.adress),   query.utf8(columns.workPhone),
                              query.utf8(columns.internet), query.utf8(columns.kommentary)};
        } else {
            fields.fullName = query.text(columns.fullName);
            fields.phone = query.text(columns.phone);
            fields.adress = query.text(columns.adress);
            fields.workPhone = query.text(columns.workPhone);
            fields.internet = query.text(columns.internet);
            fields.kommentary = query.text(columns.kommentary);
        }
        if (query.isNull(columns.birthday)) {
            fields.birthday.reset();
        } else {
            const QByteArrayView stored = query.utf8(columns.birthday);
            auto known = birthdays.constFind(QByteArray::fromRawData(stored.data(), stored.size()));
            if (known == birthdays.constEnd()) {
                known = birthdays.insert(stored.toByteArray(), ParseStoredDate(query.text(columns.birthday)));
            }
            fields.birthday = *known;
        }
        each(contact);
    }
}

// Binds the fields in the column order FULLNAME, PHONE, ADRESS, WORKPHONE,
// INTERNET, KOMMENTARY, BIRTHDAY.
void bindFields(QSqlQuery& query, const ContactFields& fields)
{
    query.addBindValue(fields.fullName);
    query.addBindValue(fields.phone);
    query.addBindValue(fields.adress);
    query.addBindValue(fields.workPhone);
    query.addBindValue(fields.internet);
    query.addBindValue(fields.kommentary);
    query.addBindValue(fields.birthday ? QVariant(StoredDateText(*fields.birthday))
                                       : QVariant(QMetaType(QMetaType::QString)));
}

} // namespace

QList<GroupRecord> DirectoryStore::groups() const
{
    SqliteStatement query(("SELECT * FROM TBL_FOLDERS ORDER BY " + collated("FULLNAME")).toUtf8().constData());
    QList<GroupRecord> groups;
    walkGroups(query, [&groups](const GroupRecord& group) { groups.append(group); });
    return groups;
}

void DirectoryStore::forEachSubgroup(qint64 idParent, const EachGroup& each) const
{
    SqliteStatement query(
        ("SELECT * FROM TBL_FOLDERS WHERE IDPARENT = ? ORDER BY " + collated("FULLNAME")).toUtf8().constData());
    query.bind(1, idParent);
    walkGroups(query, each);
}

void DirectoryStore::forEachGroupUnderRoot(const EachGroup& each) const
{
    // The tree's own placement, so that the list and the tree never differ.
    for (const PlacedGroup& placed : ArrangeGroups(groups())) {
        if (placed.shownUnder == 0) {
            each(placed.group);
        }
    }
}

void DirectoryStore::forEachContact(qint64 idParent, const QString& orderBy, const EachContact& each,
                                    bool textsAsUtf8) const
{
    SqliteStatement query(
        ("SELECT * FROM TBL_PRIVATE WHERE IDPARENT = ? ORDER BY " + ContactOrderBy(orderBy)).toUtf8().constData());
    query.bind(1, idParent);
    walkContacts(query, each, textsAsUtf8);
}

void DirectoryStore::forEachContact(const QString& orderBy, const EachContact& each, bool textsAsUtf8) const
{
    SqliteStatement query(("SELECT * FROM TBL_PRIVATE ORDER BY " + ContactOrderBy(orderBy)).toUtf8().constData());
    walkContacts(query, each, textsAsUtf8);
}

void DirectoryStore::forEachContactUnsorted(const EachContact& each) const
{
    SqliteStatement query("SELECT * FROM TBL_PRIVATE");
    walkContacts(query, each);
}

std::optional<ContactRecord> DirectoryStore::contact(qint64 id) const
{
    SqliteStatement query("SELECT * FROM TBL_PRIVATE WHERE ID = ?");
    query.bind(1, id);
    std::optional<ContactRecord> found;
    walkContacts(query, [&found](const ContactRecord& contact) { found = contact; });
    return found;
}

GroupRecord DirectoryStore::storedGroup(qint64 id) const
{
    SqliteStatement query("SELECT * FROM TBL_FOLDERS WHERE ID = ?");
    query.bind(1, id);
    std::optional<GroupRecord> found;
    walkGroups(query, [&found](const GroupRecord& group) { found = group; });
    if (!found) {
        throw SqlError(kRowGone, kGroupGone);
    }
    return *found;
}

ContactRecord DirectoryStore::storedContact(qint64 id) const
{
    std::optional<ContactRecord> found = contact(id);
    if (!found) {
        throw SqlError(kRowGone, kContactGone);
    }
    return *found;
}

qint64 DirectoryStore::insertGroup(const QString& fullName) const
{
    QSqlQuery query = prepared(QStringLiteral("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES (?)"));
    query.addBindValue(fullName);
    Exec(query);
    return query.lastInsertId().toLongLong();
}

void DirectoryStore::renameGroup(qint64 id, const QString& fullName) const
{
    QSqlQuery query = prepared(QStringLiteral("UPDATE TBL_FOLDERS SET FULLNAME = ? WHERE ID = ?"));
    query.addBindValue(fullName);
    query.addBindValue(id);
    Exec(query);
    requireRow(query, kGroupGone);
}

void DirectoryStore::deleteGroup(qint64 id) const
{
    // Both or neither: the contacts never go while their group stays.
    WriteTransaction transaction;
    {
        QSqlQuery contacts = prepared(QStringLiteral("DELETE FROM TBL_PRIVATE WHERE IDPARENT = ?"));
        contacts.addBindValue(id);
        Exec(contacts);
        QSqlQuery group = prepared(QStringLiteral("DELETE FROM TBL_FOLDERS WHERE ID = ?"));
        group.addBindValue(id);
        Exec(group);
        requireRow(group, kGroupGone);
    }
    transaction.commit();
}

qint64 DirectoryStore::insertContact(qint64 idParent, const ContactFields& fields) const
{
    // The group is looked up in the same transaction as the insert: another
    // program cannot delete it in between, and a contact is never stored
    // under a group that is gone.
    WriteTransaction transaction;
    qint64 id = 0;
    {
        requireGroup(idParent);
        QSqlQuery query =
            prepared(QStringLiteral("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, ADRESS, WORKPHONE, "
                                    "INTERNET, KOMMENTARY, BIRTHDAY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        query.addBindValue(idParent);
        bindFields(query, fields);
        Exec(query);
        id = query.lastInsertId().toLongLong();
    }
    transaction.commit();
    return id;
}

void DirectoryStore::updateContact(qint64 id, const ContactFields& fields) const
{
    QSqlQuery query =
        prepared(QStringLiteral("UPDATE TBL_PRIVATE SET FULLNAME = ?, PHONE = ?, ADRESS = ?, "
                                "WORKPHONE = ?, INTERNET = ?, KOMMENTARY = ?, BIRTHDAY = ? WHERE ID = ?"));
    bindFields(query, fields);
    query.addBindValue(id);
    Exec(query);
    requireRow(query, kContactGone);
}

void DirectoryStore::deleteContact(qint64 id) const
{
    QSqlQuery query = prepared(QStringLiteral("DELETE FROM TBL_PRIVATE WHERE ID = ?"));
    query.addBindValue(id);
    Exec(query);
    requireRow(query, kContactGone);
}

void DirectoryStore::moveContact(qint64 id, qint64 idParent) const
{
    // As for an insert: the target group is looked up in the move's own
    // transaction, so a contact never lands under a group that is gone.
    WriteTransaction transaction;
    {
        requireGroup(idParent);
        QSqlQuery query = prepared(QStringLiteral("UPDATE TBL_PRIVATE SET IDPARENT = ? WHERE ID = ?"));
        query.addBindValue(idParent);
        query.addBindValue(id);
        Exec(query);
        requireRow(query, kContactGone);
    }
    transaction.commit();
}

QString ContactOrderBy(const QString& orderBy)
{
    static const QStringList textColumns{QStringLiteral("FULLNAME"), QStringLiteral("PHONE"),
                                         QStringLiteral("ADRESS"),   QStringLiteral("WORKPHONE"),
                                         QStringLiteral("INTERNET"), QStringLiteral("KOMMENTARY")};
    QString column = orderBy;
    bool descending = false;
    if (column.endsWith(QLatin1String(" DESC"))) {
        column.chop(5);
        descending = true;
    }
    QString clause;
    if (textColumns.contains(column)) {
        clause = collated(column);
    } else if (column == QLatin1String("BIRTHDAY")) {
        clause = column; // 'YYYY-MM-DD' text sorts as the dates do, Null first
    } else {
        clause = collated(QStringLiteral("FULLNAME"));
    }
    return descending ? clause + QStringLiteral(" DESC") : clause;
}
