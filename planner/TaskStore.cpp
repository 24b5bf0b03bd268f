#include "TaskStore.h"

#include "Database.h"
#include "DayMonth.h"
#include "SqlError.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kTaskGone = QStringLiteral("Задача не найдена в базе данных: её удалила другая программа. "
                                         "Изменения не сохранены.");

// An update by ID that found no row: another program removed the task.
void requireRow(const QSqlQuery& query)
{
    if (query.numRowsAffected() == 0) {
        throw SqlError(TaskStore::kRowGone, kTaskGone);
    }
}

// Reads `length` decimal digits at `from`; -1 when any of them is not one.
int digits(const QString& text, int from, int length)
{
    int value = 0;
    for (int i = from; i < from + length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

void setStateOf(qint64 id, bool done)
{
    // The state values are fixed flags of the statement; SQLite takes no
    // table name before the column it sets.
    QSqlQuery query(dbConnection());
    Prepare(query, QStringLiteral("UPDATE TBL_PROBLEMS SET ") +
                       (done ? QStringLiteral("VYPOLNEN = 1 ") : QStringLiteral("VYPOLNEN = 0 ")) +
                       QStringLiteral("WHERE TBL_PROBLEMS.ID = ?"));
    query.addBindValue(id);
    Exec(query);
    requireRow(query);
}

} // namespace

QString StoredDateTimeText(const QDate& date, const QTime& time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

bool ParseStoredDateTime(const QString& text, QDate& date, QTime& time)
{
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':' ||
        text.at(16) != u':') {
        return false;
    }
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !QDate::isValid(year, month, day) ||
        !QTime::isValid(hour, minute, second)) {
        return false;
    }
    date = QDate(year, month, day);
    time = QTime(hour, minute, second);
    return true;
}

QString TaskQueryText(int showTime, int showNew)
{
    QString sql = QStringLiteral("SELECT * FROM TBL_PROBLEMS WHERE 1=1 AND ");
    if (showTime == 1) {
        sql += QStringLiteral("TBL_PROBLEMS.DATA_ACT < ? AND ");
    }
    if (showNew == 1) {
        sql += QStringLiteral("TBL_PROBLEMS.VYPOLNEN = 0 AND ");
    } else if (showNew == 2) {
        // Other programs may store a done task's state as -1 (the yes of
        // their tools): any value but 0 is done.
        sql += QStringLiteral("TBL_PROBLEMS.VYPOLNEN <> 0 AND ");
    }
    sql += QStringLiteral(" 1=1 ORDER BY TBL_PROBLEMS.DATA_ACT DESC");
    return sql;
}

QVariantList TaskQueryValues(int showTime, const QDate& today)
{
    // Stored moments are 'YYYY-MM-DD HH:MM:SS' texts: one that sorts before
    // the bare date of tomorrow lies before the coming midnight.
    if (showTime == 1) {
        return {StoredDateText(today.addDays(1))};
    }
    return {};
}

void TaskStore::forEachTask(int showTime, int showNew, const QDate& today,
                            const std::function<void(const Task&)>& visit)
{
    QSqlQuery query(dbConnection());
    query.setForwardOnly(true);
    Prepare(query, TaskQueryText(showTime, showNew));
    for (const QVariant& value : TaskQueryValues(showTime, today)) {
        query.addBindValue(value);
    }
    Exec(query);
    const QSqlRecord record = query.record();
    const int cId = record.indexOf(QStringLiteral("ID"));
    const int cDataAct = record.indexOf(QStringLiteral("DATA_ACT"));
    const int cVypolnen = record.indexOf(QStringLiteral("VYPOLNEN"));
    const int cProblem = record.indexOf(QStringLiteral("PROBLEM"));
    if (cId < 0 || cDataAct < 0 || cVypolnen < 0 || cProblem < 0) {
        throw SqlError(-1, QStringLiteral("В таблице TBL_PROBLEMS нет нужных полей."));
    }
    Task task;
    while (query.next()) {
        const QString dataAct = query.value(cDataAct).toString();
        if (!ParseStoredDateTime(dataAct, task.date, task.time)) {
            throw SqlError(-1,
                           QStringLiteral("Значение «%1» в поле DATA_ACT не является датой и временем.").arg(dataAct));
        }
        const QVariant vypolnen = query.value(cVypolnen);
        bool ok = false;
        task.vypolnen = vypolnen.toInt(&ok);
        if (!ok) {
            throw SqlError(
                -1, QStringLiteral("Значение «%1» в поле VYPOLNEN не является числом.").arg(vypolnen.toString()));
        }
        const QVariant problem = query.value(cProblem);
        task.problem = problem.isNull() ? QString() : problem.toString();
        task.id = query.value(cId).toLongLong();
        visit(task);
    }
    if (query.lastError().type() != QSqlError::NoError) {
        throw SqlError::from(query.lastError());
    }
}

qint64 TaskStore::insertTask(const QDate& date, const QTime& time, const QString& problem)
{
    QSqlQuery query(dbConnection());
    Prepare(query, QStringLiteral("INSERT INTO TBL_PROBLEMS (DATA_ACT, PROBLEM) VALUES (?, ?)"));
    query.addBindValue(StoredDateTimeText(date, time));
    query.addBindValue(problem);
    Exec(query);
    return query.lastInsertId().toLongLong();
}

void TaskStore::updateTask(qint64 id, const QDate& date, const QTime& time, const QString& problem)
{
    QSqlQuery query(dbConnection());
    Prepare(query, QStringLiteral("UPDATE TBL_PROBLEMS SET DATA_ACT = ?, PROBLEM = ? WHERE ID = ?"));
    query.addBindValue(StoredDateTimeText(date, time));
    query.addBindValue(problem);
    query.addBindValue(id);
    Exec(query);
    requireRow(query);
}

void TaskStore::markDone(qint64 id)
{
    setStateOf(id, true);
}

void TaskStore::markPending(qint64 id)
{
    setStateOf(id, false);
}
