#pragma once
#include "ReminderScan.h"
#include "SqlError.h"

#include <optional>

// What the scan of Zoltrun found, handed to the window part when there is
// something to show: the alert, a report, or both.
struct ZoltrunOutcome
{
    std::optional<SqlError> connectFailure;
    ReminderScanResult scan;
};

// The window part's one entry point: starts the GUI, shows the report or the
// alert and returns the program's exit status once the last window closed.
// Exported by the alert module under this name.
using ZoltrunShowFunction = int (*)(int* argc, char** argv, const ZoltrunOutcome* outcome);
inline constexpr const char* kZoltrunShowSymbol = "ZoltrunShowOutcome";
