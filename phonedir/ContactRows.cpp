/*
 * Holds the rows of the contact list, groups and contacts alike, and answers the list model's
 * questions about them. GroupRow and ContactRow build rows from database records, and
 * WriteContactRow also updates a row in place and tells whether it changed. Texts stay in the row
 * as UTF-8 bytes and are decoded when asked for, through bytesOf, which ties column numbers to
 * fields. The model, the filter and the detail line all go by that numbering. Row keys made by
 * tag() are turned back into IDs by IdOfKey.
 */
#include "ContactRows.h"

#include "DayMonth.h"
#include "Icons.h"
#include "Utf8Text.h"

#include <array>

namespace {

// Serves both as the number of text columns, 0 to 5, and as the index of the birthday column that
// follows them.
constexpr int kCells = 6;

QString oneLine(QString text)
{
    // The pair goes first: replaced one by one, "\r\n" would leave two blanks instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// The bytes of the texts of columns 0 to 5; none for the birthday's.
const QByteArray* bytesOf(const ContactListRow& row, int column)
{
    switch (column) {
    case 0:
        return &row.fullName;
    case 1:
        return &row.phone;
    case 2:
        return &row.adress;
    case 3:
        return &row.workPhone;
    case 4:
        return &row.internet;
    case 5:
        return &row.kommentary;
    default:
        return nullptr;
    }
}

} // namespace

// The order is binding: bytesOf, text() and tagAt address these columns by number, so moving one
// here means changing them too.
QList<ListColumn> ContactListColumns()
{
    return {
        {QStringLiteral("FULLNAME"), QStringLiteral("Ф.И.О."), 2500, QStringLiteral("ID")},
        {QStringLiteral("PHONE"), QStringLiteral("Телефоны"), 2500, QStringLiteral("PHONE")},
        {QStringLiteral("ADRESS"), QStringLiteral("Адрес"), 1440, QStringLiteral("ADRESS")},
        {QStringLiteral("WORKPHONE"), QStringLiteral("Работа/Учеба"), 1440, QStringLiteral("WORK")},
        {QStringLiteral("INTERNET"), QStringLiteral("Интернет"), 1440, QStringLiteral("INTERNET")},
        {QStringLiteral("KOMMENTARY"), QStringLiteral("Комментарий"), 1440, QStringLiteral("KOMMENTARY")},
        {QStringLiteral("BIRTHDAY"), QStringLiteral("Дата рождения"), 1440, QStringLiteral("BIRTHDAY")},
    };
}

QList<QIcon> VestrelImages()
{
    return {ThemedIcon(QStringLiteral("folder")), ThemedIcon(QStringLiteral("x-office-address-book")),
            ThemedIcon(QStringLiteral("avatar-default"))};
}

QString BirthdayCaption(const QDate& date)
{
    // Read by the list's thread alone, as every widget is.
    static std::array<QString, 13 * 32> captions; // by month * 32 + day; empty until made
    // The year takes no part in the index, so 29 February of any year lands in slot 2 * 32 + 29 =
    // 93. The highest, 31 December, is 12 * 32 + 31 = 415, the last of the 416. An invalid date
    // has month and day 0 and uses slot 0.
    QString& caption = captions.at(size_t(date.month() * 32 + date.day()));
    if (caption.isEmpty()) {
        caption = DayMonthCaption(date);
    }
    return caption;
}

QString ContactListRow::text(int column) const
{
    if (const QByteArray* bytes = bytesOf(*this, column)) {
        return TextFromUtf8(*bytes);
    }
    // A group row may carry a birthday taken over in GroupRow, and it must not appear as text;
    // hence the test for a group.
    if (column == kCells && birthdayTag == BirthdayTag::Date && !group) {
        return BirthdayCaption(birthday);
    }
    return {};
}

// The prefix keeps a group and a contact with the same ID apart: "FLD3" and "PVT3". IdOfKey relies
// on its being three characters long.
QString ContactListRow::tag() const
{
    return (group ? QStringLiteral("FLD") : QStringLiteral("PVT")) + QString::number(id);
}

// With `previous`, the new row takes over that row's birthday and its tag, which tagAt then
// returns for the birthday column although text() shows nothing there. Without it, the defaults of
// the row stay.
ContactListRow GroupRow(const GroupRecord& group, const ContactListRow* previous)
{
    ContactListRow row;
    row.id = group.id;
    row.idParent = group.idParent;
    row.group = true;
    row.fullName = group.fullName.toUtf8();
    if (previous) {
        row.birthdayTag = previous->birthdayTag;
        row.birthday = previous->birthday;
    }
    return row;
}

ContactListRow ContactRow(const ContactRecord& contact)
{
    ContactListRow row;
    WriteContactRow(row, contact);
    return row;
}

// Overwrites every field a contact has, so a row used before, even for a group, keeps nothing old.
// Returns true when at least one value differs from what the row held.
bool WriteContactRow(ContactListRow& row, const ContactRecord& contact)
{
    using BirthdayTag = ContactListRow::BirthdayTag;
    const BirthdayTag birthdayTag = contact.fields.birthday ? BirthdayTag::Date : BirthdayTag::Empty;
    const QDate birthday = contact.fields.birthday.value_or(QDate());
    // Must be worked out before the assignments below, which destroy the old values.
    bool changed = row.id != contact.id || row.idParent != contact.idParent || row.group ||
                   row.birthdayTag != birthdayTag || row.birthday != birthday;
    row.id = contact.id;
    row.idParent = contact.idParent;
    row.group = false;
    row.birthdayTag = birthdayTag;
    row.birthday = birthday;
    // The operator |= always evaluates its right side; with || the first change found would keep
    // the remaining texts from being assigned.
    changed |= AssignBytes(row.fullName, contact.stored.fullName);
    changed |= AssignBytes(row.phone, contact.stored.phone);
    changed |= AssignBytes(row.adress, contact.stored.adress);
    changed |= AssignBytes(row.workPhone, contact.stored.workPhone);
    changed |= AssignBytes(row.internet, contact.stored.internet);
    changed |= AssignBytes(row.kommentary, contact.stored.kommentary);
    return changed;
}

ContactListModel::ContactListModel(QObject* parent) : TypedRowListModel(ContactListColumns(), parent) {}

int ContactListModel::cellCountAt(int) const
{
    return kCells;
}

qint64 ContactListModel::idAt(int row) const
{
    return stored(row).id;
}

int ContactListModel::iconAt(int row) const
{
    return stored(row).group ? kImageGroup : kImageContact;
}

QString ContactListModel::textAt(int row, int column) const
{
    return stored(row).text(column);
}

QString ContactListModel::shownTextAt(int row, int column) const
{
    // Only the start a cell shows of a text that may be of megabytes.
    if (const QByteArray* bytes = bytesOf(stored(row), column)) {
        return ShownLineOfUtf8(*bytes);
    }
    return stored(row).text(column);
}

// Column 0 gives the row's own key, column 1 the key of the group it lies in, and the last column
// the birthday as a value.
QVariant ContactListModel::tagAt(int row, int column) const
{
    const ContactListRow& r = stored(row);
    switch (column) {
    case 0:
        return r.tag();
    case 1:
        return QString(QStringLiteral("FLD") + QString::number(r.idParent));
    case kCells:
        // Three distinct answers: an invalid QVariant, a QVariant holding an empty string, and one
        // holding the date.
        switch (r.birthdayTag) {
        case ContactListRow::BirthdayTag::Nothing:
            return {};
        case ContactListRow::BirthdayTag::Empty:
            return QString();
        case ContactListRow::BirthdayTag::Date:
            return r.birthday;
        }
        return {};
    default:
        return {};
    }
}

bool ContactListModel::boldAt(int, int) const
{
    return false;
}

// Ignores case and looks for the filter inside each column on its own, so a match cannot span two
// columns. The birthday is searched as its caption, and the texts in full, not just the part a
// cell shows. An empty filter passes every row.
bool RowPassesFilter(const ContactListRow& row, const QString& filter)
{
    if (filter.isEmpty()) {
        return true;
    }
    const QString wanted = filter.toLower();
    for (int column = 0; column <= kCells; ++column) {
        if (row.text(column).toLower().contains(wanted)) {
            return true;
        }
    }
    return false;
}

QString DetailLine(const ContactListRow& row)
{
    QString line = row.text(0);
    for (int column = 1; column <= kCells; ++column) {
        // Added for empty columns too: a row with only a name and a phone ends in five blanks.
        line += QLatin1Char(' ');
        line += oneLine(row.text(column));
    }
    return line;
}

// "PVT12" gives 12; "FLD", too short to hold a number, and "PVTx" give none. The prefix itself is
// not examined, so a caller that must tell groups from contacts has to look at the key.
std::optional<qint64> IdOfKey(const QString& key)
{
    if (key.size() < 4) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 id = QStringView(key).mid(3).toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return id;
}
