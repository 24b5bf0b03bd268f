#pragma once
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariantList>
#include <functional>
#include <optional>

// One task of TBL_PROBLEMS as it is read back.
struct Task
{
    qint64 id = 0;
    // DATA_ACT, a wall-clock moment with no time zone: kept as a day and a
    // time of day, so that no zone's clock change can shift or lose it.
    QDate date;
    QTime time;
    QString problem;  // PROBLEM; the empty text when it is Null
    int vypolnen = 0; // VYPOLNEN: 0 pending, any other value done
    // Instead of `problem`, from a walk asked for it: PROBLEM's bytes as
    // stored, valid while the task is visited; a null view for Null.
    QByteArrayView problemUtf8;
    // False when the text is only the first part of the stored one: the
    // list's walk does not read a text of megabytes whole (forEachListedTask).
    bool problemWhole = true;
};

// The stored form of DATA_ACT, 'YYYY-MM-DD HH:MM:SS', and its reading back.
// Reading accepts only that form and only a real moment.
QString StoredDateTimeText(const QDate& date, const QTime& time);
bool ParseStoredDateTime(const QString& text, QDate& date, QTime& time);
// The same read straight from the stored bytes, as the walks do.
bool ParseStoredDateTime(QByteArrayView text, QDate& date, QTime& time);

// The task query under the two filter modes: the pieces
// "SELECT * FROM TBL_PROBLEMS WHERE 1=1 AND ", the date bound
// "TBL_PROBLEMS.DATA_ACT < ? AND " (tasks before the coming midnight) when
// `showTime` is 1, the state condition when `showNew` is 1 or 2, and
// " 1=1 ORDER BY TBL_PROBLEMS.DATA_ACT DESC". Other values leave their
// condition out.
QString TaskQueryText(int showTime, int showNew);

// The values for the placeholders of TaskQueryText on the day `today`: when
// `showTime` is 1 the stored text of the next day's date, before which every
// stored moment of today and earlier sorts; none otherwise.
QVariantList TaskQueryValues(int showTime, const QDate& today);

// A pending task as a notification of it shows it: the moment and the
// first kDueTextChars characters of its text (a notification shows less).
struct DueTask
{
    qint64 id = 0;
    QDate date;
    QTime time;
    QString text;
};

// What one look for the pending tasks' moments finds (TaskStore::scanDue).
struct DueScan
{
    QList<DueTask> due; // earliest first, the same moment by ID
    // The earliest pending moment after the bound of the look, if any.
    std::optional<QDate> nextDate;
    QTime nextTime;
};

// The pending tasks due at a bound (TaskStore::overdueTasks).
struct OverdueTasks
{
    int count = 0;
    QList<DueTask> first; // the latest first, as the task list shows them
};

// Every statement on TBL_PROBLEMS, through dbConnection. Each throws SqlError
// when the database refuses it.
namespace TaskStore {

// The number of the failure of a change by ID that found no row, because
// another program removed it meanwhile (the engine's "not found").
inline constexpr qint32 kRowGone = 12;

// Runs the task query for `today` and hands each task to `visit` as it is
// read, latest first. Also throws when a value cannot be read (a DATA_ACT that
// is not a moment, a VYPOLNEN that is not a number); the tasks before it have
// been visited by then.
// With `problemAsUtf8` each task holds its text as problemUtf8 instead, for
// a visitor that keeps it in a form of its own.
void forEachTask(int showTime, int showNew, const QDate& today, const std::function<void(const Task&)>& visit,
                 bool problemAsUtf8 = false);

// A row of more bytes than this is not read whole by the list's walk.
inline constexpr int kListedRowBytes = 1 << 20;
// Of such a row's text the walk reads this many bytes, less the part of a
// character at their end: thousands of characters, more than any display of
// it shows (the list's cell, the task window's box).
inline constexpr int kListedPartBytes = 16 * 1024;

// The same walk for the task list, which shows a page of each text at most:
// the task of a row of over kListedRowBytes comes with the first
// kListedPartBytes of its text and problemWhole false. The engine refuses
// such a row before it brings its text out of the file, which for a text of
// megabytes takes longer than the rest of the window's start; the walk then
// reads the text of each row from there on by itself. The rows come as
// forEachTask gives them.
void forEachListedTask(int showTime, int showNew, const QDate& today, const std::function<void(const Task&)>& visit,
                       bool problemAsUtf8 = false);

// The report of a change by ID that found no task: it says that the
// changes were not saved only when there were changes to lose.
QString taskGoneText(bool changesLost);

// Task `id` as it is stored now, its text whole; throws kRowGone, with the
// report of no changes lost, when there is none.
Task storedTask(qint64 id);

// Adds a pending task (VYPOLNEN takes its default 0) and returns its ID.
qint64 insertTask(const QDate& date, const QTime& time, const QString& problem);

// Gives task `id` a new moment and text. These three throw kRowGone, with
// "Задача не найдена в базе данных: ...", when there is no task `id`.
void updateTask(qint64 id, const QDate& date, const QTime& time, const QString& problem);

// Of a task's text, what scanDue and overdueTasks read.
inline constexpr int kDueTextChars = 2048;

// The statement of scanDue, its one placeholder the lower bound.
inline constexpr const char* kDueScanSql = "SELECT ID, DATA_ACT, substr(PROBLEM, 1, 2048) FROM TBL_PROBLEMS "
                                           "WHERE VYPOLNEN = 0 AND DATA_ACT > ? ORDER BY DATA_ACT, ID";

// One indexed statement over the pending tasks (VYPOLNEN = 0) by moment,
// with the stored texts 'YYYY-MM-DD HH:MM:SS' as bounds: every one after
// `after` and at or before `upTo`, and the earliest moment after `upTo`.
// Throws SqlError; a moment that cannot be read fails it too.
DueScan scanDue(const QString& after, const QString& upTo);

// The number of pending tasks at or before `upTo`, and the first
// `firstCount` of them, latest first; one statement.
OverdueTasks overdueTasks(const QString& upTo, int firstCount);

// Sets VYPOLNEN of task `id` to 1 (done) or to 0 (pending).
void markDone(qint64 id);
void markPending(qint64 id);

} // namespace TaskStore
