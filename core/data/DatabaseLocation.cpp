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

QByteArray g_databaseOption;

bool exists(const QByteArray& path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0;
}

// `path` made absolute against the working folder, byte for byte.
QByteArray absolute(const QByteArray& path)
{
    if (path.startsWith('/')) {
        return path;
    }
    QByteArray cwd(PATH_MAX + 1, Qt::Uninitialized);
    if (!::getcwd(cwd.data(), size_t(cwd.size()))) {
        return path;
    }
    cwd.truncate(qsizetype(std::strlen(cwd.constData())));
    return cwd.endsWith('/') ? cwd + path : cwd + '/' + path;
}

// $XDG_DATA_HOME, or ~/.local/share; a relative XDG_DATA_HOME is ignored, as
// the Base Directory rules say.
QByteArray dataHome()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/')) {
        return xdg;
    }
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            home = pw->pw_dir;
        }
    }
    return home + "/.local/share";
}

SqlError systemFailure(int error, const QString& what)
{
    return SqlError(error, what + QStringLiteral("\n") + QString::fromLocal8Bit(std::strerror(error)));
}

// Creates `folder` and the folders above it that are missing, each for the
// user alone.
std::optional<SqlError> makeFolders(const QByteArray& folder)
{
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
    // The bytes of the path as the system has them: a folder whose name is
    // not valid UTF-8 has no exact QString, and a path decoded with
    // replacement characters would name another file.
    QByteArray exe(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink("/proc/self/exe", exe.data(), size_t(exe.size()));
    if (length <= 0 || length >= exe.size()) {
        return std::nullopt;
    }
    exe.truncate(length);
    const qsizetype slash = exe.lastIndexOf('/');
    if (slash < 0) {
        return std::nullopt;
    }
    return exe.left(slash + 1);
}

std::optional<DatabaseLocation> LocateDatabase(const QByteArray& given)
{
    if (!given.isEmpty()) {
        return DatabaseLocation{DatabaseMode::Given, absolute(given)};
    }
    if (const QByteArray named = qgetenv(kDatabaseEnvironment); !named.isEmpty()) {
        return DatabaseLocation{DatabaseMode::Given, absolute(named)};
    }
    const auto folder = ProgramFolder();
    if (!folder) {
        return std::nullopt;
    }
    const QByteArray beside = *folder + "base.mdb";
    if (exists(beside) || exists(*folder + kPortableMarker)) {
        return DatabaseLocation{DatabaseMode::Portable, beside};
    }
    return DatabaseLocation{DatabaseMode::Installed, dataHome() + "/morvane/base.mdb"};
}

std::optional<SqlError> PrepareDatabase(const DatabaseLocation& location)
{
    if (location.mode != DatabaseMode::Installed || exists(location.file)) {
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
    int linked = ::link(draft.constData(), location.file.constData());
    int linkError = errno;
    if (linked != 0 && (linkError == EPERM || linkError == EOPNOTSUPP) && !exists(location.file)) {
        // A file system without hard links: a rename, nearly as safe.
        linked = ::rename(draft.constData(), location.file.constData());
        linkError = errno;
    }
    ::unlink(draft.constData());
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
