/*
 * Turns failures of the database engine into SqlError exceptions with a text the user can read.
 * Prepare, Exec and ExecSql pass a failed query's error to SqlError::from, which extracts the
 * result code and the engine's words; fromEngine then puts the Russian text of EngineFailureText
 * in front. That text depends on more than the code: the present state of the file and its folder
 * is asked for as well.
 */
#include "SqlError.h"

#include "Database.h"

#include <QSqlQuery>
#include <sqlite3.h>

namespace {

QString readOnlyFolderText()
{
    return QStringLiteral("Папка файла базы данных доступна только для чтения: в ней нельзя создать журнал "
                          "изменений (base.mdb-journal), поэтому изменения не сохранены. Сам файл не изменён; "
                          "чтобы работать с ним, скопируйте папку туда, где у вас есть право записи.");
}

QString movedText()
{
    return QStringLiteral("Файл базы данных удалён или заменён другим файлом, пока программа работала: "
                          "изменения не сохранены. Перезапустите программу, чтобы открыть файл, который "
                          "теперь лежит на этом месте.");
}

} // namespace

// The low byte of an extended code is its primary code: SQLITE_READONLY_DIRECTORY is 1544, and
// 1544 & 0xff gives 8, SQLITE_READONLY. The switch can therefore work on primary codes, while the
// full code is kept for the two extended ones tested by name.
QString EngineFailureText(qint32 code)
{
    // A write to a file that is no longer at its path fails as a read-only
    // one (or, its folder gone too, as one that cannot be opened); the user
    // must learn what really happened.
    const int primary = code & 0xff;
    // This test must stay ahead of the switch, whose cases would otherwise answer first.
    // DatabaseFileMoved() is asked only for the three primary codes that a vanished file can
    // cause.
    if (code == SQLITE_READONLY_DBMOVED ||
        ((primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) &&
         DatabaseFileMoved())) {
        return movedText();
    }
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Файл базы данных занят: в него сейчас пишет другая программа. Повторите позже.");
    case SQLITE_READONLY:
        // Either sign is enough: the engine's own extended code, or the folder's state when the
        // code is only the general one.
        if (code == SQLITE_READONLY_DIRECTORY || DatabaseWriteAccess() == WriteAccess::ReadOnlyFolder) {
            return readOnlyFolderText();
        }
        return QStringLiteral("Файл базы данных открыт только для чтения: изменения не сохранены.");
    case SQLITE_CANTOPEN:
        // A write in a folder that refuses the journal: the file itself was found.
        if (DatabaseWriteAccess() == WriteAccess::ReadOnlyFolder) {
            return readOnlyFolderText();
        }
        return QStringLiteral("Файл базы данных не найден или не может быть открыт.");
    case SQLITE_NOTADB:
        return QStringLiteral("Файл не является базой данных.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Файл базы данных повреждён.");
    case SQLITE_FULL:
        return QStringLiteral("Диск заполнен: изменения не сохранены.");
    case SQLITE_IOERR:
        return QStringLiteral("Ошибка чтения или записи файла базы данных.");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Нет прав доступа к файлу базы данных.");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Значение не может быть записано в базу данных: оно нарушает её правила.");
    // The empty text tells fromEngine to show the engine's words alone.
    default:
        return {};
    }
}

// The number keeps the full code, extended part included, so callers can still tell the variants
// apart.
SqlError SqlError::fromEngine(qint32 code, const QString& engineText)
{
    const QString russian = EngineFailureText(code);
    if (russian.isEmpty()) {
        return SqlError(code, engineText);
    }
    return SqlError(code, engineText.isEmpty() ? russian : russian + QLatin1Char('\n') + engineText);
}

SqlError SqlError::from(const QSqlError& error)
{
    bool ok = false;
    qint32 number = error.nativeErrorCode().toInt(&ok);
    // Without a numeric code there is nothing to translate: the number becomes 0 for no error or
    // -1 for a failure, and the text is passed on as it is.
    if (!ok) {
        number = error.type() == QSqlError::NoError ? 0 : -1;
    }
    // The engine's words are preferred; the driver's serve only when there are none.
    QString text = error.databaseText();
    if (text.isEmpty()) {
        text = error.driverText();
    }
    return ok ? fromEngine(number, text) : SqlError(number, text);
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
