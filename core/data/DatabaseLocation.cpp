/*
 * Turns the choice made by FindDatabaseFile into Qt types and, in installed mode, creates the
 * database on first use. PrepareDatabase takes the location that LocateDatabase returned, makes
 * its folders, builds a complete draft beside the final name and then puts it in place. Failures
 * come back as SqlError values carrying either an errno or an SQLite code.
 */
#include "DatabaseLocation.h"

#include "Schema.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// LocateDatabase does not read this itself: a caller has to pass DatabaseOption() as its argument
// for the option to count.
QByteArray g_databaseOption;

SqlError systemFailure(int error, const QString& what)
{
    return SqlError(error, what + QStringLiteral("\n") + QString::fromLocal8Bit(std::strerror(error)));
}

// Creates `folder` and the folders above it that are missing, each for the
// user alone.
std::optional<SqlError> makeFolders(const QByteArray& folder)
{
    // The search starts at 1 to skip the leading slash. For "/a/b" the first slash found is at 2,
    // so "/a" is made; from 3 none is found, so "/a/b" is made and the loop ends.
    for (qsizetype from = 1;;) {
        const qsizetype slash = folder.indexOf('/', from);
        const QByteArray part = slash == -1 ? folder : folder.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            return systemFailure(errno,
                                 QStringLiteral("Не удалось создать папку данных «%1».").arg(QFile::decodeName(part)));
        }
        if (slash == -1) {
            break;
        }
        from = slash + 1;
    }
    struct stat st
    {
    };
    // mkdir also reports EEXIST for a plain file, which the loop lets pass, so the final path is
    // checked here. stat follows links, so a link to a folder is accepted.
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return SqlError(
            ENOTDIR,
            QStringLiteral("«%1» не является папкой: файл базы данных негде создать.").arg(QFile::decodeName(folder)));
    }
    return std::nullopt;
}

} // namespace

QString DatabaseLocation::shown() const
{
    return QFile::decodeName(file);
}

std::optional<QByteArray> ProgramFolder()
{
    const auto folder = ProgramFolderBytes();
    return folder ? std::optional<QByteArray>(QByteArray::fromStdString(*folder)) : std::nullopt;
}

std::optional<DatabaseLocation> LocateDatabase(const QByteArray& given)
{
    const auto found = FindDatabaseFile(given.toStdString());
    if (!found) {
        return std::nullopt;
    }
    return DatabaseLocation{found->mode, QByteArray::fromStdString(found->file)};
}

std::optional<SqlError> PrepareDatabase(const DatabaseLocation& location)
{
    if (location.mode != DatabaseMode::Installed || PathExists(location.file.toStdString())) {
        return std::nullopt;
    }
    const QByteArray folder = location.file.left(location.file.lastIndexOf('/'));
    if (auto failure = makeFolders(folder)) {
        return failure;
    }
    // Made under a name of its own and linked into place: a program that
    // starts at the same moment finds either no file or a whole one, never
    // one whose tables are still being written.
    const QByteArray draft = location.file + ".new-" + QByteArray::number(qint64(::getpid())) + '-' +
                             QByteArray::number(QRandomGenerator::global()->generate());
    std::string error;
    if (!CreateBaseFile(draft.toStdString(), error)) {
        return SqlError(SQLITE_CANTOPEN, QStringLiteral("Не удалось создать файл базы данных «%1».\n%2")
                                             .arg(location.shown(), QString::fromStdString(error)));
    }
    // link fails when the target exists, so it cannot replace a database another program has just
    // put there. errno is saved at once because the calls that follow may change it.
    int linked = ::link(draft.constData(), location.file.constData());
    int linkError = errno;
    // rename would replace an existing file, so it is tried only if nothing is seen at the target.
    if (linked != 0 && (linkError == EPERM || linkError == EOPNOTSUPP) && !PathExists(location.file.toStdString())) {
        // A file system without hard links: a rename, nearly as safe.
        linked = ::rename(draft.constData(), location.file.constData());
        linkError = errno;
    }
    ::unlink(draft.constData());
    // EEXIST counts as success: another program created the file first, and that one is used.
    if (linked != 0 && linkError != EEXIST) {
        return systemFailure(linkError,
                             QStringLiteral("Не удалось создать файл базы данных «%1».").arg(location.shown()));
    }
    return std::nullopt;
}

void SetDatabaseOption(const QByteArray& file)
{
    g_databaseOption = file;
}

QByteArray DatabaseOption()
{
    return g_databaseOption;
}
