#pragma once
#include "ListRow.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class QSqlQuery;

// The seven columns of the contact list; each key is also the column of
// TBL_PRIVATE the contacts are sorted by when its header is clicked.
QList<ListColumn> ContactListColumns();

// Images of the list and the tree, 1-based as rows and nodes name them.
enum VestrelImage {
    kImageGroup = 1,
    kImageRoot = 2,
    kImageContact = 3,
};
QList<QIcon> VestrelImages();

// Where the columns of a "SELECT * FROM TBL_FOLDERS" or "SELECT * FROM
// TBL_PRIVATE" query are, looked up once per query rather than once per row.
struct RowFields
{
    explicit RowFields(const QSqlQuery& query);
    int id, idParent, fullName, phone, adress, workPhone, internet, kommentary, birthday;

    // A birthday as the list shows it, by its stored text: a year has few
    // days, and reading a date text is slow next to a lookup.
    struct Birthday
    {
        QVariant tag; // the date, or the empty text
        QString text; // "5 март"
    };
    mutable QHash<QString, Birthday> birthdays;
};

// A group row at 1-based `position` from the current row of a TBL_FOLDERS
// query. `previous` is what the list held at that position before, if
// anything: a group row leaves the birthday's tag as it was.
ListRow GroupRow(int position, const QSqlQuery& query, const RowFields& fields, const ListRow* previous);
// A contact row at 1-based `position` from the current row of a TBL_PRIVATE query.
ListRow ContactRow(int position, const QSqlQuery& query, const RowFields& fields);

// True when the row is listed under `filter`: an empty filter lists every
// row; otherwise the lower-cased filter must occur in the lower-cased row
// text or in one of the sub-item texts.
bool RowPassesFilter(const ListRow& row, const QString& filter);

// The ORDER BY text of the contact queries for `orderBy` ("PHONE",
// "BIRTHDAY DESC"): text columns in the Russian case-insensitive order,
// BIRTHDAY by date. Only the list's own column keys are accepted; anything
// else sorts by name.
QString ContactOrderBy(const QString& orderBy);

// The detail line of a row: the row text and, for each sub-item, one space
// and its text with every line break turned into one space.
QString DetailLine(const ListRow& row);

// The ID after the three letters of a row tag or node key ("PVT12" -> 12);
// nothing when the text is not of that form.
std::optional<qint32> IdOfKey(const QString& key);
