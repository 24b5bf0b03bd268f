#include "moduleFrmProblems.h"

#include "Clock.h"
#include "PlannerModule.h"
#include "ReportError.h"
#include "RowListView.h"
#include "ShownText.h"
#include "SqlError.h"
#include "SqliteStatement.h"
#include "TaskStore.h"

namespace {

// `prefix` followed by `n` in decimal, as the keys of the rows are made.
QString keyed(QLatin1String prefix, qint64 n)
{
    char16_t key[32];
    return QString(reinterpret_cast<const QChar*>(key), PutKeyText(key, prefix, n));
}

constexpr qint64 kEpochDay = 2440588; // 1970-01-01
constexpr qint64 kDayMsecs = 86400000;

// The moment of a row (as putUtcMoment has it) as the list shows it, made
// when a row is drawn or read.
qsizetype putListMoment(char16_t* out, qint64 msecsSinceEpoch)
{
    qint64 days = msecsSinceEpoch / kDayMsecs;
    qint64 rest = msecsSinceEpoch % kDayMsecs;
    if (rest < 0) {
        rest += kDayMsecs;
        --days;
    }
    return PutListDateTimeText(out, QDate::fromJulianDay(days + kEpochDay), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

// The keys of the task rows, made from the ID and the position when asked
// for, and looked up once for all the rows of a refresh.
struct TaskRowKeys
{
    explicit TaskRowKeys(RowArena& arena)
        : id(arena.known(RowArena::Key::rowId(QLatin1String("ID")))),
          problem(arena.known(RowArena::Key::position(QLatin1String("PROBLEM"))))
    {
    }
    RowArena::Key id, problem;
};

// The row of a task at position n, packed straight into the list's store: a
// refresh makes no string of its own for any row. The key "ID" and the
// task's ID, the moment as the list shows it (made from the moment when
// read) and VYPOLNEN as the tag; one sub-item "PROBLEM" and n with the text
// on one line and the whole text as its tag, or, of a text of megabytes that
// the walk read the first part of, that part on one line and no tag (the
// whole text is read by the ID when it is needed); bold from the day on; the
// moment as stored (a wall-clock time, no zone) for the logic.
void putTaskRow(RowListModel& rows, const Task& task, const QDate& today, const TaskRowKeys& keys)
{
    const bool bold = task.date >= today; // at or after 00:00:00 of today
    RowArena& row = rows.rowWriter();
    row.startRow(1);
    row.putUtcMoment((task.date.toJulianDay() - kEpochDay) * kDayMsecs + task.time.msecsSinceStartOfDay());
    row.putEntryMomentText(bold, keys.id, putListMoment);
    row.putTagInt(task.vypolnen);
    if (task.problemWhole) {
        // The text as its bytes: only the rows drawn or asked for are decoded.
        row.putEntryUtf8LineKept(bold, keys.problem, task.problemUtf8);
    } else {
        row.putEntry(bold, keys.problem, OneLineText(TextFromUtf8(task.problemUtf8)));
        row.putTag(QVariant());
    }
    rows.putWritten(task.id, 1, bold);
}

} // namespace

bool ListItemExists(const RowListView& list, int index)
{
    return list.ListItemExists(index);
}

QDateTime TaskRowMoment(const ListRow& row)
{
    return row.value.toDateTime();
}

void RefreshTaskList(RowListView& list, const StatusWriter& setStatus)
{
    const auto status = [&setStatus](const QString& text) {
        if (setStatus) {
            setStatus(text);
        }
    };
    // Row by row into the list as the store reads them: a long list is
    // never held twice, and each new row takes the memory its old one left.
    const int oldCount = list.count();
    list.beginRefill();
    try {
        status(QStringLiteral("Обновляю информацию..."));
        const QDate today = Clock::today();
        const TaskRowKeys keys(list.rows()->rowWriter());
        const auto put = [&](const Task& task) { putTaskRow(*list.rows(), task, today, keys); };
        // Each text as stored, decoded into its row; of a text of megabytes its first part.
        TaskStore::forEachListedTask(iShowTime, iShowNew, today, put, true);
        list.endRefill();
    } catch (const SqlError& error) {
        // The walk got as far as it did: the rows beyond keep their old texts
        // under temporary keys, so that no two rows ever share a task's key,
        // and show no task, so that no action can write to the one they showed.
        for (int j = list.refilledCount() + 1; j <= oldCount; ++j) {
            ListRow old = list.item(j);
            old.key = keyed(QLatin1String("TEMPID"), j);
            old.id = 0;
            list.putRow(std::move(old));
        }
        list.endRefill(false);
        ReportError(error);
    }
    status(QString());
}
