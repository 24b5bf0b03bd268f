#pragma once
#include "ContactRecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Every statement of the phone directory, on the program's connection
// (dbConnection). Each call throws SqlError when the engine refuses it; an
// update, move or delete of a row that is no longer there (another program
// removed it) throws SqlError with the engine's code 12 ("not found") and a
// message saying that the change was not saved. All values are bound.
//
// The walks call `each` once per row, in order, while the query is read, so
// that no list of all rows is built on the way; a failure after some rows
// throws once those rows have been handed over.
class DirectoryStore
{
public:
    using EachGroup = std::function<void(const GroupRecord&)>;
    using EachContact = std::function<void(const ContactRecord&)>;

    // Every group, in the Russian order of their names (the tree's order).
    QList<GroupRecord> groups() const;
    // The groups directly under group `idParent` (0: the root), by name.
    void forEachSubgroup(qint64 idParent, const EachGroup& each) const;
    // The groups the tree shows directly under the root, by name: those of
    // IDPARENT 0 and, as ArrangeGroups places them, those whose parent is
    // missing or that lie on a cycle of parents. The root's list shows these,
    // so that every group of the tree has a row to rename or delete it from.
    void forEachGroupUnderRoot(const EachGroup& each) const;
    // The contacts of group `idParent` (0: the root) in the order `orderBy`
    // names (see ContactOrderBy). With `textsAsUtf8` each contact holds its
    // texts in `stored` instead, for a visitor that keeps them in a form of
    // its own.
    void forEachContact(qint64 idParent, const QString& orderBy, const EachContact& each,
                        bool textsAsUtf8 = false) const;
    // The contacts of every group in the order `orderBy` names.
    void forEachContact(const QString& orderBy, const EachContact& each, bool textsAsUtf8 = false) const;
    // The contacts of every group in the table's own order: no sorting, so
    // the walk holds the file's read lock only as long as the rows take to read.
    void forEachContactUnsorted(const EachContact& each) const;
    // The contact with this ID; none when there is no such row.
    std::optional<ContactRecord> contact(qint64 id) const;
    // The group, or the contact, as stored now, for a dialog that edits it:
    // a row that is no longer there throws the report of a vanished row.
    GroupRecord storedGroup(qint64 id) const;
    ContactRecord storedContact(qint64 id) const;

    // A new top-level group; returns its ID.
    qint64 insertGroup(const QString& fullName) const;
    void renameGroup(qint64 id, const QString& fullName) const;
    // Deletes the group and every contact in it, both or neither: when any
    // step fails, both tables stay as they were.
    void deleteGroup(qint64 id) const;

    // A new contact in group `idParent`; returns its ID. A group that is no
    // longer there (another program deleted it) throws the report of a
    // vanished group and stores nothing.
    qint64 insertContact(qint64 idParent, const ContactFields& fields) const;
    // Rewrites every field of the contact; its group stays.
    void updateContact(qint64 id, const ContactFields& fields) const;
    void deleteContact(qint64 id) const;
    // Puts the contact into group `idParent` (0: the root).
    void moveContact(qint64 id, qint64 idParent) const;
};

// The ORDER BY text of the contact queries for `orderBy` ("PHONE",
// "BIRTHDAY DESC"): text columns in the Russian case-insensitive order,
// BIRTHDAY by date, Null first. Only the list's own column keys are
// accepted, each optionally followed by " DESC"; anything else sorts by name.
QString ContactOrderBy(const QString& orderBy);
