#pragma once
#include <QList>
#include <QString>
#include <QVariant>

// One sub-item of a list row: shown in the column after the previous one.
struct ListCell
{
    QString key;  // e.g. "PROBLEM3": fixed by the row's position; empty when its column makes it
    QString text; // as shown (line breaks are drawn as spaces)
    QVariant tag; // hidden value the logic reads back
    bool bold = false;

    bool operator==(const ListCell&) const = default;
};

// One row of a list made whole as strings (RowListModel::item), for the
// logic that reads a row at a time; the lists keep rows of their own types.
struct ListRow
{
    QString key;   // "TEMPID3", "DATES3"; empty when the first column makes it from the position
    qint64 id = 0; // ID of the database row shown; 0 when the row shows none
    QString text;  // first column
    int icon = 0;  // 1-based index into the list's images; 0 = none
    QVariant tag;  // "PVT12", "FLD3", a task's VYPOLNEN, a date's ID
    bool bold = false;
    QList<ListCell> cells; // sub-items 1..n, columns 2..n+1
    QVariant value;        // what the logic needs of the row beyond what it shows, e.g. a task's due moment

    bool operator==(const ListRow&) const = default;
};

// Both are moved as plain memory when a list of them grows: every member is.
Q_DECLARE_TYPEINFO(ListCell, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ListRow, Q_RELOCATABLE_TYPE);

// One column of such a list.
struct ListColumn
{
    QString key;     // "FULLNAME", "DATETIME"
    QString caption; // header text
    int widthTwips = 1440;
    // When set, the key of every row (first column) or sub-item (the others)
    // that leaves its own empty: this text followed by the row's position.
    // A list of 100,000 rows then keeps no key strings of its own.
    QString positionKey = {};
};
