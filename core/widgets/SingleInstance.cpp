#include "SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>
#include <climits>
#include <cstdlib>
#include <memory>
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

// The user's runtime folder (private to the user) when there is one; the
// temporary folder, with the user's id in the name, otherwise.
QString socketFolder(QString& userPart)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st
    {
    };
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid()) {
        userPart.clear();
        return QFile::decodeName(runtime);
    }
    userPart = QStringLiteral("-%1").arg(::getuid());
    return QDir::tempPath();
}

} // namespace

QString SingleInstance::serverName(const QString& program, const QByteArray& file)
{
    QString userPart;
    const QString folder = socketFolder(userPart);
    const QByteArray hash = QCryptographicHash::hash(canonicalFile(file), QCryptographicHash::Sha256).toHex().left(20);
    return folder + QStringLiteral("/morvane-") + program.toLower() + userPart + QLatin1Char('-') +
           QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(const QString& program, const QByteArray& file, const QString& toOpen, QObject* parent)
    : QObject(parent)
{
    const QString name = serverName(program, file);
    // Two copies started at once must not both find no server and both
    // listen: the check and the listen happen under one lock.
    QLockFile lock(name + QStringLiteral(".lock"));
    lock.setStaleLockTime(0); // only a crashed holder's lock is stale
    lock.tryLock(kAnswerMs);  // a lock that cannot be had in time: go on without it

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(kConnectMs)) {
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
