#pragma once
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <optional>

// The directory's records, shared by the store, the windows and the
// exchange of contacts with other programs.

// One row of TBL_FOLDERS.
struct GroupRecord
{
    qint64 id = 0;
    qint64 idParent = 0; // 0: directly under the root
    QString fullName;    // empty when Null
};

// What the contact dialog edits: every column of TBL_PRIVATE but the ID and
// the group. Texts are stored exactly as given (a null QString as Null, an
// empty one as the empty text); no birthday is stored as Null.
struct ContactFields
{
    QString fullName;
    QString phone;
    QString adress;
    QString workPhone;
    QString internet;
    QString kommentary;
    std::optional<QDate> birthday; // the day and month in the year 2000
};

// One row of TBL_PRIVATE. Texts read as Null are empty; a birthday that is
// Null or not a stored date text is none.
struct ContactRecord
{
    qint64 id = 0;
    qint64 idParent = 0; // the group; 0 for the root
    ContactFields fields;
    // Instead of the texts of `fields`, from a walk asked for them: their
    // bytes as stored, valid while the contact is visited (the birthday is
    // in `fields` all the same).
    struct
    {
        QByteArrayView fullName, phone, adress, workPhone, internet, kommentary;
    } stored;
};
