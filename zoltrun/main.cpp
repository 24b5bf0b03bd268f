// Zoltrun, the start-up reminder: the birthdays and dates to remember of the
// coming week in a small window, or nothing at all when none are due.
//
// It runs at every login, and mostly finds nothing: so the program itself
// links no Qt library at all. Started as the login starts it, with no
// arguments, it finds the file as the other programs do, takes a quick look
// with the engine's own calls, and ends at once when nothing is due.
// Otherwise (arguments to read, a file still to create, something due, or
// anything it cannot tell) it loads its part on Qt, a file of its own
// beside it or in libexec/morvane/ (ModuleLoader.h), which reads the
// command line, scans on the data library and shows the alert or the
// report; the GUI starts only then.
#include "DatabaseFile.h"
#include "ModuleLoader.h"
#include "QuickLook.h"

#include <cstdio>
#include <string>

namespace {

bool nothingDue()
{
    const auto found = FindDatabaseFile(std::string());
    // A file of the installed mode that is not there yet is made by the full
    // program, with its report when it cannot be.
    return found && PathExists(found->file) && NothingDueAtAGlance(found->file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1 && nothingDue()) {
        return 0; // nothing due: end at once
    }
    std::string error;
    const ZoltrunMainFunction zoltrun = LoadZoltrunModule(error);
    if (!zoltrun) {
        // No window can show it without that part: the terminal or the
        // session's log is all there is, and the status says it failed.
        std::fprintf(stderr, "Zoltrun: %s.\n", error.c_str());
        return 1;
    }
    return zoltrun(argc, argv);
}
