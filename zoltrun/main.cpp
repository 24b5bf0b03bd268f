// Zoltrun, the start-up reminder: the birthdays and dates to remember of the
// coming week in a small window, or nothing at all when none are due.
//
// It runs at every login, and mostly finds nothing: so the program itself
// links no Qt library at all. It takes a quick look at the file with the
// engine's own calls and ends at once when nothing is due. Otherwise (or
// when it cannot tell) it loads its part on Qt, carried inside the program,
// which scans on the data library and shows the alert or the report; the GUI
// starts only then.
#include "ModuleLoader.h"
#include "QuickLook.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (NothingDueAtAGlance()) {
        return 0; // nothing due: end at once
    }
    std::string error;
    const ZoltrunMainFunction zoltrun = LoadZoltrunModule(error);
    if (!zoltrun) {
        // No window can show it: the terminal or the session's log is all there is.
        std::fprintf(stderr, "Zoltrun: не удалось загрузить окно напоминания: %s\n", error.c_str());
        return 1;
    }
    return zoltrun(argc, argv);
}
