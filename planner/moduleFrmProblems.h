#pragma once
#include <QDate>
#include <QString>

class RowListView;

// The task query under the two filter modes for the day `today`: the pieces
// "SELECT * FROM TBL_PROBLEMS WHERE 1=1 AND ", the date bound (tasks before
// the coming midnight) when `showTime` is 1, the state condition when
// `showNew` is 1 or 2, and " 1=1 ORDER BY TBL_PROBLEMS.DATA_ACT DESC".
// Other values leave their condition out.
QString TaskQueryText(int showTime, int showNew, const QDate& today);

// The SQLite date text of a month-first literal: "02/11/2006" -> "2006-02-11".
QString SqliteDateOfLiteral(const QString& literal);

// True when `list` has a row at the 1-based `index`.
bool ListItemExists(const RowListView& list, int index);

// Refills the task list in place from the task query under iShowTime and
// iShowNew: row n gets key "ID<ID>", the date text, tag VYPOLNEN, bold from
// today 00:00:00 on, and a second cell "PROBLEM<n>" with the one-line text and
// the full text as tag. Writes "Обновляю информацию..." into the status bar
// while it runs and the empty text at its end. Reports its own failures: the
// list then keeps the rows it rewrote, and the rows not reached keep their old
// texts under the keys "TEMPID<n>".
void RefreshTaskList(RowListView& list);

// The one-line form of a task text: each "\r\n" pair becomes one space; a
// lone "\r" or "\n" stays.
QString OneLineText(const QString& text);
