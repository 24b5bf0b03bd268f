/*
 * Reports an error as one line on stderr and then in a message box; WriteErrorLine does the first
 * part and can be used alone.
 */
#include "ReportError.h"

#include "SqlError.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

void WriteErrorLine(qint32 number, const QString& description)
{
    QString line = description;
    // The pair "\r\n" goes first so that it becomes one space, not two; the error then stays on a
    // single line.
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray bytes = (QCoreApplication::applicationName() + QStringLiteral(": ошибка ") +
                              QString::number(number) + QStringLiteral(": ") + line + QLatin1Char('\n'))
                                 .toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void ReportError(qint32 number, const QString& description)
{
    // The same on stderr: a start from a terminal or at login keeps a trace
    // of it after the box is gone.
    WriteErrorLine(number, description);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    QString::number(number) + QLatin1Char('\n') + description, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ReportError"));
    // Blocks in an event loop of its own until the box is closed, so the caller goes on only after
    // that.
    box.exec();
}

void ReportError(const SqlError& error)
{
    ReportError(error.number, error.description);
}
