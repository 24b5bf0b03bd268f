// RefreshTaskList on 1,000, 10,000 and 100,000 tasks, under the start-up
// filters (current, pending) and under all dates and both states, beside a
// plain walk of the same statement that reads the same four columns and
// keeps nothing. Prints the median of several runs of each and their ratio,
// for a first fill of an empty list and for a refresh of a full one in place.
//
// BenchRefreshTaskList GENDEMO
#include "Clock.h"
#include "Database.h"
#include "PlannerModule.h"
#include "RowListView.h"
#include "TaskStore.h"
#include "moduleFrmProblems.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double medianMs(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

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
        const QString base = dir.filePath(QStringLiteral("base.mdb"));
        QProcess gen;
        gen.start(QString::fromLocal8Bit(argv[1]),
                  {base, QStringLiteral("--contacts"), QStringLiteral("0"), QStringLiteral("--dates"),
                   QStringLiteral("0"), QStringLiteral("--tasks"), QString::number(tasks)});
        if (!gen.waitForFinished(300000) || gen.exitCode() != 0) {
            std::fprintf(stderr, "gendemo failed\n");
            return 1;
        }
        if (const auto failure = OpenDatabase(base)) {
            std::fprintf(stderr, "cannot open: %s\n", qPrintable(failure->description));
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
            const double walk = medianMs(runs, [&] { plainWalk(iShowTime, iShowNew, Clock::today()); });

            RowListView list({{QStringLiteral("DATETIME"), QStringLiteral("Дата"), 2000},
                              {QStringLiteral("MESSAGE"), QStringLiteral("Текст"), 6000}});
            list.resize(640, 400);
            list.show();
            const double fill = medianMs(runs, [&] {
                list.refill({});
                RefreshTaskList(list);
            });
            const double refresh = medianMs(runs, [&] { RefreshTaskList(list); });
            QApplication::processEvents();
            std::printf("%-8d %-16s %6d %11.1f %11.1f %9.2f %11.1f %9.2f\n", tasks, mode.name, list.count(), walk, fill,
                        fill / walk, refresh, refresh / walk);
            std::fflush(stdout);
        }
        dbConnection().close();
    }
    return 0;
}
