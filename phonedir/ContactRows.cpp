#include "ContactRows.h"

#include "Database.h"
#include "DayMonth.h"
#include "Icons.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

// Sub-item keys, each followed by the row's position.
const char* const kSubItemKeys[] = {"PHONE", "ADRESS", "WORK", "INTERNET", "KOMMENTARY", "BIRTHDAY"};

QString textOf(const QSqlQuery& query, int field)
{
    if (field < 0) {
        return {};
    }
    const QVariant value = query.value(field);
    return value.isNull() ? QString() : value.toString();
}

ListRow emptyRow(int position)
{
    ListRow row;
    const QString number = QString::number(position);
    row.key = QLatin1String("ID") + number;
    row.cells.reserve(6);
    for (const char* key : kSubItemKeys) {
        row.cells.append(ListCell{QLatin1String(key) + number, {}, {}, false});
    }
    return row;
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

RowFields::RowFields(const QSqlQuery& query)
{
    const QSqlRecord record = query.record();
    id = record.indexOf(QStringLiteral("ID"));
    idParent = record.indexOf(QStringLiteral("IDPARENT"));
    fullName = record.indexOf(QStringLiteral("FULLNAME"));
    phone = record.indexOf(QStringLiteral("PHONE"));
    adress = record.indexOf(QStringLiteral("ADRESS"));
    workPhone = record.indexOf(QStringLiteral("WORKPHONE"));
    internet = record.indexOf(QStringLiteral("INTERNET"));
    kommentary = record.indexOf(QStringLiteral("KOMMENTARY"));
    birthday = record.indexOf(QStringLiteral("BIRTHDAY"));
}

QList<ListColumn> ContactListColumns()
{
    return {
        {QStringLiteral("FULLNAME"), QStringLiteral("Ф.И.О."), 2500},
        {QStringLiteral("PHONE"), QStringLiteral("Телефоны"), 2500},
        {QStringLiteral("ADRESS"), QStringLiteral("Адрес"), 1440},
        {QStringLiteral("WORKPHONE"), QStringLiteral("Работа/Учеба"), 1440},
        {QStringLiteral("INTERNET"), QStringLiteral("Интернет"), 1440},
        {QStringLiteral("KOMMENTARY"), QStringLiteral("Комментарий"), 1440},
        {QStringLiteral("BIRTHDAY"), QStringLiteral("Дата рождения"), 1440},
    };
}

QList<QIcon> VestrelImages()
{
    return {ThemedIcon(QStringLiteral("folder")), ThemedIcon(QStringLiteral("x-office-address-book")),
            ThemedIcon(QStringLiteral("avatar-default"))};
}

ListRow GroupRow(int position, const QSqlQuery& query, const RowFields& fields, const ListRow* previous)
{
    ListRow row = emptyRow(position);
    row.text = textOf(query, fields.fullName);
    row.icon = kImageGroup;
    row.tag = QStringLiteral("FLD") + textOf(query, fields.id);
    row.cells[0].tag = QStringLiteral("FLD") + textOf(query, fields.idParent);
    if (previous && previous->cells.size() >= 6) {
        row.cells[5].tag = previous->cells.at(5).tag;
    }
    return row;
}

ListRow ContactRow(int position, const QSqlQuery& query, const RowFields& fields)
{
    ListRow row = emptyRow(position);
    row.text = textOf(query, fields.fullName);
    row.icon = kImageContact;
    row.tag = QStringLiteral("PVT") + textOf(query, fields.id);
    row.cells[0].text = textOf(query, fields.phone);
    row.cells[0].tag = QStringLiteral("FLD") + textOf(query, fields.idParent);
    row.cells[1].text = textOf(query, fields.adress);
    row.cells[2].text = textOf(query, fields.workPhone);
    row.cells[3].text = textOf(query, fields.internet);
    row.cells[4].text = textOf(query, fields.kommentary);
    const QVariant stored = fields.birthday < 0 ? QVariant() : query.value(fields.birthday);
    if (stored.isNull()) {
        row.cells[5].tag = QString();
        return row;
    }
    const QString storedText = stored.toString();
    auto known = fields.birthdays.constFind(storedText);
    if (known == fields.birthdays.constEnd()) {
        RowFields::Birthday birthday{QString(), QString()};
        if (const auto date = ParseStoredDate(stored)) {
            birthday = {*date, DayMonthCaption(*date)};
        }
        known = fields.birthdays.insert(storedText, birthday);
    }
    row.cells[5].tag = known->tag;
    row.cells[5].text = known->text;
    return row;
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

QString ContactOrderBy(const QString& orderBy)
{
    static const QStringList textColumns{QStringLiteral("FULLNAME"), QStringLiteral("PHONE"),
                                         QStringLiteral("ADRESS"),   QStringLiteral("WORKPHONE"),
                                         QStringLiteral("INTERNET"), QStringLiteral("KOMMENTARY")};
    QString column = orderBy;
    bool descending = false;
    if (column.endsWith(QLatin1String(" DESC"))) {
        column.chop(5);
        descending = true;
    }
    QString clause;
    if (textColumns.contains(column)) {
        clause = column + QStringLiteral(" COLLATE ") + QLatin1String(kRussianCollation);
    } else if (column == QLatin1String("BIRTHDAY")) {
        clause = column; // 'YYYY-MM-DD' text sorts as the dates do, Null first
    } else {
        clause = QStringLiteral("FULLNAME COLLATE ") + QLatin1String(kRussianCollation);
    }
    return descending ? clause + QStringLiteral(" DESC") : clause;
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

std::optional<qint32> IdOfKey(const QString& key)
{
    if (key.size() < 4) {
        return std::nullopt;
    }
    bool ok = false;
    const qint32 id = key.mid(3).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return id;
}
