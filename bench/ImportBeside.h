#pragma once
// What the benches of a large import beside another program share: running
// the tools, the child's peak memory, and the other program's short reads
// (on a connection of their own, `readSql` one row) and short writes, each
// timed with its wait for the import's locks.
#include "Database.h"
#include "SqlError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <thread>

inline bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The peak resident memory of a running process in KiB, from the kernel's
// high-water mark; 0 once it is gone.
inline qint64 peakKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

struct Probes
{
    std::atomic<double> readMax = 0;
    double writeMax = 0;
    std::atomic<int> reads = 0, failures = 0;
    int writes = 0;
};

// Short reads on a connection of their own, until `stop`: a reader is not
// held up behind the bench's own writes.
inline void readAlongside(const QString& path, const char* readSql, Probes& probes, const std::atomic<bool>& stop)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ++probes.failures;
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 3600 * 1000);
    while (!stop) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* read = nullptr;
        if (sqlite3_prepare_v2(db, readSql, -1, &read, nullptr) != SQLITE_OK || sqlite3_step(read) != SQLITE_ROW) {
            std::fprintf(stderr, "read failed: %s\n", sqlite3_errmsg(db));
            ++probes.failures;
        } else {
            probes.readMax = std::max(probes.readMax.load(), t.nsecsElapsed() / 1e6);
            ++probes.reads;
        }
        sqlite3_finalize(read);
        QThread::msleep(20);
    }
    sqlite3_close(db);
}

// One short write on the bench's connection, timed with its wait for the
// import's locks.
inline void probe(Probes& probes)
{
    QElapsedTimer t;
    t.start();
    try {
        WriteTransaction transaction;
        ExecSql(QStringLiteral("INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES ('2000-03-08', 'проба')"));
        transaction.commit();
        probes.writeMax = std::max(probes.writeMax, t.nsecsElapsed() / 1e6);
        ++probes.writes;
    } catch (const SqlError& e) {
        std::fprintf(stderr, "write failed: %s\n", qPrintable(e.description));
        ++probes.failures;
    }
}

struct ImportRun
{
    bool ok = false;
    double ms = 0;      // from the start of the process to its end
    qint64 peakKib = 0; // the highest of the looks at its high-water mark
};

// Runs `morvane --database TARGET import FILE` while the bench's connection,
// open on `target`, makes short writes and a thread of its own short reads
// of `readSql`, each timed into `probes` with its whole wait (the busy wait
// is not cut short); one write more once the import has ended.
inline ImportRun ImportBesideProbes(const QString& morvane, const QString& target, const QString& file,
                                    const char* readSql, Probes& probes)
{
    ImportRun result;
    SetBusyTimeoutForTesting(3600 * 1000);
    QProcess import;
    import.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    import.start(morvane, {"--database", target, "import", file});
    if (!import.waitForStarted()) {
        return result;
    }
    const qint64 pid = import.processId();
    std::atomic<bool> stop{false};
    std::thread reader(readAlongside, target, readSql, std::ref(probes), std::cref(stop));
    while (!import.waitForFinished(50)) {
        result.peakKib = std::max(result.peakKib, peakKib(pid));
        probe(probes);
    }
    result.ms = t.nsecsElapsed() / 1e6;
    stop = true;
    reader.join();
    if (import.exitStatus() != QProcess::NormalExit || import.exitCode() != 0) {
        std::fprintf(stderr, "morvane import failed: %s\n", import.readAllStandardError().constData());
        return result;
    }
    probe(probes);
    result.ok = true;
    return result;
}
