#pragma once
#include "DirectoryStore.h"
#include "ListRow.h"
#include "RowListModel.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// The seven columns of the contact list; each key is also the order the
// store sorts the contacts by when its header is clicked (ContactOrderBy).
QList<ListColumn> ContactListColumns();

// Images of the list and the tree, 1-based as rows and nodes name them.
enum VestrelImage {
    kImageGroup = 1,
    kImageRoot = 2,
    kImageContact = 3,
};
QList<QIcon> VestrelImages();

// The list's texts of birthdays by day and month, each made once per refill
// however many contacts share it.
class BirthdayCaptions
{
public:
    // "5 март"
    const QString& of(const QDate& date);

private:
    std::array<QString, 13 * 32> m_captions; // by month * 32 + day; empty until made
};

// A group row for 1-based `position` (its keys come from the list's columns,
// ContactListColumns). `previous` is what the list held at that position
// before, if anything: a group row leaves the birthday's tag as it was.
ListRow GroupRow(int position, const GroupRecord& group, const ListRow* previous);
// A contact row for 1-based `position`; its keys come from the columns too.
ListRow ContactRow(int position, const ContactRecord& contact, BirthdayCaptions& captions);
// The same row packed straight into the list's store from the contact's
// stored texts (a walk with textsAsUtf8), with no string made for it.
void PutContactRow(RowListModel& rows, const ContactRecord& contact, BirthdayCaptions& captions);
// The fields of a contact row as the list shows them: the texts of the row
// and of its sub-items 1 to 5, and the birthday of sub-item 6's tag.
ContactFields ContactFieldsOfRow(const ListRow& row);

// True when the row is listed under `filter`: an empty filter lists every
// row; otherwise the lower-cased filter must occur in the lower-cased row
// text or in one of the sub-item texts.
bool RowPassesFilter(const ListRow& row, const QString& filter);

// The detail line of a row: the row text and, for each sub-item, one space
// and its text with every line break turned into one space.
QString DetailLine(const ListRow& row);

// The ID after the three letters of a node key or row tag ("FLD12" -> 12);
// nothing when the text is not of that form.
std::optional<qint64> IdOfKey(const QString& key);
