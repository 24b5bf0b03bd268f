#include "DatabaseWatcher.h"

#include "Database.h"

#include <QApplication>

namespace {

// Changes still coming in after this many looks are reported all the same:
// a long import shows its rows as it goes.
constexpr int kMostLooksDeferred = 3;

} // namespace

DatabaseWatcher::DatabaseWatcher(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DatabaseWatcher::look);
}

void DatabaseWatcher::start()
{
    m_reported = DataVersionNow();
    m_lastSeen = m_reported;
    m_changingLooks = 0;
    m_looks = 0;
    m_timer.start();
}

void DatabaseWatcher::stop()
{
    m_timer.stop();
}

bool DatabaseWatcher::userBusy() const
{
    // The busy cursor: an action of ours is under way (an import reading its
    // file, a wait for a lock) and runs the event loop only to stay drawn.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QApplication::mouseButtons() != Qt::NoButton || QApplication::overrideCursor() ||
           (m_heldBack && m_heldBack());
}

void DatabaseWatcher::look()
{
    ++m_looks;
    // Not even asked during a transaction of ours: the engine would answer
    // from inside it.
    if (TransactionOpen()) {
        return;
    }
    const std::optional<qint64> version = DataVersionNow();
    if (!version) {
        return; // locked by the writer right now: next time
    }
    if (!m_reported) {
        m_reported = version; // the connection was not open at the start
    }
    if (version != m_lastSeen) {
        m_lastSeen = version;
        if (++m_changingLooks < kMostLooksDeferred) {
            return; // still changing: wait for the burst to settle
        }
    }
    if (m_lastSeen == m_reported || userBusy()) {
        return;
    }
    m_reported = m_lastSeen;
    m_changingLooks = 0;
    emit changedElsewhere();
}
