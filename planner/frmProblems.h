#pragma once
#include "ShownTextBox.h"
#include "TaskListModel.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <optional>

class DueNotifications;
class FlatBox;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class StatusClock;
class TrayIcon;
class frmDates;

// The task window "Долмира": the filter and action boxes, the task list, the
// full text of the chosen task and a status bar with the status text, today's
// date, weekday and the time. It lives for the whole run; minimised it hides
// to its tray icon (when there is a notification area), and closing it ends
// the program with every other window.
class frmProblems : public QWidget
{
    Q_OBJECT
public:
    // Loading: ConnectDatabase (which ends the program on failure), the tray
    // icon, RefreshForm.
    explicit frmProblems(QWidget* parent = nullptr);

    // Puts out-of-range filter modes back to 1 and gives the chosen modes'
    // boxes the pressed look.
    void RefreshPerem();
    // RefreshPerem, the task list, the chosen task's text, the weekday panel,
    // the focus on the list.
    void RefreshForm();

    // The actions on tasks and the way into the dates to remember.
    void NewTask();
    void EditTask();
    void SwitchTask();
    void ShowDates();
    // The list's pop-up menu: the tasks to an iCalendar file, and tasks and
    // dates from one.
    void ImportIcs();
    void ExportIcs();

    // Writes `text` into the first panel of the status bar, and paints it at
    // once, so that it shows during a long refill.
    void SetStatusText(const QString& text);
    // Text of status bar panel 1 to 4.
    QString statusPanelText(int panel) const;

    TaskListView* ListView() const { return m_listView; }
    QMenu* mnuProblems() const { return m_mnuProblems; }
    QPlainTextEdit* txtCurrentProblem() const { return m_txtCurrentProblem; }
    TrayIcon* cTray() const { return m_cTray; }
    frmDates* datesWindow() const;
    // Image n of ImageList16 (1: a task row, 2: the tray icon).
    QIcon image(int n) const;

    // Brings the window back from the tray or the task bar in normal state,
    // where it was, with the dialog or message box that was open over it on
    // top and holding the keyboard. What the tray icon's double click and an
    // activation of the icon do.
    void restoreFromTray();

    // The notifications of the tasks' moments, from now on as the user's
    // setting wants them; the start's overdue tasks told once.
    void startDueNotifications();
    DueNotifications* dueNotifications() const { return m_due; }
    // A notification's "Открыть": the window back from the tray, as
    // restoreFromTray, and task `id` chosen in the list, under the date
    // filter "Все" only when the current one hides it. With a dialog or
    // message box open the list is left as it is: the box may be about the
    // chosen row.
    void showTask(qint64 id);
    // A notification's "Выполнено": task `id` done as SwitchTask does it,
    // without its question; then the list is refreshed.
    void finishTask(qint64 id);
    // After restoreFromTray on another program's request: the keyboard to
    // the window, or to the box open over it, once it is back on screen.
    void keyboardOnceShown();

    // When a dialog, message box or another window of the program closes, the
    // window manager may hand the keyboard to no window at all, since this one
    // is kept out of the task bar (openbox does): the task window takes it
    // back, unless it is hidden or minimised, a modal widget is open or
    // another window of the program holds the keyboard.
    void takeBackKeyboard();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    FlatBox* addBox(QWidget* frame, const QString& name, const QString& labelName, const QString& caption,
                    const QString& toolTip, int top, int labelTop);
    void chooseRow(int position);
    void showWholeText(qint64 id);
    void showWholeTextToCome();
    void onIcon(qint16 mouseButton);
    void hideToTray();
    void watchTray();

    QGroupBox* m_frameOpt = nullptr;
    FlatBox* m_pctShowTime[3] = {};
    FlatBox* m_pctShowNew[4] = {};
    FlatBox* m_pctDates = nullptr;
    FlatBox* m_pctAddNew = nullptr;
    FlatBox* m_pctRedakt = nullptr;
    FlatBox* m_pctRemove = nullptr;
    TaskListView* m_listView = nullptr;
    ShownTextBox* m_txtCurrentProblem = nullptr;
    // The task whose text the box shows only the first part of until the
    // new window has first been painted; 0 when none.
    qint64 m_wholeTextToCome = 0;
    bool m_started = false; // the window is made
    bool m_painted = false;
    QMenu* m_mnuProblems = nullptr;
    QStatusBar* m_sbStatus = nullptr;
    QLabel* m_panels[5] = {};
    QList<QIcon> m_imageList16;
    TrayIcon* m_cTray = nullptr;
    QPointer<frmDates> m_dates;
    std::optional<QPoint> m_placeBeforeTray;
    QTimer* m_trayWatch = nullptr; // runs while the window hides in the tray
    DueNotifications* m_due = nullptr;
    QAction* m_mnuNotify = nullptr;
    QTimer* m_refreshAfterModal = nullptr; // a refresh held back while a box is open
};
