#pragma once
// Another program's connection to a test's database file, of its own, that
// waits at most `busyTimeoutMs` for a lock: with 0, a statement that the
// program's locks would hold up fails at once.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class OtherProgram
{
public:
    OtherProgram(const QString& path, int busyTimeoutMs)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~OtherProgram()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // The first value of `sql`, or the engine's failure as text.
    QString run(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql)) {
            return QStringLiteral("failed: ") + query.lastError().text();
        }
        return query.next() ? query.value(0).toString() : QString();
    }

private:
    QSqlDatabase m_db;
};
