#include "TaskStore.h"

#include "Database.h"
#include "DayMonth.h"
#include "SqlError.h"
#include "SqliteStatement.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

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

// The stored 'YYYY-MM-DD HH:MM:SS' read straight from its bytes.
bool parseStoredDateTime(QByteArrayView text, QDate& date, QTime& time)
{
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        return false;
    }
    const auto number = [&text](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return -1;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !QDate::isValid(year, month, day) ||
        !QTime::isValid(hour, minute, second)) {
        return false;
    }
    date = QDate(year, month, day);
    time = QTime(hour, minute, second);
    return true;
}

// VYPOLNEN as a number, as it was read through a QVariant before: a stored
// number, or a text that reads as one; Null is none.
bool readNumber(const SqliteStatement& query, int column, int& value)
{
    switch (query.type(column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        value = int(query.number(column));
        return true;
    case SQLITE_NULL:
        return false;
    default: {
        bool ok = false;
        value = query.text(column).toInt(&ok);
        return ok;
    }
    }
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
                            const std::function<void(const Task&)>& visit, bool problemAsUtf8)
{
    // The list follows the index of DATA_ACT and fetches each task from the
    // table out of order.
    ReadThroughMemoryMap();
    // Through the engine's own calls: the walk reads the moment's bytes as
    // they are stored and makes one QString per task, for its text.
    SqliteStatement query(TaskQueryText(showTime, showNew).toUtf8().constData());
    const QVariantList values = TaskQueryValues(showTime, today);
    for (int i = 0; i < values.size(); ++i) {
        query.bind(i + 1, values.at(i).toString());
    }
    // Columns by name once the first step has run: a table another program
    // changed since the last statement is only read anew by that step.
    bool more = query.next();
    const int cId = query.column("ID");
    const int cDataAct = query.column("DATA_ACT");
    const int cVypolnen = query.column("VYPOLNEN");
    const int cProblem = query.column("PROBLEM");
    if (cId < 0 || cDataAct < 0 || cVypolnen < 0 || cProblem < 0) {
        throw SqlError(-1, QStringLiteral("В таблице TBL_PROBLEMS нет нужных полей."));
    }
    Task task;
    for (; more; more = query.next()) {
        if (!parseStoredDateTime(query.utf8(cDataAct), task.date, task.time)) {
            throw SqlError(-1, QStringLiteral("Значение «%1» в поле DATA_ACT не является датой и временем.")
                                   .arg(query.text(cDataAct)));
        }
        if (!readNumber(query, cVypolnen, task.vypolnen)) {
            throw SqlError(
                -1, QStringLiteral("Значение «%1» в поле VYPOLNEN не является числом.").arg(query.text(cVypolnen)));
        }
        if (problemAsUtf8) {
            task.problemUtf8 = query.utf8(cProblem);
        } else {
            task.problem = query.text(cProblem);
        }
        task.id = query.number(cId);
        visit(task);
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
