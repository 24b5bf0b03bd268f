#include "WorkProgress.h"

#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QWindow>
#include <climits>

namespace {

constexpr int kDefaultDelayMs = 500;
int g_delayMs = kDefaultDelayMs;

// The dialog draws and takes its clicks this often; turning the event loop
// at every item would cost more than the items.
constexpr qint64 kTurnEveryMs = 25;

// Drops the user's input to every window but the progress dialog.
class OtherWindowsBlocker : public QObject
{
public:
    explicit OtherWindowsBlocker(const QWidget* dialog) : m_dialog(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool input = IsUserInput(event->type()) || (event->type() == QEvent::Close && event->spontaneous());
        return (input && !isInsideDialog(watched)) || QObject::eventFilter(watched, event);
    }

private:
    bool isInsideDialog(QObject* object) const
    {
        if (auto* window = qobject_cast<QWindow*>(object)) {
            return window == m_dialog->windowHandle();
        }
        // A widget, or a shortcut or action that belongs to one.
        for (; object; object = object->parent()) {
            if (auto* widget = qobject_cast<QWidget*>(object)) {
                return widget->window() == m_dialog;
            }
        }
        return false;
    }

    const QWidget* m_dialog;
};

} // namespace

WorkProgress::WorkProgress(QWidget* parent, const QString& title, const QString& label)
    : m_dialog(label, QStringLiteral("Отмена"), 0, 0, parent)
{
    m_dialog.setObjectName(QStringLiteral("dlgProgress"));
    m_dialog.setWindowTitle(title);
    m_dialog.setWindowModality(Qt::WindowModal);
    // Shown by report() alone: the dialog's own guess of the time left would
    // show it at other moments, or not at all.
    m_dialog.setMinimumDuration(INT_MAX);
    m_dialog.setAutoReset(false);
    m_dialog.setAutoClose(false);
    m_dialog.reset(); // stops the timer that would show it after the default four seconds
    m_blocker = new OtherWindowsBlocker(&m_dialog);
    qApp->installEventFilter(m_blocker);
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_started.start();
    m_lastTurn.start();
}

WorkProgress::~WorkProgress()
{
    // What the user did during the last stretch is still queued: it goes to
    // the blocker too, not to whatever the work leaves in front.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    qApp->removeEventFilter(m_blocker);
    delete m_blocker;
    QApplication::restoreOverrideCursor();
    m_dialog.close();
}

bool WorkProgress::report(qint64 done, qint64 total)
{
    const bool shown = m_dialog.isVisible();
    if (!shown && m_started.elapsed() < g_delayMs) {
        if (m_lastTurn.elapsed() >= kTurnEveryMs) {
            // Keeps the windows drawn (a window uncovered meanwhile) while
            // their input goes to the blocker.
            m_lastTurn.restart();
            QCoreApplication::processEvents();
        }
        return !m_dialog.wasCanceled();
    }
    if (shown && m_lastTurn.elapsed() < kTurnEveryMs) {
        return !m_dialog.wasCanceled();
    }
    m_lastTurn.restart();
    // The bar counts in int: larger totals are scaled down.
    const qint64 scale = total > INT_MAX ? total / INT_MAX + 1 : 1;
    const int maximum = int(std::max<qint64>(total, 0) / scale);
    if (m_dialog.maximum() != maximum) {
        m_dialog.setMaximum(maximum);
    }
    if (maximum > 0) {
        m_dialog.setValue(int(std::clamp<qint64>(done / scale, 0, maximum)));
    }
    if (!shown) {
        m_dialog.show();
        // The dialog is modal now and takes its own clicks: the cursor says
        // the program is busy, not that it takes nothing.
        QApplication::changeOverrideCursor(QCursor(Qt::BusyCursor));
    }
    QCoreApplication::processEvents();
    return !m_dialog.wasCanceled();
}

void SetWorkProgressDelayForTesting(int ms)
{
    g_delayMs = ms < 0 ? kDefaultDelayMs : ms;
}
