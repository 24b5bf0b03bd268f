#include "ReportError.h"

#include "SqlError.h"

#include <QApplication>
#include <QMessageBox>

void ReportError(qint32 number, const QString& description)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    QString::number(number) + QLatin1Char('\n') + description, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ReportError"));
    box.exec();
}

void ReportError(const SqlError& error)
{
    ReportError(error.number, error.description);
}
