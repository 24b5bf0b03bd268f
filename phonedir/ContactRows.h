#pragma once
#include "DirectoryStore.h"
#include "RowListModel.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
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

// The list's text of a birthday by its day and month ("5 март"), made once
// per day and month however many contacts share it.
QString BirthdayCaption(const QDate& date);

// One row of the contact list: a group or a contact, with its texts as the
// UTF-8 the walk read. The list shows the name, then PHONE, ADRESS,
// WORKPHONE, INTERNET, KOMMENTARY and the birthday as sub-items 1 to 6; the
// row's tag is "FLD" or "PVT" and the ID, sub-item 1's "FLD" and the ID of
// the group it lies in.
struct ContactListRow
{
    // What sub-item 6's tag holds.
    enum class BirthdayTag : quint8 {
        Nothing, // no tag: a group row where the list had no row before
        Empty,   // the empty text: a contact with no birthday
        Date,    // `birthday`
    };

    qint64 id = 0;
    qint64 idParent = 0; // the contact's group, the group's parent; 0: the root
    bool group = false;
    BirthdayTag birthdayTag = BirthdayTag::Nothing;
    QDate birthday;
    QByteArray fullName, phone, adress, workPhone, internet, kommentary;

    bool operator==(const ContactListRow&) const = default;

    // The text of column `column` (0 the name, 6 the birthday), decoded.
    QString text(int column) const;
    // "FLD12" or "PVT12".
    QString tag() const;
};

// A group row. `previous` is the row the list held at that position before,
// if any: a group row leaves the birthday's tag as it was.
ContactListRow GroupRow(const GroupRecord& group, const ContactListRow* previous);
// A contact row from a walk with textsAsUtf8: its texts are the stored bytes.
ContactListRow ContactRow(const ContactRecord& contact);
// The same written over `row`, into the memory its texts hold
// (TypedRowListModel::putRowWith); returns whether the row changed.
bool WriteContactRow(ContactListRow& row, const ContactRecord& contact);

// The contact list's model: its keys come from the columns ("ID" and
// "PHONE" to "BIRTHDAY", each followed by the row's position).
class ContactListModel : public TypedRowListModel<ContactListRow>
{
public:
    explicit ContactListModel(QObject* parent = nullptr);

protected:
    int cellCountAt(int row) const override;
    qint64 idAt(int row) const override;
    int iconAt(int row) const override;
    QString textAt(int row, int column) const override;
    QString shownTextAt(int row, int column) const override;
    QVariant tagAt(int row, int column) const override;
    bool boldAt(int row, int column) const override;
};

// True when the row is listed under `filter`: an empty filter lists every
// row; otherwise the lower-cased filter must occur in the lower-cased row
// text or in one of the sub-item texts.
bool RowPassesFilter(const ContactListRow& row, const QString& filter);

// The detail line of a row: the row text and, for each sub-item, one space
// and its text with every line break turned into one space.
QString DetailLine(const ContactListRow& row);

// The ID after the three letters of a node key or row tag ("FLD12" -> 12);
// nothing when the text is not of that form.
std::optional<qint64> IdOfKey(const QString& key);
