// RefreshTaskList on 1,000, 10,000 and 100,000 tasks, under the start-up
// filters (current, pending) and under all dates and both states, beside a
// plain walk of the same statement that reads the same four columns and
// keeps nothing. Prints the median of several runs of each and their ratio,
// for a first fill of an empty list and for a refresh of a full one in place.
// Then the same for the dates window's refill on 1,000 and 10,000 dates.
//
// BenchRefreshTaskList GENDEMO
#include "BenchSupport.h"
#include "Clock.h"
#include "Database.h"
#include "PlannerModule.h"
#include "TaskListModel.h"
#include "TaskStore.h"
#include "frmDates.h"
#include "moduleFrmProblems.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {

qint64 plainWalk(int showTime, int showNew, const QDate& today)
{
    QSqlQuery query(dbConnection());
    query.setForwardOnly(true);
    query.prepare(TaskQueryText(showTime, showNew));
    for (const QVariant& value : TaskQueryValues(showTime, today)) {
        query.addBindValue(value);
    }
    query.exec();
    qint64 sum = 0;
    while (query.next()) {
        sum += query.value(QStringLiteral("ID")).toLongLong() + query.value(QStringLiteral("VYPOLNEN")).toInt() +
               query.value(QStringLiteral("DATA_ACT")).toString().size() +
               query.value(QStringLiteral("PROBLEM")).toString().size();
    }
    return sum;
}

qint64 plainDatesWalk()
{
    QSqlQuery query(dbConnection());
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT * FROM TBL_DATES ORDER BY DATES"));
    qint64 sum = 0;
    while (query.next()) {
        sum += query.value(QStringLiteral("ID")).toLongLong() + query.value(QStringLiteral("DATES")).toString().size() +
               query.value(QStringLiteral("FULLNAME")).toString().size();
    }
    return sum;
}

// Makes a file of `tasks` tasks and `dates` dates and opens it; false when it cannot.
bool openGenerated(const char* gendemo, const QString& base, int tasks, int dates)
{
    if (!GenerateBase(QString::fromLocal8Bit(gendemo), base,
                      {QStringLiteral("--contacts"), QStringLiteral("0"), QStringLiteral("--dates"),
                       QString::number(dates), QStringLiteral("--tasks"), QString::number(tasks)})) {
        return false;
    }
    if (const auto failure = OpenDatabase(base)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(failure->description));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: BenchRefreshTaskList GENDEMO\n");
        return 2;
    }
    const int runs = 5;
    std::printf("%-8s %-16s %6s %11s %11s %9s %11s %9s\n", "tasks", "filters", "rows", "walk ms", "fill ms",
                "fill/walk", "refresh ms", "ref/walk");
    for (int tasks : {1000, 10000, 100000}) {
        QTemporaryDir dir;
        if (!openGenerated(argv[1], dir.filePath(QStringLiteral("base.mdb")), tasks, 0)) {
            return 1;
        }
        const struct
        {
            qint16 showTime, showNew;
            const char* name;
        } modes[] = {{1, 1, "current, pending"}, {2, 3, "all, both"}};
        for (const auto& mode : modes) {
            iShowTime = mode.showTime;
            iShowNew = mode.showNew;
            const double walk = MedianMs(runs, [&] { plainWalk(iShowTime, iShowNew, Clock::today()); });

            TaskListView list({{QStringLiteral("DATETIME"), QStringLiteral("Дата"), 2000},
                               {QStringLiteral("MESSAGE"), QStringLiteral("Текст"), 6000}});
            list.resize(640, 400);
            list.show();
            const double fill = MedianMs(runs, [&] {
                list.beginRefill(); // emptied
                list.endRefill();
                RefreshTaskList(list);
            });
            const double refresh = MedianMs(runs, [&] { RefreshTaskList(list); });
            QApplication::processEvents();
            std::printf("%-8d %-16s %6d %11.1f %11.1f %9.2f %11.1f %9.2f\n", tasks, mode.name, list.count(), walk, fill,
                        fill / walk, refresh, refresh / walk);
            std::fflush(stdout);
        }
        dbConnection().close();
    }

    std::printf("\nThe dates window's refill, in place\n%-8s %11s %11s %9s\n", "dates", "walk ms", "refill ms",
                "ref/walk");
    for (int dates : {1000, 10000}) {
        QTemporaryDir dir;
        if (!openGenerated(argv[1], dir.filePath(QStringLiteral("base.mdb")), 0, dates)) {
            return 1;
        }
        const double walk = MedianMs(runs, [] { plainDatesWalk(); });
        {
            frmDates window;
            window.show();
            QApplication::processEvents();
            const double refill = MedianMs(runs, [&] {
                window.refreshAfterImport();
                QApplication::processEvents(); // the repaint that follows belongs to it
            });
            if (window.ListView()->count() != dates) {
                std::fprintf(stderr, "the dates window shows %d rows, not %d\n", window.ListView()->count(), dates);
                return 1;
            }
            std::printf("%-8d %11.1f %11.1f %9.2f\n", dates, walk, refill, refill / walk);
            std::fflush(stdout);
        }
        dbConnection().close();
    }
    return 0;
}
