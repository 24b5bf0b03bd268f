/*
 * Converts stored groups and contacts to rows of the contact list and reads such rows back. A
 * contact takes one of two paths that must agree cell for cell: ContactRow builds a ListRow from
 * strings, while PutContactRow writes the same sequence into the model from stored UTF-8. Both
 * take birthday texts from the caller's BirthdayCaptions. Tags of three letters and an ID mark a
 * row and its group, and IdOfKey takes the number out again.
 */
#include "ContactRows.h"

#include "DayMonth.h"
#include "Icons.h"

#include <QHash>

namespace {

// The row and its six sub-items, their keys left to the columns: "ID" and
// "PHONE" to "BIRTHDAY", each followed by the row's position.
ListRow emptyRow()
{
    ListRow row;
    row.cells.reserve(6); // exactly six: resizing an empty list would leave room for more
    row.cells.resize(6);
    return row;
}

// "FLD" and a group's ID, made once per group: every contact of a group
// shares its text.
QString groupTag(qint64 id)
{
    // The map lives on between refills, so it is emptied once it holds more than 100000 tags;
    // callers hold their own copies.
    static QHash<qint64, QString> tags;
    auto known = tags.constFind(id);
    if (known == tags.constEnd()) {
        if (tags.size() > 100000) {
            tags.clear();
        }
        known = tags.insert(id, QStringLiteral("FLD") + QString::number(id));
    }
    return *known;
}

QString oneLine(QString text)
{
    // The pair goes first: "a\r\nb" becomes "a b", where replacing the single characters first
    // would leave two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QList<ListColumn> ContactListColumns()
{
    // The first column shows the row's own text and the other six show cells 0 to 5, so this order
    // must match the cell numbers in ContactRow.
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
    // The order follows VestrelImage less one: kImageContact, 3, is the third entry.
    return {ThemedIcon(QStringLiteral("folder")), ThemedIcon(QStringLiteral("x-office-address-book")),
            ThemedIcon(QStringLiteral("avatar-default"))};
}

const QString& BirthdayCaptions::of(const QDate& date)
{
    // 5 March uses slot 3 * 32 + 5 = 101, and 31 December uses 415, the last one. The year plays
    // no part in the slot. The returned reference points into this table, so it must not outlive
    // the object.
    QString& caption = m_captions.at(date.month() * 32 + date.day());
    if (caption.isEmpty()) {
        caption = DayMonthCaption(date);
    }
    return caption;
}

ListRow GroupRow(int, const GroupRecord& group, const ListRow* previous)
{
    ListRow row = emptyRow();
    row.id = group.id;
    row.text = group.fullName;
    row.icon = kImageGroup;
    row.tag = groupTag(group.id);
    row.cells[0].tag = groupTag(group.idParent);
    if (previous && previous->cells.size() >= 6) {
        row.cells[5].tag = previous->cells.at(5).tag;
    }
    return row;
}

ListRow ContactRow(int, const ContactRecord& contact, BirthdayCaptions& captions)
{
    const ContactFields& fields = contact.fields;
    ListRow row = emptyRow();
    row.id = contact.id;
    row.text = fields.fullName;
    row.icon = kImageContact;
    row.tag = QStringLiteral("PVT") + QString::number(contact.id);
    row.cells[0].text = fields.phone;
    row.cells[0].tag = groupTag(contact.idParent);
    row.cells[1].text = fields.adress;
    row.cells[2].text = fields.workPhone;
    row.cells[3].text = fields.internet;
    row.cells[4].text = fields.kommentary;
    if (fields.birthday) {
        row.cells[5].tag = *fields.birthday;
        row.cells[5].text = captions.of(*fields.birthday);
    } else {
        // An empty string rather than a date: ContactFieldsOfRow takes any tag but a QDate as no
        // birthday.
        row.cells[5].tag = QString();
    }
    return row;
}

// Writes strictly in sequence: the row's text and tag, then each cell's text followed by its tag,
// in ContactRow's cell order. The contact must come from a walk with textsAsUtf8; otherwise the
// `stored` views are empty and the six text columns come out blank.
void PutContactRow(RowListModel& rows, const ContactRecord& contact, BirthdayCaptions& captions)
{
    char16_t tag[32];
    RowArena& row = rows.rowWriter();
    row.startRow(6);
    row.putValue(QVariant());
    row.putEntryUtf8(false, {}, contact.stored.fullName);
    row.putTagText(QStringView(tag, PutKeyText(tag, QLatin1String("PVT"), contact.id)));
    row.putEntryUtf8(false, {}, contact.stored.phone);
    row.putTagText(QStringView(tag, PutKeyText(tag, QLatin1String("FLD"), contact.idParent)));
    for (const QByteArrayView text :
         {contact.stored.adress, contact.stored.workPhone, contact.stored.internet, contact.stored.kommentary}) {
        row.putEntryUtf8(false, {}, text);
        row.putTag(QVariant());
    }
    if (const std::optional<QDate>& birthday = contact.fields.birthday) {
        row.putEntry(false, {}, captions.of(*birthday));
        row.putTag(QVariant(*birthday));
    } else {
        row.putEntry(false, {}, QStringView());
        row.putTagText(QString());
    }
    rows.putWritten(contact.id, kImageContact, false);
}

ContactFields ContactFieldsOfRow(const ListRow& row)
{
    // value() gives a default cell past the end, so a row with fewer than six cells yields empty
    // texts and no birthday.
    const QVariant birthday = row.cells.value(5).tag;
    return ContactFields{row.text,
                         row.cells.value(0).text,
                         row.cells.value(1).text,
                         row.cells.value(2).text,
                         row.cells.value(3).text,
                         row.cells.value(4).text,
                         birthday.typeId() == QMetaType::QDate ? std::optional<QDate>(birthday.toDate())
                                                               : std::nullopt};
}

bool RowPassesFilter(const ListRow& row, const QString& filter)
{
    if (filter.isEmpty()) {
        return true;
    }
    const QString wanted = filter.toLower();
    if (row.text.toLower().contains(wanted)) {
        return true;
    }
    for (const ListCell& cell : row.cells) {
        if (cell.text.toLower().contains(wanted)) {
            return true;
        }
    }
    return false;
}

QString DetailLine(const ListRow& row)
{
    QString line = row.text;
    for (const ListCell& cell : row.cells) {
        line += QLatin1Char(' ');
        line += oneLine(cell.text);
    }
    return line;
}

std::optional<qint64> IdOfKey(const QString& key)
{
    // The letters are not compared: "PVT7" gives 7 just as "FLD7" does, so the caller must tell
    // the kinds apart. "FLDx" gives nothing.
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
