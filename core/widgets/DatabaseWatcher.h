#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// Tells a window that another program (the morvane tool, the other window
// program, a second copy) has changed the database file, so that it shows
// the new rows without a click. It asks the connection on a light timer
// whether anyone else has committed since it last looked (the engine's data
// version): the program's own changes never count, so they cause no second
// refill; a lock held by the writer is not waited for; and it works on any
// file system, network shares included, where watching the file would not.
//
// A burst of changes is reported once it settles (or at most every few
// looks while it goes on), and never while the user is busy with something
// the refresh would pull the rows from under: a dialog or menu of ours open,
// a mouse button held, the busy cursor shown, a transaction of ours open, or
// whatever `heldBack` adds. A change seen meanwhile is reported as soon as that is over.
class DatabaseWatcher : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseWatcher(QObject* parent = nullptr);

    // Takes the file as it is now as seen and starts looking.
    void start();
    void stop();
    // A further reason to wait, asked before each report.
    void setHeldBack(std::function<bool()> heldBack) { m_heldBack = std::move(heldBack); }

    // How many times it has looked at the file since it started; for the
    // tests, which wait for a few looks to see that nothing was reported.
    int looks() const { return m_looks; }
    // Milliseconds between two looks.
    static constexpr int kIntervalMs = 400;

signals:
    // Another program changed the file since the last report (or the start).
    void changedElsewhere();

private:
    void look();
    bool userBusy() const;

    QTimer m_timer;
    std::function<bool()> m_heldBack;
    std::optional<qint64> m_reported; // the version the rows show
    std::optional<qint64> m_lastSeen; // the version at the last look
    int m_changingLooks = 0;          // looks in a row that found a further change
    int m_looks = 0;
};
