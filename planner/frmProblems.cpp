#include "frmProblems.h"

#include "ConnectDatabase.h"
#include "DialogPlacement.h"
#include "DueNotifications.h"
#include "FlatBox.h"
#include "Icons.h"
#include "IcsActions.h"
#include "MaskEdit.h"
#include "PlannerModule.h"
#include "ReportError.h"
#include "SqlError.h"
#include "StatusClock.h"
#include "TaskListModel.h"
#include "TaskStore.h"
#include "TextBox.h"
#include "TrayIcon.h"
#include "Twips.h"
#include "WindowHints.h"
#include "frmDates.h"
#include "frmProblem.h"
#include "moduleFrmProblems.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {

// The frame's thin lines, in the scroll bar's grey.
void addLine(QWidget* frame, int y)
{
    auto* line = new QWidget(frame);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Mid));
    line->setPalette(p);
    line->setGeometry(Twips(120), Twips(y), Twips(1200) - Twips(120), 1);
}

} // namespace

frmProblems::frmProblems(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmProblems"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Долмира"));
    m_imageList16 = {ThemedIcon(QStringLiteral("task-due")), ThemedIcon(QStringLiteral("org.morvane.Dolmira"))};
    setWindowIcon(m_imageList16.at(1));
    setFont(DesignFont());

    m_frameOpt = new QGroupBox(QStringLiteral("Управление:"), this);
    m_frameOpt->setObjectName(QStringLiteral("frameOpt"));
    m_frameOpt->setGeometry(Twips(120), Twips(120), Twips(1455), Twips(6255));
    auto* label1 = new QLabel(QStringLiteral("Показывать"), m_frameOpt);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(Twips(120), Twips(480), Twips(975), Twips(255));
    auto* label2 = new QLabel(QStringLiteral("Действия"), m_frameOpt);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(Twips(120), Twips(4200), Twips(975), Twips(255));
    for (int y : {360, 840, 1920, 3480, 4080, 4560}) {
        addLine(m_frameOpt, y);
    }

    const struct
    {
        const char16_t* caption;
        const char16_t* toolTip;
        int top;
    } timeBoxes[] = {{u"Текущие", u"Показывать только текущие задачи", 960},
                     {u"Все", u"Показывать задачи без учета даты", 1440}},
      newBoxes[] = {{u"Актуальные", u"Показывать только актуальные задачи", 2040},
                    {u"Старые", u"Показывать только неактуальные задачи", 2520},
                    {u"Все", u"Показывать задачи без учета актуальности", 3000}};
    for (int n = 1; n <= 2; ++n) {
        const auto& b = timeBoxes[n - 1];
        m_pctShowTime[n] =
            addBox(m_frameOpt, QStringLiteral("pctShowTime%1").arg(n), QStringLiteral("lblShowTime%1").arg(n),
                   QString::fromUtf16(b.caption), QString::fromUtf16(b.toolTip), b.top, 45);
        connect(m_pctShowTime[n], &FlatBox::clicked, this, [this, n] {
            iShowTime = qint16(n);
            RefreshForm();
        });
    }
    for (int n = 1; n <= 3; ++n) {
        const auto& b = newBoxes[n - 1];
        m_pctShowNew[n] =
            addBox(m_frameOpt, QStringLiteral("pctShowNew%1").arg(n), QStringLiteral("lblShowNew%1").arg(n),
                   QString::fromUtf16(b.caption), QString::fromUtf16(b.toolTip), b.top, 50);
        connect(m_pctShowNew[n], &FlatBox::clicked, this, [this, n] {
            iShowNew = qint16(n);
            RefreshForm();
        });
    }
    m_pctDates = addBox(m_frameOpt, QStringLiteral("pctDates"), QStringLiteral("lblDates"), QStringLiteral("Даты"),
                        QStringLiteral("Даты которые нужно помнить"), 3600, 45);
    m_pctAddNew = addBox(m_frameOpt, QStringLiteral("pctAddNew"), QStringLiteral("lblAddNew"),
                         QStringLiteral("Создать"), QStringLiteral("Добавить задачу"), 4680, 50);
    m_pctRedakt = addBox(m_frameOpt, QStringLiteral("pctRedakt"), QStringLiteral("lblRedakt"),
                         QStringLiteral("Изменить"), QStringLiteral("Изменить текущую задачу"), 5160, 50);
    m_pctRemove = addBox(m_frameOpt, QStringLiteral("pctRemove"), QStringLiteral("lblRemove"), QStringLiteral("Убрать"),
                         QStringLiteral("Сделать задачу неактуальной/актуальной"), 5640, 50);
    for (FlatBox* box : {m_pctAddNew, m_pctRedakt, m_pctRemove, m_pctDates}) {
        connect(box, &FlatBox::mouseDown, box, [box](Qt::MouseButton b) {
            if (b == Qt::LeftButton) {
                box->setPressedLook(true);
            }
        });
        connect(box, &FlatBox::mouseUp, box, [box](Qt::MouseButton b) {
            if (b == Qt::LeftButton) {
                box->setPressedLook(false);
            }
        });
    }
    connect(m_pctAddNew, &FlatBox::clicked, this, &frmProblems::NewTask);
    connect(m_pctRedakt, &FlatBox::clicked, this, &frmProblems::EditTask);
    connect(m_pctRemove, &FlatBox::clicked, this, &frmProblems::SwitchTask);
    connect(m_pctDates, &FlatBox::clicked, this, &frmProblems::ShowDates);

    m_listView = new TaskListView({{QStringLiteral("DATETIME"), QStringLiteral("Дата"), 2000},
                                   {QStringLiteral("MESSAGE"), QStringLiteral("Текст"), 6000}},
                                  this);
    m_listView->setObjectName(QStringLiteral("ListView"));
    m_listView->setAccessibleName(QStringLiteral("Задачи"));
    m_listView->setGeometry(Twips(1680), Twips(240), Twips(8535), Twips(4575));
    m_listView->rows()->setImages({m_imageList16.at(0)});
    connect(m_listView, &RowListView::itemClicked, this, &frmProblems::chooseRow);
    connect(m_listView, &RowListView::doubleClicked, this, &frmProblems::EditTask);
    connect(m_listView, &RowListView::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        // By the key alone, whatever Shift, Ctrl and Alt are doing.
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            handled = true;
            EditTask();
            break;
        case Qt::Key_Insert:
            handled = true;
            NewTask();
            break;
        case Qt::Key_Delete:
            handled = true;
            SwitchTask();
            break;
        default:
            break;
        }
    });

    m_mnuProblems = new QMenu(QStringLiteral("меню"), this);
    m_mnuProblems->setObjectName(QStringLiteral("mnuProblems"));
    m_mnuProblems->addAction(kImportIcsText, this, &frmProblems::ImportIcs)
        ->setObjectName(QStringLiteral("mnuImportIcs"));
    m_mnuProblems->addAction(kExportIcsText, this, &frmProblems::ExportIcs)
        ->setObjectName(QStringLiteral("mnuExportIcs"));
    m_mnuProblems->addSeparator();
    m_mnuNotify = m_mnuProblems->addAction(QStringLiteral("Уведомлять о сроках"));
    m_mnuNotify->setObjectName(QStringLiteral("mnuNotifyDue"));
    m_mnuNotify->setCheckable(true);
    m_mnuNotify->setChecked(DueNotificationsWanted());
    connect(m_mnuNotify, &QAction::toggled, this, [this](bool on) {
        SetDueNotificationsWanted(on);
        if (m_due) {
            m_due->setEnabled(on);
        }
    });
    connect(m_listView, &RowListView::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint position) {
                if (button == Qt::RightButton) {
                    m_mnuProblems->exec(m_listView->viewport()->mapToGlobal(position));
                }
            });

    m_txtCurrentProblem = new ShownTextBox(this);
    m_txtCurrentProblem->setObjectName(QStringLiteral("txtCurrentProblem"));
    m_txtCurrentProblem->setAccessibleName(QStringLiteral("Текст задачи"));
    m_txtCurrentProblem->setGeometry(Twips(1680), Twips(4920), Twips(8535), Twips(1455));
    m_txtCurrentProblem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetUpMultiLineBox(m_txtCurrentProblem);
    m_txtCurrentProblem->viewport()->installEventFilter(this); // its first paint

    m_sbStatus = new QStatusBar(this);
    m_sbStatus->setObjectName(QStringLiteral("sbStatus"));
    m_sbStatus->setSizeGripEnabled(false);
    m_panels[1] = new QLabel(QStringLiteral("Строка состояния"));
    m_panels[1]->setMinimumWidth(Twips(1440));
    m_panels[2] = new StatusClock(StatusClock::Date);
    m_panels[2]->setToolTip(QStringLiteral("Текущая дата"));
    m_panels[3] = new QLabel(QStringLiteral("День недели"));
    m_panels[4] = new StatusClock(StatusClock::Time);
    m_panels[4]->setToolTip(QStringLiteral("Текущее время"));
    const int widths[] = {0, 0, 1000, 1440, 750};
    m_sbStatus->addWidget(m_panels[1], 1);
    for (int i = 2; i <= 4; ++i) {
        m_panels[i]->setObjectName(QStringLiteral("sbStatusPanel%1").arg(i));
        m_panels[i]->setFixedWidth(Twips(widths[i]));
        m_sbStatus->addPermanentWidget(m_panels[i]);
    }
    m_panels[1]->setObjectName(QStringLiteral("sbStatusPanel1"));

    // The boxes and the text end 120 twips above the status bar, which runs
    // along the bottom edge, full width.
    const int barHeight = std::max(Twips(255), m_sbStatus->sizeHint().height());
    const int clientWidth = Twips(1680 + 8535 + 120);
    const int clientHeight = Twips(6375 + 120) + barHeight;
    m_sbStatus->setGeometry(0, clientHeight - barHeight, clientWidth, barHeight);
    setFixedSize(clientWidth, clientHeight);

    ConnectDatabase();
    setWindowTitle(MainWindowTitle(QStringLiteral("Долмира")));

    m_cTray = new TrayIcon(this);
    m_cTray->setHwnd(this);
    m_cTray->setIcon(image(2));
    m_cTray->setToolTipText(MainWindowTitle(QStringLiteral("Долмира")));
    m_cTray->Add();
    connect(m_cTray, &TrayIcon::OnIcon, this, &frmProblems::onIcon);
    // Where the notification area sends no double click, one activation of
    // the icon brings the window back; otherwise it would stay lost in the tray.
    connect(m_cTray, &TrayIcon::OnActivate, this, &frmProblems::restoreFromTray);

    m_refreshAfterModal = new QTimer(this);
    m_refreshAfterModal->setInterval(200);
    connect(m_refreshAfterModal, &QTimer::timeout, this, [this] {
        if (!QApplication::activeModalWidget()) {
            m_refreshAfterModal->stop();
            RefreshForm();
        }
    });

    m_trayWatch = new QTimer(this);
    m_trayWatch->setInterval(500);
    connect(m_trayWatch, &QTimer::timeout, this, &frmProblems::watchTray);

    // Out of the task bar and window list only while a notification area can
    // give the window back.
    new TaskbarHints(this, [] { return TrayIcon::IsAvailable(); });

    RefreshForm();
    m_started = true;
}

FlatBox* frmProblems::addBox(QWidget* frame, const QString& name, const QString& labelName, const QString& caption,
                             const QString& toolTip, int top, int labelTop)
{
    auto* box = new FlatBox(name, labelName, caption, toolTip, labelTop, frame);
    box->move(Twips(120), Twips(top));
    return box;
}

QIcon frmProblems::image(int n) const
{
    return n >= 1 && n <= m_imageList16.size() ? m_imageList16.at(n - 1) : QIcon();
}

void frmProblems::RefreshPerem()
{
    if (iShowTime != 1 && iShowTime != 2) {
        iShowTime = 1;
    }
    for (int n = 1; n <= 2; ++n) {
        m_pctShowTime[n]->setPressedLook(n == iShowTime);
    }
    if (iShowNew < 1 || iShowNew > 3) {
        iShowNew = 1;
    }
    for (int n = 1; n <= 3; ++n) {
        m_pctShowNew[n]->setPressedLook(n == iShowNew);
    }
}

void frmProblems::RefreshForm()
{
    RefreshPerem();
    RefreshTaskList(*m_listView, [this](const QString& text) { SetStatusText(text); });
    if (m_listView->count() >= 1) {
        chooseRow(m_listView->selectedPosition());
    }
    m_panels[3]->setText(GetWeekdayName());
    m_listView->setFocus(); // quietly nothing while the window is hidden
}

void frmProblems::chooseRow(int position)
{
    if (!m_listView->ListItemExists(position)) {
        return;
    }
    m_wholeTextToCome = 0;
    const QVariant whole = m_listView->rows()->subItemTag(position, 1);
    if (whole.isValid()) {
        m_txtCurrentProblem->setShownText(whole.toString());
        return;
    }
    // The row holds only the first part of a text of megabytes. Reading all
    // of it would hold up the start by more than the rest of it takes: the
    // new window shows the part first, and the whole text once it is painted.
    const qint64 id = m_listView->rows()->itemId(position);
    if (!m_started && !m_painted) {
        m_txtCurrentProblem->setShownText(m_listView->rows()->subItemText(position, 1));
        m_wholeTextToCome = id;
        return;
    }
    showWholeText(id);
}

void frmProblems::showWholeText(qint64 id)
{
    try {
        m_txtCurrentProblem->setShownText(TaskStore::storedTask(id).problem);
    } catch (const SqlError& error) {
        ReportError(error);
    }
}

void frmProblems::showWholeTextToCome()
{
    const qint64 id = m_wholeTextToCome;
    m_wholeTextToCome = 0;
    if (id != 0 && m_listView->ListItemExists(m_listView->selectedPosition()) &&
        m_listView->rows()->itemId(m_listView->selectedPosition()) == id) {
        showWholeText(id);
    }
}

bool frmProblems::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_txtCurrentProblem->viewport() && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        if (m_wholeTextToCome != 0) {
            // After this paint, not inside it.
            QMetaObject::invokeMethod(this, &frmProblems::showWholeTextToCome, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmProblems::SetStatusText(const QString& text)
{
    m_panels[1]->setText(text);
    if (m_panels[1]->isVisible()) {
        m_panels[1]->repaint(); // shows during a long refill, before the loop paints again
    }
}

QString frmProblems::statusPanelText(int panel) const
{
    return panel >= 1 && panel <= 4 ? m_panels[panel]->text() : QString();
}

namespace {

// Gives the keyboard back to the task window when the action ends, whatever
// way it ends (see takeBackKeyboard).
class TakeBackKeyboard
{
public:
    explicit TakeBackKeyboard(frmProblems* window) : m_window(window) {}
    ~TakeBackKeyboard() { m_window->takeBackKeyboard(); }
    TakeBackKeyboard(const TakeBackKeyboard&) = delete;
    TakeBackKeyboard& operator=(const TakeBackKeyboard&) = delete;

private:
    frmProblems* m_window;
};

// The task ID of a list row. A row that carries no task (a temporary key
// left by a failed refresh) is a failure.
qint64 taskIdOf(const TaskListView& list, const TaskRow& row)
{
    if (row.id == 0) {
        throw SqlError(-1, QStringLiteral("Строка списка «%1» не связана с задачей; обновите список.")
                               .arg(list.itemKey(list.selectedPosition())));
    }
    return row.id;
}

// Runs the statement of a task dialog's OK. A failure is reported and keeps
// the dialog open with its entries for another try, unless the task is gone:
// then nothing is left to save to, and the dialog closes. `failed` tells the
// action that the list is to be refreshed even if the dialog is cancelled.
bool savedOrReported(bool& failed, const std::function<void()>& save)
{
    try {
        save();
        return true;
    } catch (const SqlError& error) {
        failed = true;
        ReportError(error);
        return error.number == TaskStore::kRowGone;
    }
}

} // namespace

void frmProblems::NewTask()
{
    const TakeBackKeyboard keyboard(this);
    bool failed = false;
    try {
        frmProblem dialog(this);
        connect(&dialog, &QDialog::finished, this, &frmProblems::takeBackKeyboard);
        dialog.mskDataAct->setMaskedText(frmProblem::NowText());
        dialog.saveOnOK = [&dialog, &failed] {
            return savedOrReported(failed, [&dialog] {
                const QDateTime moment = *frmProblem::ParseTypedDateTime(dialog.mskDataAct->maskedText());
                TaskStore::insertTask(moment.date(), moment.time(), dialog.problemText());
            });
        };
        dialog.exec();
        if (!dialog.bOK && !failed) {
            return;
        }
    } catch (const SqlError& error) {
        ReportError(error);
    }
    RefreshForm();
}

void frmProblems::EditTask()
{
    const TakeBackKeyboard keyboard(this);
    bool failed = false;
    try {
        if (m_listView->count() == 0) {
            return;
        }
        const qint64 id = taskIdOf(*m_listView, m_listView->selectedTask());
        // The task as it is stored now, its text whole: the list may hold
        // only the first part of a long one, and another program may have
        // changed it since the list was read.
        const Task stored = TaskStore::storedTask(id);
        frmProblem dialog(this);
        connect(&dialog, &QDialog::finished, this, &frmProblems::takeBackKeyboard);
        dialog.mskDataAct->setMaskedText(frmProblem::FieldText(stored.date, stored.time));
        dialog.setProblemText(stored.problem);
        dialog.saveOnOK = [&dialog, &failed, &stored, id] {
            return savedOrReported(failed, [&dialog, &stored, id] {
                const QDateTime moment = *frmProblem::ParseTypedDateTime(dialog.mskDataAct->maskedText());
                const QString problem = dialog.problemText();
                try {
                    TaskStore::updateTask(id, moment.date(), moment.time(), problem);
                } catch (const SqlError& error) {
                    // OK on the task as it was opened loses nothing.
                    const bool changed =
                        moment.date() != stored.date || moment.time() != stored.time || problem != stored.problem;
                    if (error.number == TaskStore::kRowGone && !changed) {
                        throw SqlError(error.number, TaskStore::taskGoneText(false));
                    }
                    throw;
                }
            });
        };
        dialog.exec();
        if (!dialog.bOK && !failed) {
            return;
        }
    } catch (const SqlError& error) {
        ReportError(error);
    }
    RefreshForm();
}

void frmProblems::SwitchTask()
{
    const TakeBackKeyboard keyboard(this);
    try {
        // The same question both ways, and before looking at the list.
        if (QMessageBox::question(this, QStringLiteral("Вопрос"), QStringLiteral("Действительно изменить тип задачи?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
            return;
        }
        takeBackKeyboard();
        if (m_listView->count() == 0) {
            return;
        }
        const TaskRow row = m_listView->selectedTask();
        const qint64 id = taskIdOf(*m_listView, row);
        if (row.done == 0) {
            TaskStore::markDone(id);
        } else {
            TaskStore::markPending(id);
        }
    } catch (const SqlError& error) {
        ReportError(error);
    }
    RefreshForm();
}

void frmProblems::startDueNotifications()
{
    if (!m_due) {
        m_due = new DueNotifications(this);
    }
}

void frmProblems::keyboardOnceShown()
{
    // Asked from another program's click (the notification's), the window
    // manager may keep the keyboard where it is, with no window at all once
    // this one hid in the tray: the window, or the box over it, takes it
    // once it is on screen, unless another program's window holds it. And
    // the toolkit, whose window had the keyboard when it hid, takes the
    // keyboard's return for no change and leaves the program with no active
    // window, where every key typed is lost: it is told.
    auto* tries = new QTimer(this);
    tries->setInterval(50);
    connect(tries, &QTimer::timeout, this, [this, tries, asked = false, left = 100]() mutable {
        QWidget* target = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        QWindow* handle = target->windowHandle();
        if (handle && handle->isExposed()) {
            if (!asked) {
                target->activateWindow();
                TakeKeyboardFocus(target);
                FlushWindowSystem();
                asked = true;
            }
            if (QGuiApplication::focusWindow() == handle && QApplication::activeWindow() != target) {
                QApplication::setActiveWindow(target);
            }
        }
        if (QApplication::activeWindow() == target || --left <= 0) {
            tries->stop();
            tries->deleteLater();
        }
    });
    tries->start();
}

void frmProblems::showTask(qint64 id)
{
    restoreFromTray();
    keyboardOnceShown();
    if (QApplication::activeModalWidget()) {
        return;
    }
    const auto position = [this, id] {
        for (int i = 1; i <= m_listView->count(); ++i) {
            if (m_listView->rows()->itemId(i) == id) {
                return i;
            }
        }
        return 0;
    };
    RefreshForm(); // the list as the file is now: another program may have written the task
    int found = position();
    if (found == 0 && iShowTime != 2) {
        iShowTime = 2;
        RefreshForm();
        found = position();
    }
    if (found > 0) {
        m_listView->selectPosition(found);
        chooseRow(found);
    }
}

void frmProblems::finishTask(qint64 id)
{
    try {
        TaskStore::markDone(id);
    } catch (const SqlError& error) {
        ReportError(error);
    }
    if (QApplication::activeModalWidget()) {
        m_refreshAfterModal->start(); // the box may be about the chosen row
    } else {
        RefreshForm();
    }
}

void frmProblems::ShowDates()
{
    // One shared window: shown again as it is while it is open.
    if (!m_dates) {
        m_dates = new frmDates;
        connect(m_dates, &frmDates::statusText, this, &frmProblems::SetStatusText);
        connect(m_dates, &frmDates::imported, this, &frmProblems::RefreshForm);
        // Closed by its close box or Alt+F4, it leaves the keyboard to no
        // window at all (see takeBackKeyboard).
        connect(m_dates, &QObject::destroyed, this, &frmProblems::takeBackKeyboard);
    }
    if (m_dates->isMinimized()) {
        m_dates->setWindowState(m_dates->windowState() & ~Qt::WindowMinimized);
    }
    m_dates->show();
    m_dates->raise();
    m_dates->activateWindow();
}

void frmProblems::ImportIcs()
{
    const TakeBackKeyboard keyboard(this);
    if (ImportFromICalendar(this)) {
        if (m_dates) {
            m_dates->refreshAfterImport();
        }
        RefreshForm();
    }
}

void frmProblems::ExportIcs()
{
    const TakeBackKeyboard keyboard(this);
    ExportToICalendar(this, IcsExportScope{true, false, false}, QStringLiteral("задачи.ics"));
}

void frmProblems::onIcon(qint16 mouseButton)
{
    if (mouseButton == 3) {
        restoreFromTray();
    }
}

void frmProblems::restoreFromTray()
{
    m_trayWatch->stop();
    // A minimised window that is hidden and shown comes back minimised unless
    // its state is reset first.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (m_placeBeforeTray) {
        // Where it was, not where the window manager puts a new window: the
        // place goes out with the window as one the program chose, also when
        // it is the place the window manager last gave it.
        move(*m_placeBeforeTray);
        if (QWindow* handle = windowHandle()) {
            handle->setFramePosition(*m_placeBeforeTray);
        }
        m_placeBeforeTray.reset();
    }
    show();
    raise();
    // A dialog or message box that was open when the window went comes back
    // over it and keeps the keyboard: the window manager minimised it with
    // the window.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->setWindowState((modal->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        modal->show();
        modal->raise();
        modal->activateWindow();
    } else {
        activateWindow();
    }
}

void frmProblems::takeBackKeyboard()
{
    if (!isVisible() || isMinimized() || QApplication::activeModalWidget()) {
        return;
    }
    if (QWidget* active = QApplication::activeWindow(); active && active != this && active->isVisible()) {
        return; // another window of the program has it
    }
    activateWindow();
    // The window manager may take a while to hand the keyboard over: until
    // it does, what the user types would go nowhere. A long refresh may
    // follow, and what the user types meanwhile must reach this window.
    TakeKeyboardFocus(this);
    FlushWindowSystem();
}

void frmProblems::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // The tray may appear after we do when started at login; until it
        // does, minimising must not hide the window, or the user cannot get it
        // back: it stays minimised in the task bar.
        if (TrayIcon::IsAvailable()) {
            QMetaObject::invokeMethod(this, &frmProblems::hideToTray, Qt::QueuedConnection);
        } else {
            SetSkipTaskbar(this, false);
        }
    }
}

void frmProblems::hideToTray()
{
    if (isMinimized() && isVisible()) {
        m_placeBeforeTray = pos();
        hide();
        // The toolkit maps the window again the moment its minimised state is
        // reset, before it updates the window's hints: with the hint of the
        // minimise still on it, the window manager would take the window
        // back as an iconified one and the window, told so, would hide again.
        ClearIconicHint(this);
        m_trayWatch->start();
    }
}

void frmProblems::watchTray()
{
    // The notification area went away (its panel ended or restarts) while
    // the window hid in it: nothing could bring the window back but this.
    if (!isVisible() && !TrayIcon::IsAvailable()) {
        restoreFromTray();
    }
}

void frmProblems::closeEvent(QCloseEvent* event)
{
    m_cTray->Delete();
    delete m_cTray;
    m_cTray = nullptr;
    event->accept();
    // The program ends with its task window: every other window goes too.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isWindow() && w->isVisible()) {
            w->close();
        }
    }
    QCoreApplication::quit();
}

frmDates* frmProblems::datesWindow() const
{
    return m_dates;
}
