#include "ImportStaging.h"

#include "Database.h"
#include "SqlError.h"

#include <QSqlQuery>
#include <QVariant>

ImportStaging::ImportStaging(const QStringList& tables)
{
    ExecSql(QStringLiteral("ATTACH DATABASE '' AS import_stage"));
    m_attached = true;
    // Never synced, and so never part of a commit across files: the staged
    // rows need not outlive the import.
    ExecSql(QStringLiteral("PRAGMA import_stage.synchronous = OFF"));
    for (const QString& table : tables) {
        ExecSql(table);
    }
}

ImportStaging::~ImportStaging()
{
    QSqlQuery query(dbConnection());
    if (m_batchOpen) {
        query.exec(QStringLiteral("ROLLBACK"));
    }
    if (m_attached) {
        query.exec(QStringLiteral("DETACH DATABASE import_stage"));
    }
}

void ImportStaging::beginRow()
{
    if (!m_batchOpen) {
        // Deferred, and only the staging file is written: nothing of the user's file is locked.
        ExecSql(QStringLiteral("BEGIN"));
        m_batchOpen = true;
    }
}

void ImportStaging::rowDone()
{
    if (++m_inBatch >= kBatch) {
        endBatch();
    }
}

void ImportStaging::endBatch()
{
    if (m_batchOpen) {
        ExecSql(QStringLiteral("COMMIT"));
        m_batchOpen = false;
    }
    m_inBatch = 0;
}

qint64 MainDataVersion()
{
    QSqlQuery query(dbConnection());
    if (!query.exec(QStringLiteral("PRAGMA main.data_version")) || !query.next()) {
        throw SqlError::from(query.lastError());
    }
    return query.value(0).toLongLong();
}

void CatchUpBeforeTheCopy(qint64& version, const std::function<void()>& catchUp)
{
    for (int tries = 0; tries < 3; ++tries) {
        const qint64 now = MainDataVersion();
        if (now == version) {
            return;
        }
        version = now;
        catchUp();
    }
}
