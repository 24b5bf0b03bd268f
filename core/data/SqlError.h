#pragma once
#include <QSqlError>
#include <QString>
#include <exception>

class QSqlQuery;

// A failed database operation: the engine's result code and its message.
// Actions that touch the database throw it from deep inside and catch it at
// their top, where they report it with ReportError and run their closing steps.
struct SqlError : std::exception
{
    qint32 number = 0;
    QString description;

    SqlError() = default;
    SqlError(qint32 n, QString text) : number(n), description(std::move(text)) {}
    static SqlError from(const QSqlError& error);
    const char* what() const noexcept override { return "database operation failed"; }
};

// Prepares `sql` on `query` (bound values follow with addBindValue), or throws.
void Prepare(QSqlQuery& query, const QString& sql);
// Runs the prepared query, or throws.
void Exec(QSqlQuery& query);
// Runs `sql` with no bound values on the program's connection, or throws.
void ExecSql(const QString& sql);
