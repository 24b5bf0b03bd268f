/*
 * Reads and changes the rows of TBL_DATES, each call preparing its own statement on the program's
 * connection. Days are written through StoredDateText and read back through ParseStoredDate.
 * Changes by ID also check that a row was hit, since SQL counts an UPDATE or DELETE that matches
 * nothing as a success.
 */
#include "DatesStore.h"

#include "Database.h"
#include "DayMonth.h"
#include "SqlError.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kDateGone = QStringLiteral("Событие не найдено в базе данных: его удалила другая программа. "
                                         "Изменения не сохранены.");

// A change by ID that found no row: another program removed the date.
void requireRow(const QSqlQuery& query)
{
    // SQLite counts the rows matched, so saving unchanged values still gives 1, and 0 means no
    // such ID.
    if (query.numRowsAffected() == 0) {
        throw SqlError(DatesStore::kRowGone, kDateGone);
    }
}

} // namespace

void DatesStore::forEachDate(const std::function<void(const DateToRemember&)>& visit)
{
    QSqlQuery query(dbConnection());
    query.setForwardOnly(true);
    Prepare(query, QStringLiteral("SELECT * FROM TBL_DATES ORDER BY DATES"));
    Exec(query);
    const QSqlRecord record = query.record();
    const int cId = record.indexOf(QStringLiteral("ID"));
    const int cDates = record.indexOf(QStringLiteral("DATES"));
    const int cFullname = record.indexOf(QStringLiteral("FULLNAME"));
    // One object is refilled for every row: a visitor must copy what it keeps.
    DateToRemember date;
    while (query.next()) {
        const QVariant stored = query.value(cDates);
        const auto day = ParseStoredDate(stored);
        if (!day) {
            throw SqlError(-1, QStringLiteral("Значение «%1» в поле DATES не является датой.").arg(stored.toString()));
        }
        date.id = query.value(cId).toLongLong();
        date.date = *day;
        const QVariant name = query.value(cFullname);
        date.fullName = name.isNull() ? QString() : name.toString();
        visit(date);
    }
    // next() returns false at the end and on a failure alike; without this check a broken walk
    // would pass for a complete list.
    if (query.lastError().type() != QSqlError::NoError) {
        throw SqlError::from(query.lastError());
    }
}

qint64 DatesStore::insertDate(const QDate& date, const QString& fullName)
{
    QSqlQuery query(dbConnection());
    Prepare(query, QStringLiteral("INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES (?, ?)"));
    query.addBindValue(StoredDateText(date));
    query.addBindValue(fullName);
    Exec(query);
    return query.lastInsertId().toLongLong();
}

void DatesStore::updateDate(qint64 id, const QDate& date, const QString& fullName)
{
    QSqlQuery query(dbConnection());
    Prepare(query, QStringLiteral("UPDATE TBL_DATES SET DATES = ?, FULLNAME = ? WHERE ID = ?"));
    query.addBindValue(StoredDateText(date));
    query.addBindValue(fullName);
    // Values bind by position, so the ID comes last, as its placeholder does.
    query.addBindValue(id);
    Exec(query);
    requireRow(query);
}

void DatesStore::deleteDate(qint64 id)
{
    QSqlQuery query(dbConnection());
    Prepare(query, QStringLiteral("DELETE FROM TBL_DATES WHERE ID = ?"));
    query.addBindValue(id);
    Exec(query);
    // Throwing here also makes a second delete of the same ID fail.
    requireRow(query);
}
