#include "moduleFrmProblems.h"

#include "Clock.h"
#include "PlannerModule.h"
#include "ReportError.h"
#include "ShownText.h"
#include "SqlError.h"
#include "SqliteStatement.h"
#include "TaskListModel.h"
#include "TaskStore.h"

namespace {

// Makes `row` the row of a task: the moment as stored (a wall-clock time,
// no zone), VYPOLNEN, bold from the day on, and the text as the walk read
// it: whole, or of a text of megabytes its first part (the whole text is
// read by the ID when it is needed). Returns whether the row changed.
bool writeTaskRow(TaskRow& row, const Task& task, const QDate& today)
{
    return row.assign(task.id, task.date, task.time, task.vypolnen, task.date >= today, // at or after 00:00:00 of today
                      task.problemWhole, task.problemUtf8);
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

void RefreshTaskList(TaskListView& list, const StatusWriter& setStatus)
{
    const auto status = [&setStatus](const QString& text) {
        if (setStatus) {
            setStatus(text);
        }
    };
    // Row by row into the list as the store reads them: a long list is
    // never held twice.
    TaskListModel& rows = *list.tasks();
    const int oldCount = list.count();
    list.beginRefill();
    try {
        status(QStringLiteral("Обновляю информацию..."));
        const QDate today = Clock::today();
        // Each text as stored, kept as its bytes; of a text of megabytes its first part.
        TaskStore::forEachListedTask(
            iShowTime, iShowNew, today,
            [&](const Task& task) { rows.putRowWith([&](TaskRow& row) { return writeTaskRow(row, task, today); }); },
            true);
        list.endRefill();
    } catch (const SqlError& error) {
        // The walk got as far as it did: the rows beyond keep their old texts
        // under temporary keys, so that no two rows ever share a task's key,
        // and show no task, so that no action can write to the one they showed.
        for (int j = list.refilledCount() + 1; j <= oldCount; ++j) {
            TaskRow old = rows.rowAt(j);
            old.id = 0;
            old.left = true;
            rows.putRow(std::move(old));
        }
        list.endRefill(false);
        ReportError(error);
    }
    status(QString());
}
