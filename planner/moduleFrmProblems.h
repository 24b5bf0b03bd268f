#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class RowListView;
class TaskListView;
struct ListRow;

// Where a refresh writes its progress: panel 1 of the task window's status bar.
using StatusWriter = std::function<void(const QString& text)>;

// True when `list` has a row at the 1-based `index`.
bool ListItemExists(const RowListView& list, int index);

// Refills the task list in place from the task query under iShowTime and
// iShowNew: row n gets key "ID<ID>", the date text, tag VYPOLNEN, bold from
// today 00:00:00 on, and a second cell "PROBLEM<n>" with the one-line text and
// the full text as tag (see TaskRowMoment for what else a row keeps). Writes
// "Обновляю информацию..." to `setStatus` while it runs and the empty text at
// its end. Reports its own failures: the list then keeps the rows it rewrote,
// and the rows not reached keep their old texts under the keys "TEMPID<n>"
// and show no task.
void RefreshTaskList(TaskListView& list, const StatusWriter& setStatus = {});

// The due moment of a task row as stored, as a UTC date and time (a zone
// with no clock changes, so it reads back exactly as stored); invalid for a
// row that carries none. A row keeps it in its value.
QDateTime TaskRowMoment(const ListRow& row);
