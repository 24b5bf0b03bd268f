#include "SqlError.h"

#include "Database.h"

#include <QSqlQuery>

SqlError SqlError::from(const QSqlError& error)
{
    bool ok = false;
    qint32 number = error.nativeErrorCode().toInt(&ok);
    if (!ok) {
        number = error.type() == QSqlError::NoError ? 0 : -1;
    }
    QString text = error.databaseText();
    if (text.isEmpty()) {
        text = error.driverText();
    }
    return SqlError(number, text);
}

void Prepare(QSqlQuery& query, const QString& sql)
{
    if (!query.prepare(sql)) {
        throw SqlError::from(query.lastError());
    }
}

void Exec(QSqlQuery& query)
{
    if (!query.exec()) {
        throw SqlError::from(query.lastError());
    }
}

void ExecSql(const QString& sql)
{
    QSqlQuery query(dbConnection());
    if (!query.exec(sql)) {
        throw SqlError::from(query.lastError());
    }
}
