#pragma once
#include <QString>
#include <optional>

// What a program is, for its command line.
struct ProgramInfo
{
    QString name;        // "Vestrel"
    QString description; // one Russian sentence for --help
    bool needsDisplay;   // false: the program decides later (Zoltrun needs one only to show something)
    // The one file the program may be given to open, as --help names it
    // ("файл.vcf"), and what it does with it; empty: the program takes none.
    QString fileArgument = {};
    QString fileDescription = {};
};

// Reads the command line before any window system is touched: --help and
// --version print and give 0, anything unknown is reported on stderr and
// gives 2, a missing display (when the program needs one) gives 1. Otherwise
// takes --database for LocateDatabase (with --create, a missing file is made
// empty first) and gives nothing: the program goes on. Builds and drops a
// QCoreApplication of its own.
std::optional<int> ReadCommandLine(int& argc, char** argv, const ProgramInfo& program);

// The file given on the command line (ProgramInfo::fileArgument), as an
// absolute path, so that another copy of the program can open it; empty:
// none was given.
QString CommandLineFile();

// Whether Qt's window system can be reached: the platform the program would
// start on (QT_QPA_PLATFORM, else X11 or Wayland) has a server to talk to.
bool HasDisplay();
// Says on stderr, in Russian, that `program` needs a display and has none.
void ReportNoDisplay(const QString& program);
