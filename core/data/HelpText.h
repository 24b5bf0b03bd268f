#pragma once
#include <QString>

// The parts of --help that the three programs and morvane share word for
// word, in one layout: options from column 3, their descriptions from
// column 22, every line within 80 columns.

// The lines under "Параметры:" for --help, --version, --database and --create.
QString SharedOptionsHelp();
// The paragraph that says which database file a program uses.
QString DatabaseFileHelp();
