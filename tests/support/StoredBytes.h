#pragma once
// The bytes a text is stored as, to compare what the file holds with what
// was typed, byte for byte.
#include "TempDatabase.h"

#include <QByteArray>
#include <QString>

// The stored bytes of a column of the only row, as the file holds them, in
// upper-case hex.
inline QByteArray storedHex(TempDatabase& db, const QString& table, const QString& column)
{
    return db.value(QStringLiteral("SELECT hex(%1) FROM %2").arg(column, table)).toString().toLatin1();
}

// The UTF-8 bytes of `text` in upper-case hex, as storedHex gives them.
inline QByteArray hexOf(const QString& text)
{
    return text.toUtf8().toHex().toUpper();
}
