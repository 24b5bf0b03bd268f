#include "DueTasks.h"

#include "Clock.h"
#include "SqlError.h"

#include <QDateTime>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <ctime>
#include <sqlite3.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Where the system keeps its time zone; a change of zone replaces the link
// or the file, which shows as a change of the folder.
const QString kZoneFile = QStringLiteral("/etc/localtime");
const QString kZoneFolder = QStringLiteral("/etc");

// How long a look waits after the first write it hears of: a commit writes
// the file several times.
constexpr int kSettleMs = 30;
// A look the file refused because another program held it is tried again.
constexpr int kBusyRetryMs = 250;

QString nowText()
{
    const QDateTime now = Clock::now();
    return StoredDateTimeText(now.date(), now.time());
}

bool showsAtLeast(qint64 ms, const QDate& date, const QTime& time)
{
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    return wall.date() > date || (wall.date() == date && wall.time() >= time);
}

} // namespace

DueTasks::DueTasks(QObject* parent) : QObject(parent)
{
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &DueTasks::rescan);
}

DueTasks::~DueTasks()
{
    stop();
}

qint64 DueTasks::wallMomentMs(const QDate& date, const QTime& time)
{
    const QTime whole = QTime(time.hour(), time.minute(), time.second());
    QDateTime local(date, whole, Qt::LocalTime);
    qint64 ms = local.isValid() ? local.toMSecsSinceEpoch()
                                : QDateTime(date, whole, Qt::UTC).toMSecsSinceEpoch() -
                                      qint64(QDateTime(date.addDays(-1), whole, Qt::LocalTime).offsetFromUtc()) * 1000;
    // A repeated hour (or half hour): the earlier of the two instants.
    for (const qint64 back : {qint64(3600000), qint64(1800000)}) {
        const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(ms - back, Qt::LocalTime);
        if (earlier.date() == date && earlier.time() == whole) {
            return ms - back;
        }
    }
    const QDateTime shown = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (shown.date() == date && shown.time() == whole) {
        return ms;
    }
    // A skipped hour: no instant shows the moment; the first that shows a
    // later one is the end of the skip, at most a few hours before the
    // instant the conversion gave. The wall clock only goes forward there.
    qint64 low = ms - 3 * 3600000, high = ms + 3 * 3600000;
    while (!showsAtLeast(high, date, whole)) {
        high += 3600000;
    }
    if (showsAtLeast(low, date, whole)) {
        return ms;
    }
    while (high - low > 1000) {
        const qint64 middle = low + (high - low) / 2000 * 1000;
        if (showsAtLeast(middle, date, whole)) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return high;
}

void DueTasks::start(const QString& databaseFile, bool withOverdue)
{
    stop();
    m_running = true;
    m_file = databaseFile;
    m_lastLook = nowText();

    m_timer = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timer >= 0) {
        m_timerNotifier = new QSocketNotifier(m_timer, QSocketNotifier::Read, this);
        connect(m_timerNotifier, &QSocketNotifier::activated, this, &DueTasks::timerFired);
    }
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->addPath(m_file);
    m_watcher->addPath(kZoneFolder);
    if (QFile::exists(kZoneFile)) {
        m_watcher->addPath(kZoneFile);
    }
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &DueTasks::fileChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &DueTasks::fileChanged);

    if (withOverdue) {
        try {
            const OverdueTasks overdue = TaskStore::overdueTasks(m_lastLook, 3);
            if (overdue.count > 0) {
                emit overdueAtStart(overdue);
            }
        } catch (const SqlError&) {
            // The summary is a courtesy: a file that cannot be read now is
            // reported by the list, which reads it too.
        }
    }
    rescan();
}

void DueTasks::stop()
{
    m_running = false;
    m_settle->stop();
    delete m_timerNotifier;
    m_timerNotifier = nullptr;
    if (m_timer >= 0) {
        ::close(m_timer);
        m_timer = -1;
    }
    delete m_watcher;
    m_watcher = nullptr;
    m_armedFor.reset();
}

void DueTasks::rescan()
{
    if (!m_running) {
        return;
    }
    const QString upTo = nowText();
    DueScan scan;
    try {
        scan = TaskStore::scanDue(m_lastLook, std::max(upTo, m_lastLook));
    } catch (const SqlError& error) {
        // Another program holds the file: looked at again shortly. Any other
        // failure waits for the next change of the file.
        if (error.number == SQLITE_BUSY || error.number == SQLITE_LOCKED) {
            m_settle->start(kBusyRetryMs);
        }
        return;
    }
    // When the clock goes back, the moments up to the last look have been
    // told already.
    m_lastLook = std::max(upTo, m_lastLook);
    for (const DueTask& task : std::as_const(scan.due)) {
        emit due(task);
        if (!m_running) {
            return;
        }
    }
    arm(scan.nextDate ? std::optional<qint64>(wallMomentMs(*scan.nextDate, scan.nextTime)) : std::nullopt);
}

void DueTasks::arm(std::optional<qint64> ms)
{
    if (ms) {
        // A clock that tests pin stands still while the real one runs on:
        // a moment the real clock has passed is looked at again each second,
        // not at once and again.
        const qint64 real = QDateTime::currentMSecsSinceEpoch();
        if (*ms <= real) {
            ms = real + 1000;
        }
    }
    m_armedFor = ms;
    if (m_timer < 0) {
        return;
    }
    itimerspec expiry{};
    if (ms) {
        expiry.it_value.tv_sec = time_t(*ms / 1000);
        expiry.it_value.tv_nsec = long(*ms % 1000) * 1000000L;
    }
    // On the wall clock, for the moment itself; a clock set meanwhile ends
    // the wait (ECANCELED), and the moment is looked up again.
    ::timerfd_settime(m_timer, ms ? TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET : 0, &expiry, nullptr);
}

void DueTasks::timerFired()
{
    quint64 expirations = 0;
    // ECANCELED: the clock was set. Either way the moments are looked at anew.
    [[maybe_unused]] const ssize_t got = ::read(m_timer, &expirations, sizeof expirations);
    rescan();
}

void DueTasks::fileChanged(const QString& path)
{
    if (!m_watcher) {
        return;
    }
    // A file replaced by a rename is no longer watched: its successor is.
    if (path != kZoneFolder && !m_watcher->files().contains(path) && QFile::exists(path)) {
        m_watcher->addPath(path);
    }
    if (path == kZoneFolder || path == kZoneFile) {
        if (!m_watcher->files().contains(kZoneFile) && QFile::exists(kZoneFile)) {
            m_watcher->addPath(kZoneFile);
        }
        ::tzset();
    }
    if (!m_settle->isActive()) {
        m_settle->start(kSettleMs);
    }
}
