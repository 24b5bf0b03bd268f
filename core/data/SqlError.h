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
    // The engine's failure, described in Russian for the common result codes
    // (the file busy, read-only, not a database, the disk full, ...), with the
    // engine's own text on a line of its own after it.
    static SqlError from(const QSqlError& error);
    static SqlError fromEngine(qint32 code, const QString& engineText);
    const char* what() const noexcept override { return "database operation failed"; }
};

// The Russian description of an engine result code (primary or extended);
// the empty text for a code without one of its own. A refused write on a
// file whose folder cannot take the journal (DatabaseWriteAccess), and one
// on a file deleted or replaced under the program (DatabaseFileMoved), are
// told apart from a read-only file.
QString EngineFailureText(qint32 code);

// Prepares `sql` on `query` (bound values follow with addBindValue), or throws.
void Prepare(QSqlQuery& query, const QString& sql);
// Runs the prepared query, or throws.
void Exec(QSqlQuery& query);
// Runs `sql` with no bound values on the program's connection, or throws.
void ExecSql(const QString& sql);
