#pragma once
#include "ContactMapping.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// The lines of `text` (ended by LF, CR LF or a lone CR) trimmed, blank ones
// left out, joined by ", ": a value that must fit on one line of a field.
QString OnOneLine(const QString& text);

// The parts trimmed, blank ones left out, joined by `separator`.
QString JoinNonBlank(const QStringList& parts, const QString& separator);

// Gathers what a vCard's properties or a CSV row's columns say of one contact
// and makes the seven fields of it by one set of rules, whichever file it
// came from. Every text is added as the file gives it, already unescaped and
// decoded; the builder puts it on one line where a field keeps one line per
// item, and leaves out what is blank.
class ContactBuilder
{
public:
    // The fields an exact text may override (our own export's columns).
    enum class Field { FullName, Phone, Adress, WorkPhone, Internet, Kommentary };

    // `line`: where the card or row starts in the file, from 1.
    explicit ContactBuilder(int line);

    // The first name given wins; parts are a vCard's N in their order there:
    // family, given, additional, prefix, suffix, shown as "prefix family
    // given additional suffix".
    void addFullName(const QString& name);
    void addNameParts(const QStringList& familyGivenAdditionalPrefixSuffix);

    // A phone line "words number"; a work phone goes to the work field, after
    // the organisations and titles.
    void addPhone(const QString& typeWords, const QString& number, bool work);
    // An address line "words street, extended, PO box, city, region, code,
    // country" from the parts in a vCard's ADR order (PO box, extended,
    // street, city, region, code, country), or one written as a whole.
    void addAddress(const QString& typeWords, const QStringList& adrParts);
    void addAddressLine(const QString& typeWords, const QString& address);
    void addInternet(const QString& address);

    // Each organisation (its parts, such as the company and the department,
    // joined by ", ") with its titles: those of its group, else the n-th
    // title without a group with the n-th organisation without one; titles
    // left over follow them. They open the work field; a contact with no
    // name is named by its first organisation.
    void addOrganisation(const QStringList& parts, const QByteArray& group = {});
    void addTitle(const QString& title, const QByteArray& group = {});

    // A group the contact is in: the first is its group, the others are
    // listed in the comment as "Другие группы: ...". Google's own groups
    // (myContacts, starred and the labels its CSV marks with "* ") are left
    // out, repeats are dropped; false once more than kMaxCategories different
    // groups were given at `line`, and the contact is then not stored.
    bool addGroup(const QString& group, int line);
    // A group named as it is, Google's names too: what our own export writes.
    void addGroupAsNamed(const QString& group);

    // A note, in the comment before the labelled lines.
    void addNote(const QString& note);
    // A line "label: value" of the comment.
    void addLabelled(const QString& label, const QString& value);
    // The birthday as written and as read: the first real day is the
    // birthday (its year, unless `noYear`, in the comment as "Год рождения:
    // YYYY"); another, or one that is no day, goes to the comment as
    // "День рождения: ...".
    void addBirthday(const QString& written, const std::optional<FileDate>& date, bool noYear = false);
    bool hasBirthday() const;

    // The exact text of a field, which wins over whatever the rest gives.
    void setExact(Field field, const QString& text);
    // Fields whose lines end with CR LF, where the rest of the file gives
    // them LF (an exact text is taken as it is).
    void setExactCrlf(Field field);
    void setExactGroup(const QString& group);
    void setExactBirthday(const std::optional<QDate>& birthday);

    // A name for a contact that has neither a name nor an organisation.
    void setNameOfLastResort(const QString& name);

    void countBinary();
    void addReadingNote(int line, const QString& note);

    // The contact; the builder is spent.
    ImportedContact finish();

private:
    struct Org
    {
        QByteArray group;
        QString text;
        QStringList titles;
    };

    ImportedContact m_contact;
    QString m_fullName;
    QString m_nameOfParts;
    QString m_lastResortName;
    bool m_sawNameParts = false;
    QString m_phone;
    QString m_adress;
    QString m_internet;
    QString m_notes;
    QStringList m_workPhones;
    QStringList m_labelled;
    QList<Org> m_orgs;
    QList<Org> m_titles;
    QStringList m_groups;
    QSet<QString> m_seenGroups;
    int m_tooManyGroupsAt = 0;
    std::optional<QDate> m_birthday;
    QHash<int, QString> m_exact; // by Field
    QList<Field> m_exactCrlf;
    std::optional<QString> m_exactGroup;
    std::optional<std::optional<QDate>> m_exactBirthday;
};
