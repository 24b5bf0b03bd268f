#pragma once
// What the in-process benches share: the median of timed runs, and a file
// made by the project's demo generator.
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>

// The median time in ms of `runs` runs of `measured`, each after `prepare`,
// which is not timed.
inline double MedianMs(int runs, const std::function<void()>& measured, const std::function<void()>& prepare = {})
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare) {
            prepare();
        }
        QElapsedTimer t;
        t.start();
        measured();
        times << double(t.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Makes the file `base` with `gendemo` and its `options`; says so on stderr
// and returns false when it fails.
inline bool GenerateBase(const QString& gendemo, const QString& base, const QStringList& options)
{
    QProcess gen;
    gen.start(gendemo, QStringList{base} + options);
    if (!gen.waitForFinished(300000) || gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0) {
        std::fprintf(stderr, "gendemo failed\n");
        return false;
    }
    return true;
}
