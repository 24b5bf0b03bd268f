#include "TaskStore.h"

#include "Database.h"
#include "DayMonth.h"
#include "SqlError.h"
#include "SqliteStatement.h"
#include "Utf8Text.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace {

const QString kTaskGone = TaskStore::taskGoneText(true);

// An update by ID that found no row: another program removed the task.
void requireRow(const QSqlQuery& query)
{
    if (query.numRowsAffected() == 0) {
        throw SqlError(TaskStore::kRowGone, kTaskGone);
    }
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
    // The stored form is ASCII alone: any other character makes the text no moment.
    if (text.size() != 19) {
        return false;
    }
    char bytes[19];
    for (int i = 0; i < 19; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80) {
            return false;
        }
        bytes[i] = char(c);
    }
    return ParseStoredDateTime(QByteArrayView(bytes, 19), date, time);
}

bool ParseStoredDateTime(QByteArrayView text, QDate& date, QTime& time)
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
    // The checks and the day number of the Gregorian calendar, as QDate has
    // them (no year 0), without its general conversions: a walk reads one
    // moment for every task.
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
        return false;
    }
    const int a = (14 - month) / 12;
    const qint64 y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    date = QDate::fromJulianDay(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
    time = QTime::fromMSecsSinceStartOfDay(((hour * 60 + minute) * 60 + second) * 1000);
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

namespace {

// The columns of the task query, found by name.
struct TaskColumns
{
    int id = -1, dataAct = -1, vypolnen = -1, problem = -1;

    // Columns by name once the first step has run: a table another program
    // changed since the last statement is only read anew by that step.
    explicit TaskColumns(const SqliteStatement& query, bool withProblem = true)
        : id(query.column("ID")), dataAct(query.column("DATA_ACT")), vypolnen(query.column("VYPOLNEN")),
          problem(withProblem ? query.column("PROBLEM") : -1)
    {
        if (id < 0 || dataAct < 0 || vypolnen < 0 || (withProblem && problem < 0)) {
            throw SqlError(-1, QStringLiteral("В таблице TBL_PROBLEMS нет нужных полей."));
        }
    }
};

// The row `query` stands on, but for its text; throws when a value cannot be read.
void readTaskRow(const SqliteStatement& query, const TaskColumns& columns, Task& task)
{
    if (!ParseStoredDateTime(query.utf8(columns.dataAct), task.date, task.time)) {
        throw SqlError(-1, QStringLiteral("Значение «%1» в поле DATA_ACT не является датой и временем.")
                               .arg(query.text(columns.dataAct)));
    }
    if (!readNumber(query, columns.vypolnen, task.vypolnen)) {
        throw SqlError(
            -1, QStringLiteral("Значение «%1» в поле VYPOLNEN не является числом.").arg(query.text(columns.vypolnen)));
    }
    task.id = query.number(columns.id);
}

// Limits the length of any value the connection's statements bring out of
// the file while it lives; a step that meets a longer one fails with
// SQLITE_TOOBIG before it reads the value.
class LengthLimit
{
public:
    LengthLimit(sqlite3* db, int bytes) : m_db(db), m_old(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, bytes)) {}
    ~LengthLimit() { sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_old); }
    LengthLimit(const LengthLimit&) = delete;
    LengthLimit& operator=(const LengthLimit&) = delete;

private:
    sqlite3* m_db;
    int m_old;
};

// Holds one read of the file across several statements, so that no other
// program's change comes between them; nothing when a transaction is open.
class ReadTogether
{
public:
    explicit ReadTogether(sqlite3* db) : m_db(db), m_began(sqlite3_get_autocommit(db) != 0)
    {
        if (m_began) {
            const int code = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            if (code != SQLITE_OK) {
                throw SqlError::fromEngine(code, QString::fromUtf8(sqlite3_errmsg(db)));
            }
        }
    }
    ~ReadTogether()
    {
        // It wrote nothing: an end that fails leaves nothing to keep.
        if (m_began && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

private:
    sqlite3* m_db;
    bool m_began;
};

// The first kListedPartBytes of the text of task `id`, less the part of a
// character at their end, read from the file without bringing out the rest.
QByteArray firstPartOfText(sqlite3* db, qint64 id)
{
    sqlite3_blob* blob = nullptr;
    int code = sqlite3_blob_open(db, "main", "TBL_PROBLEMS", "PROBLEM", id, 0, &blob);
    QByteArray part;
    if (code == SQLITE_OK) {
        part.resize(std::min(sqlite3_blob_bytes(blob), TaskStore::kListedPartBytes));
        code = sqlite3_blob_read(blob, part.data(), int(part.size()), 0);
    }
    if (code != SQLITE_OK) {
        const SqlError error = SqlError::fromEngine(code, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_blob_close(blob);
        throw error;
    }
    sqlite3_blob_close(blob);
    // Back over the continuation bytes at the end to the lead of their
    // character, and that character out when its bytes do not all follow.
    qsizetype lead = part.size();
    while (lead > 0 && part.size() - lead < 4 && (uchar(part.at(lead - 1)) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead > 0) {
        const uchar first = uchar(part.at(lead - 1));
        const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (part.size() - (lead - 1) < length) {
            part.truncate(lead - 1);
        }
    }
    return part;
}

// The task query under the two modes for `today`, bound; with `columns` in
// place of the star when given.
std::unique_ptr<SqliteStatement> taskQuery(int showTime, int showNew, const QDate& today, const char* columns = nullptr)
{
    QString sql = TaskQueryText(showTime, showNew);
    if (columns) {
        sql.replace(0, int(qstrlen("SELECT *")), QStringLiteral("SELECT ") + QString::fromLatin1(columns));
    }
    auto query = std::make_unique<SqliteStatement>(sql.toUtf8().constData());
    const QVariantList values = TaskQueryValues(showTime, today);
    for (int i = 0; i < values.size(); ++i) {
        query->bind(i + 1, values.at(i).toString());
    }
    return query;
}

// Walks the task query. With `rowLimit` 0 every text is read whole;
// otherwise as forEachListedTask tells.
void walkTasks(int showTime, int showNew, const QDate& today, int rowLimit,
               const std::function<void(const Task&)>& visit, bool problemAsUtf8)
{
    // The list follows the index of DATA_ACT and fetches each task from the
    // table out of order.
    ReadThroughMemoryMap();
    sqlite3* const db = dbHandle();
    // The walk that meets a long row goes on with other statements, on the same read of the file.
    const ReadTogether together(db);
    Task task;
    qint64 visited = 0;
    {
        // Through the engine's own calls: the walk reads the moment's bytes
        // as they are stored and makes one QString per task, for its text.
        const std::unique_ptr<SqliteStatement> query = taskQuery(showTime, showNew, today);
        // While the walk runs; its visits run no statements of their own.
        std::optional<LengthLimit> limit;
        if (rowLimit > 0) {
            limit.emplace(db, rowLimit);
        }
        // The next row: 1, the end: 0, a row too long to read whole: -1.
        const auto step = [&query, rowLimit] {
            try {
                return query->next() ? 1 : 0;
            } catch (const SqlError& error) {
                if (rowLimit > 0 && error.number == SQLITE_TOOBIG) {
                    return -1;
                }
                throw;
            }
        };
        int more = step();
        if (more >= 0) {
            const TaskColumns columns(*query);
            for (; more > 0; more = step()) {
                readTaskRow(*query, columns, task);
                if (problemAsUtf8) {
                    task.problemUtf8 = query->utf8(columns.problem);
                } else {
                    task.problem = query->text(columns.problem);
                }
                visit(task);
                ++visited;
            }
        }
        if (more == 0) {
            return;
        }
    }
    // A row too long to read whole: the same rows again without their texts,
    // past those visited, and the text of each read on its own.
    const qint64 lastVisited = task.id;
    const std::unique_ptr<SqliteStatement> rows = taskQuery(showTime, showNew, today, "ID, DATA_ACT, VYPOLNEN");
    SqliteStatement text("SELECT PROBLEM FROM TBL_PROBLEMS WHERE ID = ?");
    QByteArray part;
    bool more = rows->next();
    const TaskColumns columns(*rows, false);
    for (qint64 i = 1; more && i < visited; ++i) {
        more = rows->next();
    }
    if (visited > 0 && (!more || rows->number(columns.id) != lastVisited)) {
        throw SqlError(-1, QStringLiteral("Задачи прочитаны не в том же порядке; обновите список."));
    }
    if (visited > 0) {
        more = rows->next();
    }
    for (; more; more = rows->next()) {
        readTaskRow(*rows, columns, task);
        text.reset();
        text.bind(1, task.id);
        try {
            const LengthLimit limit(db, rowLimit);
            const bool found = text.next();
            if (problemAsUtf8) {
                task.problemUtf8 = found ? text.utf8(0) : QByteArrayView();
            } else {
                task.problem = found ? text.text(0) : QString();
            }
            task.problemWhole = true;
        } catch (const SqlError& error) {
            if (error.number != SQLITE_TOOBIG) {
                throw;
            }
            part = firstPartOfText(db, task.id);
            if (problemAsUtf8) {
                task.problemUtf8 = part;
            } else {
                task.problem = TextFromUtf8(part);
            }
            task.problemWhole = false;
        }
        visit(task);
    }
}

} // namespace

void TaskStore::forEachTask(int showTime, int showNew, const QDate& today,
                            const std::function<void(const Task&)>& visit, bool problemAsUtf8)
{
    walkTasks(showTime, showNew, today, 0, visit, problemAsUtf8);
}

void TaskStore::forEachListedTask(int showTime, int showNew, const QDate& today,
                                  const std::function<void(const Task&)>& visit, bool problemAsUtf8)
{
    walkTasks(showTime, showNew, today, kListedRowBytes, visit, problemAsUtf8);
}

QString TaskStore::taskGoneText(bool changesLost)
{
    QString text = QStringLiteral("Задача не найдена в базе данных: её удалила другая программа.");
    if (changesLost) {
        text += QStringLiteral(" Изменения не сохранены.");
    }
    return text;
}

Task TaskStore::storedTask(qint64 id)
{
    SqliteStatement query("SELECT * FROM TBL_PROBLEMS WHERE ID = ?");
    query.bind(1, id);
    if (!query.next()) {
        throw SqlError(kRowGone, taskGoneText(false)); // a read: nothing was changed yet
    }
    Task task;
    const TaskColumns columns(query);
    readTaskRow(query, columns, task);
    task.problem = query.text(columns.problem);
    return task;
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

namespace {

DueTask dueTaskOf(const SqliteStatement& query)
{
    DueTask task;
    task.id = query.number(0);
    if (!ParseStoredDateTime(query.utf8(1), task.date, task.time)) {
        throw SqlError(
            -1, QStringLiteral("Значение «%1» в поле DATA_ACT не является датой и временем.").arg(query.text(1)));
    }
    task.text = query.text(2);
    return task;
}

} // namespace

DueScan TaskStore::scanDue(const QString& after, const QString& upTo)
{
    // The index on (VYPOLNEN, DATA_ACT) gives the pending tasks in the order
    // of their moments (and of their IDs within one): the walk stops at the
    // first one past `upTo`, however many tasks the file holds.
    SqliteStatement query(kDueScanSql);
    static_assert(kDueTextChars == 2048);
    query.bind(1, after);
    DueScan scan;
    while (query.next()) {
        if (query.text(1) > upTo) {
            DueTask next = dueTaskOf(query);
            scan.nextDate = next.date;
            scan.nextTime = next.time;
            break;
        }
        scan.due << dueTaskOf(query);
    }
    return scan;
}

OverdueTasks TaskStore::overdueTasks(const QString& upTo, int firstCount)
{
    SqliteStatement query("SELECT ID, DATA_ACT, substr(PROBLEM, 1, 2048), count(*) OVER () FROM TBL_PROBLEMS "
                          "WHERE VYPOLNEN = 0 AND DATA_ACT <= ? ORDER BY DATA_ACT DESC, ID DESC LIMIT ?");
    query.bind(1, upTo);
    query.bind(2, qint64(std::max(firstCount, 1)));
    OverdueTasks overdue;
    while (query.next()) {
        overdue.count = int(query.number(3));
        if (overdue.first.size() < firstCount) {
            overdue.first << dueTaskOf(query);
        }
    }
    return overdue;
}
