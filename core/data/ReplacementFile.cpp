#include "ReplacementFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

ReplacementFile::ReplacementFile(const QString& target) : m_target(QFileInfo(target).absoluteFilePath())
{
    // QTemporaryFile makes the name random and the file new (O_EXCL), taking
    // another name when one is taken.
    m_file.setFileTemplate(partialPrefix(m_target) + QStringLiteral("XXXXXX") + partialSuffix());
}

ReplacementFile::~ReplacementFile() = default;

QString ReplacementFile::partialPrefix(const QString& target)
{
    const QFileInfo info(target);
    // A name near the file system's limit (255 bytes: 127 Cyrillic letters)
    // is cut, so that the longer name beside it, and the engine's journal
    // beside that ("-journal"), can still be made.
    constexpr int kLongestName = 255;
    const int room = kLongestName - 2 - 6 - int(partialSuffix().size()) - 8;
    QString name = info.fileName();
    while (QFile::encodeName(name).size() > room) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    }
    return info.absoluteDir().filePath(QLatin1Char('.') + name + QLatin1Char('.'));
}

QString ReplacementFile::partialSuffix()
{
    return QStringLiteral(".part");
}

bool ReplacementFile::open()
{
    if (!m_file.open()) {
        m_error = m_file.errorString();
        return false;
    }
    // 0600 whatever the umask: the umask may take away the owner's own bits.
    // Where the file system keeps no modes of its own (FAT on a stick: the
    // mount decides, and a chmod is refused) or no flock (some network
    // shares), the file is written all the same.
    ::fchmod(m_file.handle(), S_IRUSR | S_IWUSR);
    ::flock(m_file.handle(), LOCK_EX | LOCK_NB);
    return true;
}

QString ReplacementFile::partialPath() const
{
    return m_file.fileName();
}

bool ReplacementFile::write(const QByteArray& bytes)
{
    if (m_file.write(bytes) != bytes.size()) {
        m_error = m_file.errorString();
        m_file.remove();
        return false;
    }
    return true;
}

bool ReplacementFile::commit()
{
    if (!m_file.isOpen()) {
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("файл не создан");
        }
        return false;
    }
    if (!m_file.flush()) {
        m_error = m_file.errorString();
        m_file.remove();
        return false;
    }
    // On disk before it takes the name, so the name never leads to half a file.
    if (::fsync(m_file.handle()) != 0) {
        return failWith(errno);
    }
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(m_target).constData()) != 0) {
        return failWith(errno);
    }
    m_file.setAutoRemove(false);
    m_file.close();
    return true;
}

QString ReplacementFile::errorString() const
{
    return m_error;
}

bool ReplacementFile::failWith(int error)
{
    m_error = QString::fromLocal8Bit(std::strerror(error));
    m_file.remove();
    return false;
}
