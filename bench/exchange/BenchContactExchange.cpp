// Contacts in and out at scale: the import of 10,000 vCards (target: under
// 1 s) and the export of 100,000 contacts (target: under 2 s), in process,
// each the median of interleaved runs. Beside them, in the same run: abook
// converting the same vCard files to CSV (a peer's conversion, which reads
// the cards and writes a table, with no database and no duplicate check),
// and morvane importing as a process, start-up included.
//
// BenchContactExchange GENDEMO MORVANE [ABOOK]
#include "ContactExchange.h"
#include "Database.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Odd, so that the median is a true middle value: index 2 of five.
constexpr int kRuns = 5;

// The -1 for an empty list matters here: the reference medians are empty without abook, and line()
// then leaves the ratio out.
double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? -1 : times.at(times.size() / 2);
}

// Runs a program to its end within 300 s and returns whether it exited with code 0. `ms` may be
// null, and is written only on success, so after a failure it still holds the caller's earlier
// value.
bool run(const QString& program, const QStringList& args, double* ms = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    if (ms) {
        *ms = t.nsecsElapsed() / 1e6;
    }
    return true;
}

// Whatever `work` returns is dropped, so a caller that needs a result has to capture it, as the
// import does with its count.
double timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// Replaces any file of that number with a newly created base. A failure ends the whole program
// through qFatal, so callers need not check the path.
QString freshBase(const QTemporaryDir& dir, int n)
{
    const QString path = dir.filePath(QStringLiteral("import%1.mdb").arg(n));
    QFile::remove(path);
    std::string error;
    if (!CreateBaseFile(path.toStdString(), error)) {
        qFatal("%s", error.c_str());
    }
    return path;
}

// Prints one row of the report. A reference of zero or less means there is none; otherwise 600 ms
// against 400 ms prints x1.50.
void line(const char* what, double ms, double reference = -1)
{
    if (reference > 0) {
        std::printf("  %-52s %9.1f ms   x%.2f of the reference\n", what, ms, ms / reference);
    } else {
        std::printf("  %-52s %9.1f ms\n", what, ms);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: BenchContactExchange GENDEMO MORVANE [ABOOK]\n");
        return 2;
    }
    const QString gendemo = args.at(1);
    const QString morvane = args.at(2);
    // The third argument is optional: value() gives an empty string when it is absent, which skips
    // the abook runs.
    const QString abook = args.value(3);
    QTemporaryDir dir;
    const QString big = dir.filePath("big.mdb");
    const QString small = dir.filePath("small.mdb");
    if (!run(gendemo, {big, "--contacts", "100000", "--groups", "30"}) ||
        !run(gendemo, {small, "--contacts", "10000", "--groups", "15", "--seed", "7"})) {
        return 1;
    }
    const QString bigVcf = dir.filePath("big.vcf");
    const QString smallVcf = dir.filePath("small.vcf");
    const QString out = dir.filePath("out");
    const QString home = dir.filePath("home");
    QDir().mkpath(home);

    QList<double> exportVcard, exportCsv, import, importProcess, abookSmall, abookBig;
    // OpenDatabase gives a true value on failure, hence no negation here, unlike the export. The
    // export names no database and works on the one opened last, so the order of these calls
    // decides which file is written.
    if (OpenDatabase(small) || !ExportContacts(ExportFormat::VCard, std::nullopt, smallVcf)) {
        return 1;
    }
    if (OpenDatabase(big) || !ExportContacts(ExportFormat::VCard, std::nullopt, bigVcf)) {
        return 1;
    }
    int imported = 0;
    for (int r = 0; r < kRuns; ++r) {
        // Reopened in every round, because the round before left the import's base as the last one
        // opened and then closed it.
        if (OpenDatabase(big)) {
            return 1;
        }
        exportVcard << timed([&] { ExportContacts(ExportFormat::VCard, std::nullopt, out + ".vcf"); });
        exportCsv << timed([&] { ExportContacts(ExportFormat::Csv, std::nullopt, out + ".csv"); });
        // A new base for each round, so that the import does not meet the cards of an earlier
        // round in its duplicate check.
        if (OpenDatabase(freshBase(dir, r))) {
            return 1;
        }
        import << timed([&] { imported = ImportContactsFile(smallVcf).imported;
    });
    // The child process below works on a base of its own, numbered from 100 so that it never
    // shares a file with the in-process imports, numbered 0 to 4.
    CloseDatabase();
    double ms = 0;
    if (!run(morvane, {"--database", freshBase(dir, 100 + r), "import", smallVcf}, &ms)) {
        return 1;
    }
    importProcess << ms;
    // abook is only a reference: a failed conversion leaves its time out and the bench goes on,
    // whereas a failed morvane run ends it.
    if (!abook.isEmpty()) {
        // The configuration and address book paths point into the temporary directory rather than
        // at the user's own files.
        const QStringList convert{
            "--config", dir.filePath("abookrc"), "--datafile", dir.filePath("addressbook"), "--convert", "--informat",
            "vcard",    "--outformat",           "csv"};
        // abook will not write over a file of its own output.
        QFile::remove(out + ".abook.csv");
        if (run(abook, convert + QStringList{"--infile", smallVcf, "--outfile", out + ".abook.csv"}, &ms)) {
            abookSmall << ms;
        }
        // The small conversion has just written this same name, so it must go before the large
        // one.
        QFile::remove(out + ".abook.csv");
        if (run(abook, convert + QStringList{"--infile", bigVcf, "--outfile", out + ".abook.csv"}, &ms)) {
            abookBig << ms;
        }
    }
}
if (imported != 10000) {
    std::fprintf(stderr, "imported %d of 10000 cards\n", imported);
    return 1;
}
const double refSmall = median(abookSmall);
const double refBig = median(abookBig);
std::printf("Import of 10,000 vCards (%lld bytes), median of %d:\n", QFileInfo(smallVcf).size(), kRuns);
line("morvane's import, in process (target < 1000 ms)", median(import), refSmall);
line("morvane import, as a process", median(importProcess), refSmall);
if (refSmall > 0) {
    line("reference: abook --convert vcard -> csv", refSmall);
}
std::printf("Export of 100,000 contacts, median of %d:\n", kRuns);
line("vCard 3.0, in process (target < 2000 ms)", median(exportVcard), refBig);
line("CSV, in process", median(exportCsv), refBig);
if (refBig > 0) {
    line("reference: abook --convert vcard -> csv of that file", refBig);
}
if (abook.isEmpty() || abookSmall.isEmpty()) {
    std::printf("  (no reference: abook is not installed or failed)\n");
}
// Only the two in-process medians decide the exit code; the CSV export, the morvane process and
// the abook ratios are just reported.
const bool met = median(import) < 1000 && median(exportVcard) < 2000;
std::printf("%s\n", met ? "Targets met." : "TARGETS NOT MET.");
return met ? 0 : 1;
}
