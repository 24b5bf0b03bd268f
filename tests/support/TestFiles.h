#pragma once
// Files a test makes for the code under test to read.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// Writes `bytes` to `path`, replacing what was there; the test fails when
// the file cannot be written whole.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}
