#pragma once
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Another user of the machine (nobody; the tests run as root) who listens on
// a local socket where a program of ours would look for its first copy, in
// a child process of its own. What it plants is made by that user: a folder
// open to all, a link, a lock file. `report()` then says what reached it.
class ForeignListener
{
    static void put(int fd, const void* bytes, size_t size)
    {
        const ssize_t written = ::write(fd, bytes, size);
        (void)written;
    }

public:
    static constexpr uid_t kUid = 65534;
    static constexpr gid_t kGid = 65534;

    struct Plan
    {
        QByteArray socket;       // where to listen
        QByteArray folder;       // made first (mode 0777) unless there, when not empty
        QByteArray link;         // a link made to `folder` under this name, when not empty
        QByteArray lock;         // a lock file planted here, when not empty
        QByteArray lockBytes;    // what it holds
        bool bindAsRoot = false; // the socket is bound before giving up root: its file is root's, its listener not
    };

    struct Report
    {
        int connections = -1;
        QByteArray received; // all that the connections sent
    };

    // Starts the listener; false (with `error` set) when it could not.
    bool start(const Plan& plan, QString& error)
    {
        int ready[2];
        int control[2];
        int result[2];
        if (::pipe(ready) != 0 || ::pipe(control) != 0 || ::pipe(result) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(plan.socket.size()) >= sizeof address.sun_path) {
            error = QStringLiteral("socket name too long");
            return false;
        }
        std::memcpy(address.sun_path, plan.socket.constData(), size_t(plan.socket.size()));
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on: the parent has threads.
            ::close(ready[0]);
            ::close(control[1]);
            ::close(result[0]);
            const auto fail = [&](char step) {
                put(ready[1], &step, 1);
                ::_exit(1);
            };
            int listener = -1;
            if (plan.bindAsRoot) {
                listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    fail('b');
                }
            }
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kGid, kGid, kGid) != 0 ||
                ::setresuid(kUid, kUid, kUid) != 0) {
                fail('u');
            }
            if (!plan.folder.isEmpty()) {
                if (::mkdir(plan.folder.constData(), 0777) == 0) {
                    if (::chmod(plan.folder.constData(), 0777) != 0) { // whatever the umask
                        fail('m');
                    }
                } else if (errno != EEXIST) {
                    fail('f');
                }
            }
            if (!plan.link.isEmpty() && ::symlink(plan.folder.constData(), plan.link.constData()) != 0) {
                fail('l');
            }
            if (!plan.bindAsRoot) {
                listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    fail('s');
                }
            }
            if (!plan.lock.isEmpty()) {
                const int fd = ::open(plan.lock.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0 || ::write(fd, plan.lockBytes.constData(), size_t(plan.lockBytes.size())) < 0) {
                    fail('k');
                }
                ::close(fd);
            }
            if (::listen(listener, 16) != 0) {
                fail('n');
            }
            put(ready[1], "+", 1);
            char go = 0;
            const ssize_t asked = ::read(control[0], &go, 1); // until report() asks
            (void)asked;
            // What connected meanwhile waits in the backlog, with what it sent.
            ::fcntl(listener, F_SETFL, O_NONBLOCK);
            int connections = 0;
            for (int client = ::accept(listener, nullptr, nullptr); client >= 0;
                 client = ::accept(listener, nullptr, nullptr)) {
                ++connections;
                ::fcntl(client, F_SETFL, O_NONBLOCK);
                char bytes[4096];
                ssize_t n = 0;
                while ((n = ::read(client, bytes, sizeof bytes)) > 0) {
                    put(result[1], bytes, size_t(n));
                }
                ::close(client);
            }
            char count = char('0' + (connections > 9 ? 9 : connections));
            put(result[1], &count, 1); // the count last
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(control[0]);
        ::close(result[1]);
        m_control = control[1];
        m_result = result[0];
        char answer = 0;
        const bool started = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '+';
        ::close(ready[0]);
        if (!started) {
            error = QStringLiteral("the listener failed at step '%1'").arg(QLatin1Char(answer));
        }
        return started;
    }

    // Ends the listener and says what reached it.
    Report report()
    {
        Report r;
        if (m_pid <= 0) {
            return r;
        }
        put(m_control, "r", 1);
        QByteArray all;
        char bytes[4096];
        ssize_t n = 0;
        while ((n = ::read(m_result, bytes, sizeof bytes)) > 0) {
            all.append(bytes, n);
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (!all.isEmpty()) {
            r.connections = all.back() - '0';
            r.received = all.chopped(1);
        }
        return r;
    }

    ~ForeignListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_control >= 0) {
            ::close(m_control);
        }
        if (m_result >= 0) {
            ::close(m_result);
        }
    }

private:
    pid_t m_pid = -1;
    int m_control = -1;
    int m_result = -1;
};
