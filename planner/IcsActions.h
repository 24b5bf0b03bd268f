#pragma once
#include "IcsExchange.h"

#include <QString>

class QWidget;

// The iCalendar entries of the planner's windows, on the exchange library.

// "Импорт из iCalendar...": asks for a file, imports it under a progress
// dialog that can be cancelled, then shows "Импортировано: N, пропущено: M"
// with what was skipped and why, or why nothing was imported. Returns true
// when rows were added, so that the caller refreshes its lists.
bool ImportFromICalendar(QWidget* parent);

// "Экспорт в iCalendar...": asks where to write, writes `scope` there under a
// progress dialog that can be cancelled and shows what was written, or why
// nothing was. `suggested` is the file name offered.
void ExportToICalendar(QWidget* parent, const IcsExportScope& scope, const QString& suggested);

// The entries' texts.
inline const QString kImportIcsText = QStringLiteral("Импорт из iCalendar...");
inline const QString kExportIcsText = QStringLiteral("Экспорт в iCalendar...");
