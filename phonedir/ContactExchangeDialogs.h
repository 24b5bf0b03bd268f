#pragma once
#include <QString>
#include <optional>

class QWidget;

// What the directory's pop-up menu does for contacts in and out and for the
// backup: the standard file dialog, a progress dialog that can be cancelled
// for long runs, the work of the exchange library, and a box saying what was
// done. Failures of the database go to ReportError; a file that cannot be
// read or written gets a box of its own. Nothing here touches the windows.

// Returns true when contacts or groups were added (the caller refreshes).
bool RunContactImport(QWidget* parent);
// The same for a file already chosen (given on the command line, say).
bool ImportContactFile(QWidget* parent, const QString& path);
// The contacts of group `groupId` with all its subgroups, or every contact
// when none.
void RunContactExport(QWidget* parent, std::optional<qint64> groupId);
void RunBackup(QWidget* parent);

// The box's text after an import: "Импортировано: N, пропущено: M" and,
// for the skipped, which and why.
struct ImportReport;
QString ImportReportText(const ImportReport& report, const QString& fileName);
