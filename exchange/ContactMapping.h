#pragma once
#include "ContactRecord.h"
#include "VCard.h"

#include <QDate>
#include <QString>

// A contact read from a file, before it is stored.
struct ImportedContact
{
    int line = 0;          // where its card or row starts in the file, from 1
    ContactFields fields;  // texts never null; an empty one is the empty text
    QString group;         // the group it goes to; empty: the root
    int binarySkipped = 0; // photos and other binary data left out
    QString error;         // why it cannot be read; it is then not stored at all
    // Stored, but with something the user should look at: line and what.
    QList<std::pair<int, QString>> notes;
};

// Makes every null text of `fields` the empty text: a field a file leaves
// out is stored as empty, as the contact dialog stores it.
void FillEmptyTexts(ContactFields& fields);

// The seven fields of a card (the mapping is described in the README).
// This and VCardOfContact may run on several threads at once.
ImportedContact ContactFromVCard(const VCard& card);

// The properties that describe a contact in a vCard 3.0 card, `group` as its
// CATEGORIES. Where the common properties would not give a field back exactly
// as it is (a line that is no phone number, a carriage return, ...), an
// X-MORVANE-<column> property carries the exact text too, so that reading the
// card back gives the same contact field for field.
QList<VCardProperty> VCardOfContact(const ContactFields& fields, const QString& group);

// A date or moment as files write it: "1985-03-05", "19850305", "--03-05",
// "--0305", "05.03.1985", "1985-03-05T10:00:00Z", "19850305T100000+0300".
// A moment in UTC or with an offset is turned into the local wall time.
struct FileDate
{
    QDate date;        // in its own year, or in 2000 when the file gave none
    QDate writtenDate; // the same before a moment's zone is applied: the day as written
    bool hasYear = false;
    bool hasTime = false;
    QTime time; // local wall time when hasTime
};
std::optional<FileDate> ParseFileDate(const QString& text);

// Russian type words of a phone line ("моб. +7 916 ...") by vCard TYPE.
QString PhoneTypeWords(const QStringList& types);

// The label of a property that has no field of its own in the comment ("Псевдоним").
QString CommentLabel(const QByteArray& name);

// The folded name (trimmed, blanks joined, case-folded) and the digits of the
// phone and work fields, which tell one contact from another: two contacts
// with the same key are taken to be the same. A contact with neither a name
// nor a digit is the same only as one with every field equal.
QString DuplicateKey(const ContactFields& fields);
