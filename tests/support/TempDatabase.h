#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh base.mdb with the empty tables in a temporary folder, which
// ConnectDatabase is pointed at. `fixture()` is a connection of the test's
// own for arranging and checking rows, beside the program's dbConnection.
class TempDatabase
{
public:
    TempDatabase();
    ~TempDatabase();

    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    QSqlDatabase fixture() const;
    // Opens dbConnection on the file, as ConnectDatabase does.
    void connect();

    // Runs `sql` with `values` bound in order; fails the test on an error.
    void exec(const QString& sql, const QVariantList& values = {});
    // Inserts and returns the new ID.
    qint64 insert(const QString& sql, const QVariantList& values = {});
    // The first column of the first row of `sql`.
    QVariant value(const QString& sql, const QVariantList& values = {});
    // The rows of `sql`, every column as text, joined by "|".
    QStringList rows(const QString& sql, const QVariantList& values = {});

    qint64 addGroup(const QString& name, qint64 parent = 0);
    qint64 addContact(qint64 parent, const QString& name, const QVariant& birthday = {},
                      const QStringList& texts = {}); // PHONE, ADRESS, WORKPHONE, INTERNET, KOMMENTARY
    qint64 addDate(const QString& stored, const QVariant& name);
    qint64 addTask(const QString& dataAct, const QVariant& problem, int vypolnen = 0);

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_connection;
};
