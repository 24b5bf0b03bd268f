#pragma once
#include <QElapsedTimer>
#include <QProgressDialog>
#include <functional>

// The progress of a long import, export or backup, with "Отмена".
//
// From the moment it is made until it is gone, the programs' other windows
// take no input: the busy cursor shows, and clicks, keys and close requests
// for them are dropped. So nothing the user starts meanwhile (an edit, a
// delete) can run inside the work's transaction and be rolled back with it,
// and nothing typed lands in whatever the work leaves in front. The dialog
// itself shows only when the work takes a while; until then it is the busy
// cursor alone.
class WorkProgress
{
public:
    WorkProgress(QWidget* parent, const QString& title, const QString& label);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // `done` of `total` (0: not known yet, the bar then only moves). Lets the
    // dialog draw and take its own clicks now and then; returns false once
    // the user has cancelled.
    bool report(qint64 done, qint64 total);

    // report() as the callback the exchange libraries take.
    std::function<bool(qint64, qint64)> callback()
    {
        return [this](qint64 done, qint64 total) { return report(done, total); };
    }

    const QProgressDialog& dialog() const { return m_dialog; }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_started;
    QElapsedTimer m_lastTurn;
    QObject* m_blocker = nullptr;
};

// How long the work runs before its dialog shows (500 ms); tests set 0 to
// meet the dialog at its first report, -1 puts back the default.
void SetWorkProgressDelayForTesting(int ms);
