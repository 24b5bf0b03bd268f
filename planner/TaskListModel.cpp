#include "TaskListModel.h"

#include "DateTimeTexts.h"
#include "ShownText.h"
#include "SqliteStatement.h"

#include <cstring>

bool TaskRow::assign(qint64 newId, const QDate& newDate, const QTime& newTime, int newDone, bool newBold, bool newWhole,
                     QByteArrayView newText)
{
    const bool sameText = QByteArrayView(text) == newText;
    const bool changed = !sameText || id != newId || date != newDate || time != newTime || done != newDone ||
                         bold != newBold || whole != newWhole || left;
    id = newId;
    date = newDate;
    time = newTime;
    done = newDone;
    bold = newBold;
    whole = newWhole;
    left = false;
    if (!sameText) {
        // Rewritten in place only when no copy shares it and it does not
        // keep much more room than the new text takes.
        const qsizetype size = newText.size();
        if (text.isDetached() && text.capacity() >= size && text.capacity() <= 2 * size + 64) {
            text.resize(size);
            if (size > 0) {
                std::memcpy(text.data(), newText.data(), size_t(size));
            }
        } else {
            text = newText.toByteArray();
        }
    }
    return changed;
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
    return task.left ? QStringLiteral("TEMPID") + QString::number(row + 1)
                     : QStringLiteral("ID") + QString::number(task.id);
}

QVariant TaskListModel::valueAt(int row) const
{
    return stored(row).dateTime();
}
