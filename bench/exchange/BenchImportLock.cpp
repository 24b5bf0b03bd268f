// A large import beside another program: `morvane import` of 100,000 vCards
// (1,000,000 with --full; a CSV table of as many rows with --file csv, the
// vCards in UTF-16 with --file utf16) into a file that another connection, this bench,
// reads and writes to all the while, as Zoltrun, `morvane check` or an edit
// in Vestrel would. Measured: the import's time and its peak memory (the
// child's high-water mark), and the longest wait of the other program's
// short read and of its short write (target: each under 2000 ms, none
// failing). The reference, in the same run: the engine copying the same rows
// from one file into another in one transaction, with no file to read.
//
// BenchImportLock GENDEMO MORVANE [--full] [--file vcard|csv|utf16]
#include "Database.h"
#include "ImportBeside.h"
#include "SqlError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: BenchImportLock GENDEMO MORVANE [--full] [--file vcard|csv|utf16]\n");
        return 2;
    }
    const qsizetype fileOption = args.indexOf(QLatin1String("--file"));
    const QString kind = fileOption > 0 ? args.value(fileOption + 1) : QStringLiteral("vcard");
    if (kind != QLatin1String("vcard") && kind != QLatin1String("csv") && kind != QLatin1String("utf16")) {
        std::fprintf(stderr, "--file takes vcard, csv or utf16\n");
        return 2;
    }
    const QString gendemo = args.at(1);
    const QString morvane = args.at(2);
    const int count = args.contains(QLatin1String("--full")) ? 1000000 : 100000;
    QTemporaryDir dir;
    const QString source = dir.filePath("source.mdb");
    const QString target = dir.filePath("target.mdb");
    const QString copy = dir.filePath("copy.mdb");
    const QString vcf = dir.filePath(kind == QLatin1String("csv") ? "contacts.csv" : "cards.vcf");
    if (!run(gendemo, {source, "--contacts", QString::number(count), "--groups", "30"}) ||
        !run(morvane,
             {"--database", source, "export", "--format", kind == QLatin1String("csv") ? "csv" : "vcard", vcf}) ||
        !run(gendemo, {target, "--contacts", "1000", "--groups", "5", "--seed", "3"}) || !QFile::copy(target, copy)) {
        return 1;
    }
    if (kind == QLatin1String("utf16")) {
        // As Windows programs write it: little-endian after a byte order mark.
        QFile file(vcf);
        if (!file.open(QIODevice::ReadWrite)) {
            return 1;
        }
        const QString text = QString::fromUtf8(file.readAll());
        const QByteArray utf16 = "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (!file.resize(0) || file.write(utf16) != utf16.size()) {
            return 1;
        }
    }

    // The reference: the rows copied by the engine alone.
    if (OpenDatabase(copy)) {
        return 1;
    }
    QElapsedTimer t;
    t.start();
    ExecSql(QStringLiteral("ATTACH DATABASE '%1' AS source").arg(source));
    {
        WriteTransaction transaction;
        ExecSql(QStringLiteral("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, ADRESS, WORKPHONE, INTERNET, "
                               "KOMMENTARY, BIRTHDAY) SELECT 0, FULLNAME, PHONE, ADRESS, WORKPHONE, INTERNET, "
                               "KOMMENTARY, BIRTHDAY FROM source.TBL_PRIVATE ORDER BY ID"));
        transaction.commit();
    }
    const double reference = t.nsecsElapsed() / 1e6;
    CloseDatabase();

    if (OpenDatabase(target)) {
        return 1;
    }
    Probes probes;
    const ImportRun imported =
        ImportBesideProbes(morvane, target, vcf, "SELECT FULLNAME FROM TBL_PRIVATE WHERE ID = 1", probes);
    if (!imported.ok) {
        return 1;
    }
    const double importMs = imported.ms;
    qint64 peak = imported.peakKib;

    const double fileMb = QFileInfo(vcf).size() / 1048576.0;
    const char* what = kind == QLatin1String("csv")     ? "CSV rows"
                       : kind == QLatin1String("utf16") ? "vCards in UTF-16"
                                                        : "vCards";
    std::printf("Import of %d %s (%.0f MB) by morvane while another connection reads and writes:\n", count, what,
                fileMb);
    std::printf("  %-52s %9.1f ms   x%.2f of the reference\n", "the import, as a process", importMs,
                importMs / reference);
    std::printf("  %-52s %9.1f ms\n", "reference: the engine copying the same rows", reference);
    std::printf("  %-52s %9.1f MB   x%.2f of the file\n", "peak memory of the import (at least)", peak / 1024.0,
                peak / 1024.0 / fileMb);
    std::printf("  %-52s %9.1f ms   (%d reads)\n", "longest wait of a short read (target < 2000 ms)",
                probes.readMax.load(), probes.reads.load());
    std::printf("  %-52s %9.1f ms   (%d writes)\n", "longest wait of a short write (target < 2000 ms)", probes.writeMax,
                probes.writes);
    std::printf("  %-52s %9d\n", "failed reads and writes", probes.failures.load());
    const bool met = probes.failures == 0 && probes.readMax < 2000 && probes.writeMax < 2000;
    std::printf("%s\n", met ? "Targets met." : "TARGETS NOT MET.");
    return met ? 0 : 1;
}
