#pragma once
#include <QString>

// The common error report: a modal box titled "Ошибка" with the critical
// icon and one OK button, showing `number` in decimal, a line break and
// `description`. Returns when the user has closed it.
void ReportError(qint32 number, const QString& description);

struct SqlError;
void ReportError(const SqlError& error);
