#pragma once
// For tests of a file or folder the user may not write: makes `path`
// read-only while the object lives. Permissions do not stop root, so for root
// the immutable attribute does it (chattr, on ext4, btrfs, xfs); ok() is false
// where neither works, and the test should skip.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <unistd.h>

class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(QString path) : m_path(std::move(path)), m_permissions(QFile::permissions(m_path))
    {
        if (::geteuid() == 0) {
            m_ok = chattr("+i");
        } else {
            const QFile::Permissions kept =
                m_permissions & (QFile::ReadOwner | QFile::ReadUser | QFile::ExeOwner | QFile::ExeUser |
                                 QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            m_ok = QFile::setPermissions(m_path, kept);
        }
    }
    ~ReadOnlyPath()
    {
        if (::geteuid() == 0) {
            chattr("-i");
        } else {
            QFile::setPermissions(m_path, m_permissions);
        }
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool ok() const { return m_ok; }

private:
    bool chattr(const char* flag) const
    {
        QProcess p;
        p.start(QStringLiteral("chattr"), {QString::fromLatin1(flag), m_path});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    bool m_ok = false;
};
