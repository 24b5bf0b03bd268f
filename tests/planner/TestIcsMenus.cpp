// The iCalendar entries of the planner's windows: after the dates window's
// own menu entries and a separator, and in the task list's pop-up menu; the
// file dialogs, the box at the end, and the lists refreshed after an import.
#include "Clock.h"
#include "FileContents.h"
#include "IcsActions.h"
#include "MenuChoice.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "RowListView.h"
#include "TempDatabase.h"
#include "TestFiles.h"
#include "TrayIcon.h"
#include "WorkProgress.h"
#include "frmDates.h"
#include "frmProblems.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// What the file dialog and the box after it showed.
struct Shown
{
    // Stays empty until the file dialog's handler runs; a cancelled dialog still fills this and
    // the filters, but nothing below them.
    QString dialogTitle;
    QStringList filters;
    // Set by the second handler, so the tests that click a menu entry poll it to learn that the
    // whole chain of menu, file dialog and box has run.
    bool boxShown = false;
    QString boxTitle;
    QString boxText;
    QString boxInformative;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
};

// Answers the file dialog with `path` (or cancels it when `path` is empty),
// then the box that follows with OK.
ModalAnswer answerFileDialogThenBox(const QString& path, Shown& shown, ModalAnswer& box)
{
    // The path is captured by copy, but `shown` and `box` by reference, so both must outlive the
    // returned answer. The callers declare them before it, which makes them be destroyed after it.
    return answerNextModal([path, &shown, &box](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close(); // the check below fails; the test goes on to its end
        }
        // QVERIFY returns from this lambda only, not from the test. A wrong window therefore has
        // to be closed before the check, or its modal loop would go on waiting.
        QVERIFY(dialog);
        shown.dialogTitle = dialog->windowTitle();
        shown.filters = dialog->nameFilters();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // The answer to the box is armed before the file dialog is accepted, because accepting
        // lets the entry go on and open the box. The handle goes into the caller's variable, as a
        // local one would end with this handler while the box is still to come.
        box = answerNextModal([&shown](QWidget* next) {
            auto* message = qobject_cast<QMessageBox*>(next);
            if (!message) {
                next->close();
            }
            QVERIFY(message);
            shown.boxShown = true;
            shown.boxTitle = message->windowTitle();
            shown.boxText = message->text();
            shown.boxInformative = message->informativeText();
            shown.boxIcon = message->icon();
            message->button(QMessageBox::Ok)->click();
        });
        // As a user types the whole path into the name field.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Without the name field no path can be given, so the dialog is rejected first to let the
        // entry return, and then the check fails.
        if (!name) {
            dialog->reject();
        }
        QVERIFY(name);
        name->setText(path);
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // legal, and as the method is virtual, QFileDialog's override still runs.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own checks, as its Open button
    });
}

// Rows are numbered from 1. Cell 0 gives the row's own text; any other value gives the first entry
// of its `cells`.
QStringList listTexts(const RowListView& list, int cell)
{
    QStringList texts;
    for (int i = 1; i <= list.count(); ++i) {
        texts << (cell == 0 ? list.item(i).text : list.item(i).cells.at(0).text);
    }
    return texts;
}

// Four components, each with its own fate in the tests: a yearly date, a yearly date on the last
// day of February, a task due in UTC, and a journal entry that import does not take. The skip
// messages quote line numbers counted from BEGIN:VCALENDAR as 1, so the first event is at 4 and
// VJOURNAL at 18; adding or removing a line here changes those expected texts.
const QByteArray kFile = "BEGIN:VCALENDAR\r\n"
                         "VERSION:2.0\r\n"
                         "PRODID:-//Test//Test//RU\r\n"
                         "BEGIN:VEVENT\r\n"
                         "DTSTART;VALUE=DATE:20000509\r\n"
                         "RRULE:FREQ=YEARLY\r\n"
                         "SUMMARY:День Победы\r\n"
                         "END:VEVENT\r\n"
                         "BEGIN:VEVENT\r\n"
                         "DTSTART;VALUE=DATE:20000229\r\n"
                         "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\r\n"
                         "SUMMARY:Касьян\r\n"
                         "END:VEVENT\r\n"
                         "BEGIN:VTODO\r\n"
                         "DUE:20261220T090000Z\r\n"
                         "SUMMARY:Из календаря\r\n"
                         "END:VTODO\r\n"
                         "BEGIN:VJOURNAL\r\n"
                         "SUMMARY:Заметка\r\n"
                         "END:VJOURNAL\r\n"
                         "END:VCALENDAR\r\n";

} // namespace

class TestIcsMenus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void datesMenuKeepsItsEntriesThenASeparatorThenTheNewOnes();
    void importFromTheDatesWindowRefreshesBothLists();
    void exportFromTheDatesWindowWritesDatesAndBirthdays();
    void taskListMenuExportsTasksAndImports();
    void cancelledFileDialogDoesNothing();
    void cancellingTheProgressDialogAddsNothing();
    void fileThatIsNotICalendarIsRefusedWithTheReason();

private:
    // Both are made anew in init() for each test, so rows and files left by one test can't reach
    // the next.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestIcsMenus::init()
{
    // The task dates used below, 20 December, lie two days before this pinned moment.
    Clock::pin(QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0)));
    iShowTime = 1;
    // These settings are globals, and the task list test changes this one to 3, so it has to be
    // set again before each test.
    iShowNew = 1;
    TrayIcon::SetAvailableForTesting(false);
    m_db = std::make_unique<TempDatabase>();
    m_files = std::make_unique<QTemporaryDir>();
}

void TestIcsMenus::cleanup()
{
    TrayIcon::SetAvailableForTesting(std::nullopt);
    SetWorkProgressDelayForTesting(-1);
    Clock::unpin();
    // Deleting one window may destroy others on the list. QPointer turns null when its widget
    // dies, so the loop below skips such entries instead of touching freed memory.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows << w;
    }
    for (const QPointer<QWidget>& w : windows) {
        // The test function has returned by now, so windows it held on the stack are gone already.
        // What is left here was created on the heap, such as a dates window opened through
        // ShowDates().
        if (w && qobject_cast<frmDates*>(w.data())) {
            delete w.data();
        }
    }
    QCOMPARE(closeAllTopLevels(), 0);
    m_db.reset();
    m_files.reset();
}

void TestIcsMenus::datesMenuKeepsItsEntriesThenASeparatorThenTheNewOnes()
{
    // The tests that build frmDates on its own connect first; those that start from frmProblems
    // make no such call.
    m_db->connect();
    frmDates dates;
    QStringList entries;
    QStringList names;
    for (QAction* a : dates.mnuMenu()->actions()) {
        entries << (a->isSeparator() ? QString("-") : a->text());
        names << a->objectName();
    }
    QCOMPARE(entries, (QStringList{"Изменить", "-", "Добавить", "-", "Удалить", "-", "Импорт из iCalendar...",
                                   "Экспорт в iCalendar..."}));
    // Separators sit at positions 1, 3 and 5, so the names are taken from 0, 2 and 4, and then
    // everything from 6 on.
    QCOMPARE(names.mid(0, 1) + names.mid(2, 1) + names.mid(4, 1) + names.mid(6),
             (QStringList{"mnuRedakt", "mnuAddNew", "mnuDelete", "mnuImportIcs", "mnuExportIcs"}));
}

void TestIcsMenus::importFromTheDatesWindowRefreshesBothLists()
{
    // The same day and title as the first event of kFile, which makes that event a duplicate on
    // import.
    m_db->addDate("2000-05-09", "День Победы");
    const QString path = m_files->filePath("из календаря.ics");
    writeFile(path, kFile);
    frmProblems w;
    w.show();
    QCOMPARE(w.ListView()->count(), 0);
    w.ShowDates();
    frmDates* dates = w.datesWindow();
    QVERIFY(dates);
    QCOMPARE(dates->ListView()->count(), 1);

    Shown shown;
    ModalAnswer box;
    // The menu and both dialogs block in their own event loops, so every answer must be armed
    // before the click that starts them.
    auto entries = chooseInNextMenu("Импорт из iCalendar...");
    ModalAnswer dialog = answerFileDialogThenBox(path, shown, box);
    QTest::mouseClick(dates->ListView()->viewport(), Qt::RightButton, {},
                      dates->ListView()->viewport()->rect().center());
    QTRY_VERIFY(shown.boxShown);
    QCOMPARE(shown.dialogTitle, QString("Импорт из iCalendar"));
    QCOMPARE(shown.filters, (QStringList{"Календарь iCalendar (*.ics)", "Все файлы (*)"}));
    QCOMPARE(shown.boxTitle, QString("Импорт из iCalendar"));
    QCOMPARE(shown.boxIcon, QMessageBox::Information);
    // Imported are the February date and the task; skipped are the date already stored and the
    // journal entry.
    QCOMPARE(shown.boxText, QString("Импортировано: 2, пропущено: 2"));
    QCOMPARE(shown.boxInformative,
             QString("строка 4: событие «День Победы»: такое событие уже есть (тот же день и название)\n"
                     "строка 18: компонент VJOURNAL: это не задача и не событие"));

    // The import was started from the dates window, yet the task list behind it must show its new
    // row too, without being reopened.
    QCOMPARE(listTexts(*dates->ListView(), 0), (QStringList{"29 февраль", "9 май"}));
    QCOMPARE(listTexts(*dates->ListView(), 1), (QStringList{"Касьян", "День Победы"}));
    QCOMPARE(listTexts(*w.ListView(), 1), QStringList{"Из календаря"});
    // The file says 09:00 UTC and the row holds 12:00 local time, so this expects a local zone
    // three hours ahead of UTC.
    QCOMPARE(m_db->rows("SELECT DATA_ACT, PROBLEM, VYPOLNEN FROM TBL_PROBLEMS"),
             QStringList{"2026-12-20 12:00:00|Из календаря|0"});
}

void TestIcsMenus::exportFromTheDatesWindowWritesDatesAndBirthdays()
{
    m_db->addDate("2000-02-29", "Касьян");
    m_db->addContact(0, "Иванов Иван", "2000-04-12");
    m_db->addTask("2026-12-20 09:00:00", "задача остаётся дома");
    m_db->connect();
    frmDates dates;
    dates.show();
    // The name has no extension on purpose: the export must add ".ics" itself and show the full
    // path in the box.
    const QString path = m_files->filePath("даты");
    Shown shown;
    ModalAnswer box;
    auto entries = chooseInNextMenu("Экспорт в iCalendar...");
    ModalAnswer dialog = answerFileDialogThenBox(path, shown, box);
    QTest::mouseClick(dates.ListView()->viewport(), Qt::RightButton, {}, dates.ListView()->viewport()->rect().center());
    QTRY_VERIFY(shown.boxShown);
    QCOMPARE(shown.dialogTitle, QString("Экспорт в iCalendar"));
    QCOMPARE(shown.boxText, QString("Экспортировано: 2 (дат: 1, дней рождения: 1)"));
    QCOMPARE(shown.boxInformative, path + ".ics");
    // iCalendar folds long lines by inserting a line break and a space. Undoing that first keeps a
    // fold from splitting a text searched for below.
    const QString text = QString::fromUtf8(readFile(path + ".ics")).replace("\r\n ", "");
    QCOMPARE(text.count("BEGIN:VEVENT"), 2);
    QCOMPARE(text.count("BEGIN:VTODO"), 0);
    QVERIFY(text.contains("SUMMARY:Касьян\r\n"));
    QVERIFY(text.contains("SUMMARY:День рождения у Иванов Иван\r\n"));
    // 29 February is written as the last day of February, so the rule gives a day in common years
    // as well. The order of the rule's parts matters to this comparison.
    QVERIFY(text.contains("RRULE:FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2\r\n"));
}

void TestIcsMenus::taskListMenuExportsTasksAndImports()
{
    m_db->addTask("2026-12-20 09:00:00", "первая строка\r\nвторая, с запятой", 1);
    m_db->addDate("2000-01-01", "дата остаётся дома");
    frmProblems w;
    w.show();
    // The list was filled under the value from init(), so it takes RefreshForm() to apply the new
    // one. With 3 the list shows the finished task, and after the import the open one beside it.
    iShowNew = 3;
    w.RefreshForm();
    QCOMPARE(w.ListView()->count(), 1);
    const QPoint inside = w.ListView()->viewport()->rect().center();

    const QString path = m_files->filePath("задачи.ics");
    Shown shown;
    ModalAnswer box;
    auto entries = chooseInNextMenu("Экспорт в iCalendar...");
    ModalAnswer dialog = answerFileDialogThenBox(path, shown, box);
    QTest::mouseClick(w.ListView()->viewport(), Qt::RightButton, {}, inside);
    QTRY_VERIFY(shown.boxShown);
    QCOMPARE(*entries, (QStringList{"Импорт из iCalendar...", "Экспорт в iCalendar...", "-", "Уведомлять о сроках"}));
    QCOMPARE(shown.boxText, QString("Экспортировано: 1 (задач: 1)"));
    const QString text = QString::fromUtf8(readFile(path)).replace("\r\n ", "");
    QCOMPARE(text.count("BEGIN:VTODO"), 1);
    QCOMPARE(text.count("BEGIN:VEVENT"), 0);
    // No trailing Z here: the stored local time is exported as it is, not converted to UTC.
    QVERIFY(text.contains("DUE:20261220T090000\r\n"));
    // A task's text may have several lines. SUMMARY gets only the first, while DESCRIPTION gets
    // all of it, with the line break written as \n and the comma escaped.
    QVERIFY(text.contains("SUMMARY:первая строка\r\n"));
    QVERIFY(text.contains("DESCRIPTION:первая строка\\nвторая\\, с запятой\r\n"));
    QVERIFY(text.contains("STATUS:COMPLETED\r\n"));

    const QString other = m_files->filePath("ещё.ics");
    writeFile(other, kFile);
    // A fresh record is needed: boxShown in the first one is already true, and waiting on it would
    // end at once.
    Shown imported;
    ModalAnswer importBox;
    auto importEntries = chooseInNextMenu("Импорт из iCalendar...");
    ModalAnswer importDialog = answerFileDialogThenBox(other, imported, importBox);
    QTest::mouseClick(w.ListView()->viewport(), Qt::RightButton, {}, inside);
    QTRY_VERIFY(imported.boxShown);
    // Three this time, against two from the dates window: the first event has no stored twin here,
    // so only the journal entry is skipped.
    QCOMPARE(imported.boxText, QString("Импортировано: 3, пропущено: 1"));
    QCOMPARE(listTexts(*w.ListView(), 1), (QStringList{"Из календаря", "первая строка вторая, с запятой"}));
}

void TestIcsMenus::cancelledFileDialogDoesNothing()
{
    m_db->addDate("2000-05-09", "День Победы");
    m_db->connect();
    frmDates dates;
    dates.show();
    using Entry = void (frmDates::*)();
    // Both entries share one signature, so a single loop calls them directly, without the menu,
    // and holds them to the same checks.
    for (const Entry entry : {Entry(&frmDates::ImportIcs), Entry(&frmDates::ExportIcs)}) {
        Shown shown;
        ModalAnswer box;
        // An empty path makes the helper reject the dialog and arm nothing for a box.
        ModalAnswer dialog = answerFileDialogThenBox(QString(), shown, box);
        // Armed second, so it is meant for whatever modal window might follow the file dialog.
        // Here it must stay unused.
        ModalAnswer later = answerNextModal(Qt::Key_Escape);
        (dates.*entry)();
        QVERIFY(dialog.wasShown());
        // A box the entry left queued would show here, and be answered.
        QCoreApplication::processEvents();
        QVERIFY(!later.wasShown());
        QVERIFY(!shown.boxShown);
    }
    QCOMPARE(m_db->rows("SELECT DATES, FULLNAME FROM TBL_DATES"), QStringList{"2000-05-09|День Победы"});
    // The directory started empty, so this shows that the cancelled export created no file.
    QVERIFY(QDir(m_files->path()).isEmpty());
}

void TestIcsMenus::cancellingTheProgressDialogAddsNothing()
{
    m_db->addDate("2000-05-09", "День Победы");
    m_db->connect();
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < 3000; ++i) {
        text += "BEGIN:VTODO\r\nDUE:20261222T100000\r\nSUMMARY:задача " + QByteArray::number(i) + "\r\nEND:VTODO\r\n";
    }
    text += "END:VCALENDAR\r\n";
    const QString path = m_files->filePath("много.ics");
    writeFile(path, text);
    // With no delay the progress dialog appears at once, so the test does not depend on how long
    // 3000 tasks take. cleanup() puts the setting back even if a check here fails.
    SetWorkProgressDelayForTesting(0);
    frmDates dates;
    dates.show();

    // The file dialog, then the progress dialog, cancelled as it shows, then the box.
    Shown shown;
    // The handlers below capture these by reference, so they are declared before `dialog` and
    // outlive it.
    ModalAnswer box;
    QString progressTitle;
    ModalAnswer progress;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (!files) {
            modal->close();
            return;
        }
        // Each answer is armed inside the handler before it, just ahead of the action that opens
        // the next window: progress before accept(), the box before cancel().
        progress = answerNextModal([&](QWidget* next) {
            auto* bar = qobject_cast<QProgressDialog*>(next);
            if (!bar) {
                next->close();
                return;
            }
            progressTitle = bar->windowTitle();
            box = answerNextMessageBox(QMessageBox::Ok);
            bar->cancel();
        });
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog*>(files)->accept();
    });
    dates.ImportIcs();
    QVERIFY(dialog.wasShown());
    QVERIFY(progress.wasShown());
    QCOMPARE(progressTitle, QString("Импорт из iCalendar"));
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), QString("Импорт отменён, ничего не добавлено."));
    // Cancelling is all or nothing: not one of the 3000 tasks may remain, whatever had been read
    // by then.
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 0);
    QCOMPARE(m_db->rows("SELECT DATES, FULLNAME FROM TBL_DATES"), QStringList{"2000-05-09|День Победы"});
    QCOMPARE(dates.ListView()->count(), 1);
}

void TestIcsMenus::fileThatIsNotICalendarIsRefusedWithTheReason()
{
    m_db->addDate("2000-05-09", "День Победы");
    m_db->connect();
    frmDates dates;
    dates.show();
    const QString path = m_files->filePath("контакты.vcf");
    // A well-formed vCard, so the refusal has to come from the content's first line.
    writeFile(path, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов\r\nEND:VCARD\r\n");
    Shown shown;
    ModalAnswer box;
    ModalAnswer dialog = answerFileDialogThenBox(path, shown, box);
    dates.ImportIcs();
    // ImportIcs() is called directly and returns after its box is closed, so a plain check will
    // do, with no polling.
    QVERIFY(shown.boxShown);
    QCOMPARE(shown.boxIcon, QMessageBox::Warning);
    QCOMPARE(shown.boxText, QString("Файл «контакты.vcf» не импортирован: это не файл iCalendar: он должен "
                                    "начинаться строкой BEGIN:VCALENDAR"));
    QCOMPARE(dates.ListView()->count(), 1);
    // The refused file must be left byte for byte as it was.
    QCOMPARE(readFile(path), QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов\r\nEND:VCARD\r\n"));
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// at the end, after the declaration.
QTEST_MAIN(TestIcsMenus)
#include "TestIcsMenus.moc"
