#pragma once
// A database file looked at or changed from outside the programs' own
// connection, as another program or the sqlite3 tool would.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTest>
#include <QVariant>
#include <sqlite3.h>

// Runs `sql` (one or more statements) on the file through SQLite itself,
// with none of the programs' checks; a failure fails the test.
inline void sqlite(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QByteArray text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, text.constData());
}

// The first value of the first row `sql` gives on the file, through a
// connection of its own; null when it cannot be opened or gives no row.
inline QVariant valueIn(const QString& path, const QString& sql)
{
    const QString name = QStringLiteral("valueIn");
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next()) {
                value = query.value(0);
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}
