#include "ConnectDatabase.h"

#include "Database.h"
#include "ReportError.h"

#include <cstdlib>

namespace {
// Empty unless a test sets it; a replacement that returned would still reach std::exit(1).
std::function<void()> g_programEnd;
}

void SetProgramEndForTesting(std::function<void()> end)
{
    g_programEnd = std::move(end);
}

// Callers need no error path of their own: the failure is reported, then the process ends here.
void ConnectDatabase(const std::function<void()>& beforeReport)
{
    if (const auto failure = OpenProgramDatabase()) {
        if (beforeReport) {
            beforeReport();
        }
        ReportError(*failure);
        if (g_programEnd) {
            g_programEnd();
        }
        std::exit(1);
    }
}

QString MainWindowTitle(const QString& title)
{
    return DatabaseWriteAccess() == WriteAccess::Writable ? title : title + QStringLiteral(" — только чтение");
}
