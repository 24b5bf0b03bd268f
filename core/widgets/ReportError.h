#pragma once
#include <QString>

// The common error report: a modal box titled "Ошибка" with the critical
// icon and one OK button, showing `number` in decimal, a line break and
// `description`. Returns when the user has closed it. The number and the
// description also go to stderr first, as one line.
void ReportError(qint32 number, const QString& description);

// The error's line on stderr: "Program: ошибка N: description", the
// description's line breaks turned into spaces.
void WriteErrorLine(qint32 number, const QString& description);

struct SqlError;
void ReportError(const SqlError& error);
