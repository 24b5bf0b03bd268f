/*
 * Fills a task row in place and answers the list's questions about it. Texts, tags and keys are
 * worked out from the stored row at each call, so no formatted copy here can go stale. Column 0
 * stands for the moment, any other column for the task's text.
 */
#include "TaskListModel.h"

#include "DateTimeTexts.h"
#include "ShownText.h"
#include "Utf8Text.h"

bool TaskRow::assign(qint64 newId, const QDate& newDate, const QTime& newTime, int newDone, bool newBold, bool newWhole,
                     QByteArrayView newText)
{
    // Compared before the fields are overwritten. A row marked `left` counts as changed even when
    // its fields match, since it shows a task again.
    const bool changed = id != newId || date != newDate || time != newTime || done != newDone || bold != newBold ||
                         whole != newWhole || left;
    id = newId;
    date = newDate;
    time = newTime;
    done = newDone;
    bold = newBold;
    whole = newWhole;
    left = false;
    // AssignBytes stands first on purpose: after `changed ||` it would be skipped and the old text
    // would stay.
    return AssignBytes(text, newText) || changed;
}

int TaskListModel::cellCountAt(int) const
{
    return 1;
}

qint64 TaskListModel::idAt(int row) const
{
    return stored(row).id;
}

int TaskListModel::iconAt(int) const
{
    return 1;
}

QString TaskListModel::textAt(int row, int column) const
{
    const TaskRow& task = stored(row);
    return column == 0 ? ListDateTimeText(task.date, task.time) : OneLineText(TextFromUtf8(task.text));
}

QString TaskListModel::shownTextAt(int row, int column) const
{
    // Only the start a cell shows of a text that may be of megabytes.
    return column == 0 ? ListDateTimeText(stored(row).date, stored(row).time) : ShownLineOfUtf8(stored(row).text);
}

QVariant TaskListModel::tagAt(int row, int column) const
{
    const TaskRow& task = stored(row);
    if (column == 0) {
        return task.done;
    }
    // An invalid value for a partial text keeps a caller from taking the beginning for the whole.
    return task.whole ? QVariant(TextFromUtf8(task.text)) : QVariant();
}

bool TaskListModel::boldAt(int row, int) const
{
    return stored(row).bold;
}

QString TaskListModel::keyAt(int row, int column) const
{
    if (column != 0) {
        return QStringLiteral("PROBLEM") + QString::number(row + 1);
    }
    const TaskRow& task = stored(row);
    // Rows left by a failed refresh share ID 0, so their position tells them apart: the third
    // gives "TEMPID3", while task 42 is "ID42" in whatever row it stands.
    return task.left ? QStringLiteral("TEMPID") + QString::number(row + 1)
                     : QStringLiteral("ID") + QString::number(task.id);
}

QVariant TaskListModel::valueAt(int row) const
{
    return stored(row).dateTime();
}
