#include "TaskListModel.h"

#include "DateTimeTexts.h"
#include "ShownText.h"
#include "SqliteStatement.h"

namespace {

constexpr qint64 kEpochDay = 2440588; // 1970-01-01
constexpr qint64 kDayMsecs = 86400000;

// The moment of a row as the list shows it.
QString momentText(qint64 msecsSinceEpoch)
{
    qint64 days = msecsSinceEpoch / kDayMsecs;
    qint64 rest = msecsSinceEpoch % kDayMsecs;
    if (rest < 0) {
        rest += kDayMsecs;
        --days;
    }
    char16_t text[32];
    const qsizetype size =
        PutListDateTimeText(text, QDate::fromJulianDay(days + kEpochDay), QTime::fromMSecsSinceStartOfDay(int(rest)));
    return QString(reinterpret_cast<const QChar*>(text), size);
}

} // namespace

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
    return column == 0 ? momentText(task.moment) : OneLineText(TextFromUtf8(task.text));
}

QString TaskListModel::shownTextAt(int row, int column) const
{
    // Only the start a cell shows of a text that may be of megabytes.
    return column == 0 ? momentText(stored(row).moment) : ShownLineOfUtf8(stored(row).text);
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
