#include "moduleFrmProblems.h"

#include "Clock.h"
#include "PlannerModule.h"
#include "ReportError.h"
#include "RowListView.h"
#include "SqlError.h"
#include "TaskStore.h"

namespace {

// `prefix` followed by `n` in decimal, made in one go: a refresh makes two
// for every task.
QString keyed(QLatin1String prefix, qint64 n)
{
    char16_t digits[20];
    int count = 0;
    quint64 rest = n < 0 ? 0 - quint64(n) : quint64(n);
    do {
        digits[count++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    QString key(prefix.size() + (n < 0 ? 1 : 0) + count, Qt::Uninitialized);
    QChar* out = key.data();
    for (const char c : prefix) {
        *out++ = QLatin1Char(c);
    }
    if (n < 0) {
        *out++ = u'-';
    }
    while (count > 0) {
        *out++ = QChar(digits[--count]);
    }
    return key;
}

ListRow taskRow(int n, const Task& task, const QDate& today)
{
    const bool bold = task.date >= today; // at or after 00:00:00 of today
    ListRow row;
    row.key = keyed(QLatin1String("ID"), task.id);
    row.id = task.id;
    row.text = ListDateTimeText(task.date, task.time);
    row.icon = 1;
    row.tag = task.vypolnen;
    row.bold = bold;
    row.cells.reserve(1);
    row.cells.append(ListCell{keyed(QLatin1String("PROBLEM"), n),
                              OneLineText(task.problem), task.problem, bold});
    row.value = QDateTime(task.date, task.time, Qt::UTC); // as stored: a wall-clock time, no zone
    return row;
}

} // namespace

bool ListItemExists(const RowListView& list, int index)
{
    return list.ListItemExists(index);
}

QString OneLineText(const QString& text)
{
    // A search for the one character runs many times faster over a long text
    // than one for the pair; most texts hold no carriage return at all.
    qsizetype at = text.indexOf(u'\r');
    while (at >= 0 && (at + 1 >= text.size() || text.at(at + 1) != u'\n')) {
        at = text.indexOf(u'\r', at + 1);
    }
    if (at < 0) {
        return text;
    }
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return line;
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
        TaskStore::forEachTask(iShowTime, iShowNew, today, [&](const Task& task) {
            const int n = list.refilledCount() + 1;
            list.putRow(taskRow(n, task, today));
        });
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
