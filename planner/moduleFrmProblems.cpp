#include "moduleFrmProblems.h"

#include "Clock.h"
#include "Database.h"
#include "PlannerModule.h"
#include "ReportError.h"
#include "RowListView.h"
#include "SqlError.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

ListRow taskRow(int n, qint64 id, const QString& dataAct, const QVariant& vypolnen, const QVariant& problem,
                const QDate& today)
{
    QDate date;
    QTime time;
    if (!ParseStoredDateTime(dataAct, date, time)) {
        throw SqlError(-1, QStringLiteral("Значение «%1» в поле DATA_ACT не является датой и временем.").arg(dataAct));
    }
    bool ok = false;
    const int state = vypolnen.toInt(&ok);
    if (!ok) {
        throw SqlError(-1,
                       QStringLiteral("Значение «%1» в поле VYPOLNEN не является числом.").arg(vypolnen.toString()));
    }
    const QString text = problem.isNull() ? QString() : problem.toString();
    const bool bold = date >= today; // at or after 00:00:00 of today

    ListRow row;
    row.key = QStringLiteral("ID") + QString::number(id);
    row.text = ListDateTimeText(date, time);
    row.icon = 1;
    row.tag = state;
    row.bold = bold;
    row.cells = {ListCell{QStringLiteral("PROBLEM") + QString::number(n), OneLineText(text), text, bold}};
    return row;
}

} // namespace

QString TaskQueryText(int showTime, int showNew, const QDate& today)
{
    QString sql = QStringLiteral("SELECT * FROM TBL_PROBLEMS WHERE 1=1 AND ");
    if (showTime == 1) {
        // Stored moments are 'YYYY-MM-DD HH:MM:SS' texts: one that sorts before
        // the bare date of tomorrow lies before the coming midnight.
        sql += QStringLiteral("TBL_PROBLEMS.DATA_ACT < '") + SqliteDateOfLiteral(SqlDateLiteral(today.addDays(1))) +
               QStringLiteral("' AND ");
    }
    if (showNew == 1) {
        sql += QStringLiteral("TBL_PROBLEMS.VYPOLNEN = 0 AND ");
    } else if (showNew == 2) {
        sql += QStringLiteral("TBL_PROBLEMS.VYPOLNEN = 1 AND ");
    }
    sql += QStringLiteral(" 1=1 ORDER BY TBL_PROBLEMS.DATA_ACT DESC");
    return sql;
}

QString SqliteDateOfLiteral(const QString& literal)
{
    return literal.mid(6) + QLatin1Char('-') + literal.left(2) + QLatin1Char('-') + literal.mid(3, 2);
}

bool ListItemExists(const RowListView& list, int index)
{
    return list.ListItemExists(index);
}

QString OneLineText(const QString& text)
{
    if (!text.contains(QLatin1String("\r\n"))) {
        return text;
    }
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return line;
}

void RefreshTaskList(RowListView& list)
{
    const int oldCount = list.count();
    QList<ListRow> rows;
    rows.reserve(oldCount);
    try {
        SetStatusText(QStringLiteral("Обновляю информацию..."));
        const QDate today = Clock::today();
        QSqlQuery query(dbConnection());
        query.setForwardOnly(true);
        if (!query.exec(TaskQueryText(iShowTime, iShowNew, today))) {
            throw SqlError::from(query.lastError());
        }
        const QSqlRecord record = query.record();
        const int cId = record.indexOf(QStringLiteral("ID"));
        const int cDataAct = record.indexOf(QStringLiteral("DATA_ACT"));
        const int cVypolnen = record.indexOf(QStringLiteral("VYPOLNEN"));
        const int cProblem = record.indexOf(QStringLiteral("PROBLEM"));
        if (cId < 0 || cDataAct < 0 || cVypolnen < 0 || cProblem < 0) {
            throw SqlError(-1, QStringLiteral("В таблице TBL_PROBLEMS нет нужных полей."));
        }
        while (query.next()) {
            rows.append(taskRow(int(rows.size()) + 1, query.value(cId).toLongLong(), query.value(cDataAct).toString(),
                                query.value(cVypolnen), query.value(cProblem), today));
        }
        if (query.lastError().type() != QSqlError::NoError) {
            throw SqlError::from(query.lastError());
        }
        list.refill(std::move(rows));
    } catch (const SqlError& error) {
        // The walk got as far as `rows`: the rows beyond keep their old texts
        // under temporary keys, so that no two rows ever share a task's key.
        for (int j = int(rows.size()) + 1; j <= oldCount; ++j) {
            ListRow old = list.item(j);
            old.key = QStringLiteral("TEMPID") + QString::number(j);
            rows.append(std::move(old));
        }
        list.refill(std::move(rows), false);
        ReportError(error);
    }
    SetStatusText(QString());
}
