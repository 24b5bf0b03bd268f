// The single-instance socket without a runtime folder: it lives in a folder
// of the user's own in the temporary folder, and another user of the machine
// (a real second uid: the test runs as root) who listens at its name, plants
// a lock there, squats the folder or puts a link in its place neither gets
// the start nor holds it up; the user's own leftovers of a crash are cleared.
#include "ForeignListener.h"
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstring>
#include <grp.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral("Vestrel");
const QString kToOpen = QStringLiteral("/home/u/новые контакты #1.vcf");
constexpr auto kAll = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

struct stat lstatOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        st.st_mode = 0;
    }
    return st;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The pid of a process that has ended.
pid_t endedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The first copy, on a thread of its own so that a second one in the test's
// thread can hand over to it; it records the files handed over.
struct FirstCopy
{
    explicit FirstCopy(const QByteArray& file)
    {
        home.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &home,
            [&] {
                instance = new SingleInstance(kProgram, file);
                instance->onActivate([this](const QString& toOpen) {
                    QMutexLocker locked(&mutex);
                    m_opened << toOpen;
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~FirstCopy()
    {
        QMetaObject::invokeMethod(
            &home, [this] { delete instance; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QStringList opened()
    {
        QMutexLocker locked(&mutex);
        return m_opened;
    }

    QThread thread;
    QObject home;
    SingleInstance* instance = nullptr;
    QMutex mutex;
    QStringList m_opened;
};

} // namespace

class TestPrivateSocket : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void anotherUsersListenerGetsNothing_data();
    void anotherUsersListenerGetsNothing();
    void anotherUsersLockIsNotWaitedOn();
    void theUsersOwnFolderServesAndIsClearedAfterACrash_data();
    void theUsersOwnFolderServesAndIsClearedAfterACrash();
    void anotherUsersRequestIsNotServed();

private:
    QString name() const
    {
        return SingleInstance::serverName(kProgram, QFile::encodeName(m_tmp->filePath("base.mdb")));
    }
    QString folder() const { return QFileInfo(name()).path(); }

    std::unique_ptr<QTemporaryDir> m_tmp;
    QByteArray m_lockBytes; // a lock file of this process, which is running
};

void TestPrivateSocket::initTestCase()
{
    if (::geteuid() != 0) {
        QSKIP("needs root, to be another user beside it");
    }
    // A temporary folder as the system's: open to all, sticky.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_tmp->path()).constData(), 01777), 0);
    qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(QDir::tempPath(), m_tmp->path());
    QCOMPARE(folder(), m_tmp->filePath(QStringLiteral("morvane-%1").arg(::geteuid())));

    QLockFile lock(m_tmp->filePath("scratch.lock"));
    QVERIFY(lock.tryLock(0));
    m_lockBytes = readAll(m_tmp->filePath("scratch.lock"));
    QVERIFY(!m_lockBytes.isEmpty());
}

void TestPrivateSocket::cleanup()
{
    ::chmod(QFile::encodeName(m_tmp->path()).constData(), 01777);
    // What a test left, a link removed as a link, never followed.
    const QFileInfoList entries = QDir(m_tmp->path()).entryInfoList(kAll);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink() && entry.isDir()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            ::unlink(QFile::encodeName(entry.filePath()).constData());
        }
    }
}

void TestPrivateSocket::anotherUsersListenerGetsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("mayConnect"); // only to learn who listens: nothing is sent
    QTest::newRow("the folder made by the other user first") << "squatted" << false;
    QTest::newRow("a link to the other user's folder in its place") << "link" << false;
    QTest::newRow("a link to a private folder of the user's elsewhere") << "link to own" << false;
    QTest::newRow("the user's folder, open to others") << "open" << false;
    QTest::newRow("a temporary folder open to all, not sticky") << "not sticky" << false;
    QTest::newRow("another user listening in the private folder") << "peer" << true;
}

void TestPrivateSocket::anotherUsersListenerGetsNothing()
{
    QFETCH(QString, how);
    QFETCH(bool, mayConnect);
    ForeignListener::Plan plan;
    // A folder the program must leave untouched: the link's target, or the
    // open folder; empty when none.
    QString untouched;
    const QString decoy = m_tmp->filePath("decoy"); // where the listener waits when not at the name
    if (how == "squatted") {
        plan.folder = QFile::encodeName(folder());
        plan.socket = QFile::encodeName(name());
        plan.lock = QFile::encodeName(name() + ".lock");
    } else if (how == "link") {
        untouched = m_tmp->filePath("elsewhere");
        plan.folder = QFile::encodeName(untouched);
        plan.link = QFile::encodeName(folder());
        plan.socket = QFile::encodeName(untouched + "/" + QFileInfo(name()).fileName());
        plan.lock = plan.socket + ".lock";
    } else if (how == "link to own") {
        untouched = m_tmp->filePath("own");
        QCOMPARE(::mkdir(QFile::encodeName(untouched).constData(), 0700), 0);
        plan.folder = QFile::encodeName(untouched); // there already: only linked to
        plan.link = QFile::encodeName(folder());
        plan.socket = QFile::encodeName(decoy);
    } else if (how == "not sticky") {
        // Another user could rename the private folder away and put one of
        // their own in its place.
        untouched = m_tmp->path();
        QCOMPARE(::chmod(QFile::encodeName(untouched).constData(), 0777), 0);
        plan.socket = QFile::encodeName(decoy);
    } else if (how == "open") {
        untouched = folder();
        QCOMPARE(::mkdir(QFile::encodeName(untouched).constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(untouched).constData(), 0777), 0);
        plan.socket = QFile::encodeName(decoy);
    } else {
        QCOMPARE(::mkdir(QFile::encodeName(folder()).constData(), 0700), 0);
        plan.socket = QFile::encodeName(name());
        plan.bindAsRoot = true;
    }
    plan.lockBytes = m_lockBytes;
    ForeignListener listener;
    QString error;
    QVERIFY2(listener.start(plan, error), qPrintable(error));
    const QStringList before = untouched.isEmpty() ? QStringList() : QDir(untouched).entryList(kAll);

    bool handedOver = true;
    bool serves = true;
    {
        SingleInstance instance(kProgram, QFile::encodeName(m_tmp->filePath("base.mdb")), kToOpen);
        handedOver = instance.handedOver();
        serves = instance.serves();
    }
    const ForeignListener::Report report = listener.report();
    QVERIFY2(!handedOver, "the start was handed to another user's listener");
    QVERIFY2(report.connections >= 0, "the listener gave no report");
    QVERIFY2(report.received.isEmpty(), report.received.constData());
    if (!mayConnect) {
        QCOMPARE(report.connections, 0);
    }
    // It runs alone: nothing of its own goes where another user can reach it.
    QVERIFY(!serves);
    // What the other user planted is left as it was, the link not followed.
    if (!plan.lock.isEmpty()) {
        QCOMPARE(lstatOf(QFile::decodeName(plan.lock)).st_uid, ForeignListener::kUid);
        QCOMPARE(readAll(QFile::decodeName(plan.lock)), m_lockBytes);
    }
    if (!plan.link.isEmpty()) {
        QVERIFY(S_ISLNK(lstatOf(folder()).st_mode));
    }
    if (!untouched.isEmpty()) {
        QCOMPARE(QDir(untouched).entryList(kAll), before);
    }
}

void TestPrivateSocket::anotherUsersLockIsNotWaitedOn()
{
    // Held, by the look of it, by a running process (this one), but the
    // file is another user's.
    QCOMPARE(::mkdir(QFile::encodeName(folder()).constData(), 0700), 0);
    const QString lock = name() + ".lock";
    QVERIFY(writeFile(lock, m_lockBytes));
    QCOMPARE(::lchown(QFile::encodeName(lock).constData(), ForeignListener::kUid, ForeignListener::kGid), 0);

    SingleInstance instance(kProgram, QFile::encodeName(m_tmp->filePath("base.mdb")), kToOpen);
    QVERIFY(!instance.handedOver());
    // Not waited on, not taken over, not removed: the program runs alone.
    QVERIFY(!instance.serves());
    QVERIFY(!QFileInfo::exists(name()));
    QCOMPARE(lstatOf(lock).st_uid, ForeignListener::kUid);
    QCOMPARE(readAll(lock), m_lockBytes);
}

void TestPrivateSocket::theUsersOwnFolderServesAndIsClearedAfterACrash_data()
{
    QTest::addColumn<bool>("crashed"); // a socket and a lock of a copy that was killed lie there
    QTest::newRow("the first start") << false;
    QTest::newRow("after a crash") << true;
}

void TestPrivateSocket::theUsersOwnFolderServesAndIsClearedAfterACrash()
{
    QFETCH(bool, crashed);
    if (crashed) {
        QCOMPARE(::mkdir(QFile::encodeName(folder()).constData(), 0700), 0);
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale); // bound, never to listen again
        QByteArray lockBytes = m_lockBytes;
        lockBytes.replace(0, lockBytes.indexOf('\n'), QByteArray::number(endedProcess()));
        QVERIFY(writeFile(name() + ".lock", lockBytes));
    }

    FirstCopy first(QFile::encodeName(m_tmp->filePath("base.mdb")));
    QVERIFY(!first.instance->handedOver());
    QVERIFY(first.instance->serves());
    const struct stat st = lstatOf(folder());
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, ::geteuid());
    QVERIFY(!QFileInfo::exists(name() + ".lock"));

    SingleInstance second(kProgram, QFile::encodeName(m_tmp->filePath("base.mdb")), kToOpen);
    QVERIFY(second.handedOver());
    QTRY_COMPARE_WITH_TIMEOUT(first.opened(), QStringList{kToOpen}, 10000);
}

void TestPrivateSocket::anotherUsersRequestIsNotServed()
{
    FirstCopy first(QFile::encodeName(m_tmp->filePath("base.mdb")));
    QVERIFY(first.instance->serves());
    // Say the folder and the socket were left open to others.
    QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(name()).constData(), 0777), 0);

    int result[2];
    QCOMPARE(::pipe(result), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const char request[] = "open %2Fetc%2Fpasswd\nactivate\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Another user's start: answered ('a'), or shut out ('c').
        char outcome = 'u';
        if (::setgroups(0, nullptr) == 0 &&
            ::setresgid(ForeignListener::kGid, ForeignListener::kGid, ForeignListener::kGid) == 0 &&
            ::setresuid(ForeignListener::kUid, ForeignListener::kUid, ForeignListener::kUid) == 0) {
            outcome = 'e';
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // A connection shut at once may refuse the request itself.
                const ssize_t sent = ::send(s, request, sizeof request - 1, MSG_NOSIGNAL);
                (void)sent;
                outcome = 'c';
                char c = 0;
                while (::read(s, &c, 1) == 1) {
                    if (c == '\n') {
                        outcome = 'a';
                        break;
                    }
                }
            }
        }
        const ssize_t written = ::write(result[1], &outcome, 1);
        ::_exit(written == 1 ? 0 : 1);
    }
    ::close(result[1]);
    char outcome = 0;
    QCOMPARE(::read(result[0], &outcome, 1), ssize_t(1));
    ::close(result[0]);
    ::waitpid(pid, nullptr, 0);
    QCOMPARE(outcome, 'c');

    // The user's own next start, the folder private again, is served, and only it.
    QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0700), 0);
    SingleInstance second(kProgram, QFile::encodeName(m_tmp->filePath("base.mdb")), kToOpen);
    QVERIFY(second.handedOver());
    QTRY_COMPARE_WITH_TIMEOUT(first.opened(), QStringList{kToOpen}, 10000);
}

QTEST_MAIN(TestPrivateSocket)
#include "TestPrivateSocket.moc"
