#include "SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const char* const kActivate = "activate\n";
// Sent before kActivate, the file to open percent-encoded: one line whatever
// the path holds. A copy of an older version skips the line and still comes
// to the front.
const char* const kOpen = "open ";
const char* const kDone = "ok\n";
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000; // the first copy may be busy a moment, e.g. behind its splash

QByteArray realPath(const QByteArray& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

// The file's one name whatever link or relative path led to it; a file not
// there yet is named by its folder's canonical path.
QByteArray canonicalFile(const QByteArray& file)
{
    if (QByteArray real = realPath(file); !real.isEmpty()) {
        return real;
    }
    const qsizetype slash = file.lastIndexOf('/');
    if (slash > 0) {
        if (const QByteArray folder = realPath(file.left(slash)); !folder.isEmpty()) {
            return folder + file.mid(slash);
        }
    }
    return file;
}

// The user's runtime folder when it is a private one (the user's, closed to
// others); else a folder of the user's own in the temporary folder, by the
// user's id. `isRuntime`: set to whether it is the runtime folder.
QString socketFolder(bool* isRuntime = nullptr)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st
    {
    };
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
        if (isRuntime) {
            *isRuntime = true;
        }
        return QFile::decodeName(runtime);
    }
    if (isRuntime) {
        *isRuntime = false;
    }
    return QDir::tempPath() + QStringLiteral("/morvane-%1").arg(::geteuid());
}

// True when `folder` is the user's own and nobody else can put anything into
// it: a folder (not a link to one) of this user with mode 0700, made so when
// missing. Another user's entry of that name, a link or a folder open to
// others is not used. Once checked it stays so: the folder that holds it is
// the user's or root's, and sticky if others may write in it, so nobody but
// its owner can rename or remove it.
bool privateFolder(const QString& folder)
{
    struct stat st
    {
    };
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).path());
    if (::stat(parent.constData(), &st) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
        ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)) {
        return false;
    }
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

// True when nothing of another user's lies at `path` (a link is judged by its
// own owner, not followed): what is not there is fine.
bool ownOrNone(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return errno == ENOENT;
    }
    return st.st_uid == ::geteuid();
}

// True when the other end of the connected `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

// Why this copy runs without the hand-over, on stderr: a later start on the
// same file will be a copy of its own too.
void runAlone(const QString& program, const QString& why)
{
    const QByteArray bytes =
        QStringLiteral("%1: %2; повторный запуск на том же файле откроет ещё одну копию программы.\n")
            .arg(program, why)
            .toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString SingleInstance::serverName(const QString& program, const QByteArray& file)
{
    const QByteArray hash = QCryptographicHash::hash(canonicalFile(file), QCryptographicHash::Sha256).toHex().left(20);
    return socketFolder() + QStringLiteral("/morvane-") + program.toLower() + QLatin1Char('-') +
           QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(const QString& program, const QByteArray& file, const QString& toOpen, QObject* parent)
    : QObject(parent)
{
    const QString name = serverName(program, file);
    // Another user must not see the starts, be handed the files or hold the
    // starts up: the socket and its lock live in a folder nobody else can
    // write into, and nothing of another user's in it is used or waited on.
    bool runtime = false;
    const QString folder = socketFolder(&runtime);
    if (!runtime && !privateFolder(folder)) {
        runAlone(program, QStringLiteral("папка «%1» не личная папка пользователя (чужая, ссылка или открыта "
                                         "другим)")
                              .arg(folder));
        return;
    }
    const QString lockName = name + QStringLiteral(".lock");
    if (!ownOrNone(name) || !ownOrNone(lockName)) {
        runAlone(program, QStringLiteral("в папке «%1» чужой файл на месте сокета или его замка").arg(folder));
        return;
    }
    // Two copies started at once must not both find no server and both
    // listen: the check and the listen happen under one lock.
    QLockFile lock(lockName);
    lock.setStaleLockTime(0); // only a crashed holder's lock is stale
    lock.tryLock(kAnswerMs);  // a lock that cannot be had in time: go on without it

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(kConnectMs)) {
        if (!peerIsThisUser(socket)) {
            socket.abort(); // told nothing: not the start, not the file
            runAlone(program, QStringLiteral("сокет «%1» слушает программа другого пользователя").arg(name));
            return;
        }
        if (!toOpen.isEmpty()) {
            socket.write(kOpen + toOpen.toUtf8().toPercentEncoding() + '\n');
        }
        socket.write(kActivate);
        socket.waitForBytesWritten(kConnectMs);
        // Ended once the first copy has taken the request, or given up on it.
        while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerMs)) {
        }
        m_handedOver = true;
        return;
    }
    // No server, or the socket of a copy that crashed: take the name over.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        delete m_server; // the program runs all the same, only without the hand-over
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onActivate(std::function<void(const QString&)> activate)
{
    m_activate = std::move(activate);
    if (!m_activate) {
        return;
    }
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& toOpen : pending) {
        m_activate(toOpen);
    }
}

void SingleInstance::accept()
{
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(*client)) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // The file named by this client's "open" line, for its "activate".
        auto toOpen = std::make_shared<QString>();
        connect(client, &QLocalSocket::readyRead, this, [this, client, toOpen] {
            while (client->canReadLine()) {
                const QByteArray line = client->readLine();
                if (line.startsWith(kOpen) && line.endsWith('\n')) {
                    *toOpen = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(qstrlen(kOpen)).chopped(1)));
                    continue;
                }
                if (line != kActivate) {
                    continue;
                }
                client->write(kDone);
                client->flush();
                const QString file = std::exchange(*toOpen, QString());
                if (m_activate) {
                    m_activate(file);
                } else {
                    m_pending << file;
                }
            }
        });
    }
}

void BringToFront(QWidget* window)
{
    if (!window) {
        return;
    }
    // A minimised window that is shown again comes back minimised unless its
    // state is reset first.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}
