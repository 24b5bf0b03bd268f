// Creating, editing and switching tasks from the task window, and the task
// dialog's checks.
#include "Clock.h"
#include "Database.h"
#include "MaskEdit.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "RowListView.h"
#include "TempDatabase.h"
#include "frmProblem.h"
#include "frmProblems.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

namespace {

// Fills the task dialog once it shows and presses OK.
ModalAnswer fillTaskDialog(const QString& moment, const QString& text, QString* shownMoment = nullptr,
                           QString* shownText = nullptr)
{
    // The lambda copies its captures, so the answer can run after this function has returned; the
    // two out pointers must then still point to live strings. The shown values are read before
    // anything is typed over them.
    return answerNextModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<frmProblem*>(modal);
        QVERIFY(dialog);
        if (shownMoment) {
            *shownMoment = dialog->mskDataAct->maskedText();
        }
        if (shownText) {
            *shownText = dialog->problemText();
        }
        // A null string means "leave this field as the dialog offers it". An empty one is not
        // null: passing "" would clear the field.
        if (!moment.isNull()) {
            dialog->mskDataAct->setMaskedText(moment);
        }
        if (!text.isNull()) {
            dialog->txtProblem->setPlainText(text);
        }
        // OK comes last, once both fields hold their final values, since the click runs the
        // dialog's checks at once.
        dialog->cmdOK->click();
    });
}

} // namespace

// Tests of the task window and its dialog against a fresh temporary database. A modal window holds
// the call that opened it, so each test arms its answer first, then triggers the action, then
// looks at the answer, the table and the list.
class TestTaskEditing : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // one around each of its rows, so no row sees what another stored.
    void init();
    void cleanup();
    // A slot ending in _data runs first and fills the table; its namesake then runs once per row
    // and reads the columns with QFETCH.
    void dialogChecks_data();
    void dialogChecks();
    void dialogLayoutAndNowButton();
    void cancellingChangesNothing_data();
    void cancellingChangesNothing();
    void newTaskIsStoredAsTypedAndPending();
    void editingOnlyTheTextKeepsTheMomentToTheSecond();
    void editOpensTheTaskAsStoredNow();
    void aTimeTheLocalClockSkippedIsStoredAsTyped_data();
    void aTimeTheLocalClockSkippedIsStoredAsTyped();
    void editWithAnEmptyListDoesNothing();
    void switchingAsksAndGoesBothWays();
    void switchWithAnEmptyListAsksAndDoesNothing();
    void listKeysActWhateverTheModifiers_data();
    void listKeysActWhateverTheModifiers();
    void failedSaveKeepsTheDialogWithItsEntries_data();
    void failedSaveKeepsTheDialogWithItsEntries();
    void changeOfAVanishedTaskIsReportedAndRefreshes_data();
    void changeOfAVanishedTaskIsReportedAndRefreshes();
    void rowWithoutATaskIsReportedNotWritten();

private:
    // Made in init() and dropped in cleanup(). The tests' windows are locals, so they are
    // destroyed before the database goes.
    std::unique_ptr<TempDatabase> m_db;
};

void TestTaskEditing::init()
{
    // Hour, minute and second are all single digits, so a missing leading zero shows: the dialog
    // must offer 09:05:07, not 9:5:7.
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)));
    // These variables outlive a test, and one test below sets iShowTime to 2, so both are set anew
    // each time. With 1 here, a task dated tomorrow is stored but not listed.
    iShowTime = 1;
    iShowNew = 1;
    m_db = std::make_unique<TempDatabase>();
}

void TestTaskEditing::cleanup()
{
    // The clock is released before the check, because a failed QCOMPARE leaves the function at
    // once and would otherwise let the pinned time leak into later tests.
    Clock::unpin();
    // No window may outlive its test; one left open could be taken for the next test's modal. This
    // goes before the database is dropped.
    QCOMPARE(closeAllTopLevels(), 0);
    m_db.reset();
}

void TestTaskEditing::dialogChecks_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: accepted
    // Object name of the widget that must hold the focus after a refusal; empty for accepted rows,
    // which never get as far as that check.
    QTest::addColumn<QString>("focus");
    const QString badDate = "Дата указана неверно!";
    QTest::newRow("31 February") << "31.02.2006 10:00:00"
                                 << "текст" << badDate << "mskDataAct";
    // An underscore is an unfilled place of the mask, so "1_" is an incomplete hour and must be
    // refused rather than read as 1.
    QTest::newRow("a place left empty") << "10.02.2006 1_:00:00"
                                        << "текст" << badDate << "mskDataAct";
    QTest::newRow("empty field") << "__.__.____ __:__:__"
                                 << "текст" << badDate << "mskDataAct";
    // Each of these rows goes one past the highest value of a single part (23, 59, 59, 12) and
    // leaves the others valid, so a failure points at that part.
    QTest::newRow("hours 24") << "10.02.2006 24:00:00"
                              << "текст" << badDate << "mskDataAct";
    QTest::newRow("minutes 60") << "10.02.2006 10:60:00"
                                << "текст" << badDate << "mskDataAct";
    QTest::newRow("seconds 60") << "10.02.2006 10:00:60"
                                << "текст" << badDate << "mskDataAct";
    QTest::newRow("month 13") << "10.13.2006 10:00:00"
                              << "текст" << badDate << "mskDataAct";
    // Both fields are wrong here; getting the date message proves that the text is looked at only
    // after the date has passed.
    QTest::newRow("date checked first") << "31.02.2006 10:00:00"
                                        << "" << badDate << "mskDataAct";
    QTest::newRow("empty text") << "10.02.2006 10:00:00"
                                << ""
                                << "Укажите текст задачи!"
                                << "txtProblem";
    // The text check refuses only empty text and does not trim: one space counts as a text.
    QTest::newRow("one space") << "10.02.2006 10:00:00"
                               << " "
                               << ""
                               << "";
    // 2008 is a leap year, so the 29th exists, unlike the 31st above. 23:59:59 is the top of the
    // accepted time range.
    QTest::newRow("29 February of a leap year") << "29.02.2008 23:59:59"
                                                << "x"
                                                << ""
                                                << "";
}

void TestTaskEditing::dialogChecks()
{
    QFETCH(QString, moment);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    frmProblem dialog;
    // Shown without exec(), so the dialog does not block the test and can be inspected after the
    // click.
    dialog.show();
    dialog.mskDataAct->setMaskedText(moment);
    dialog.txtProblem->setPlainText(text);
    // Armed before the click, because a message box would hold click() until somebody answers it.
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    dialog.cmdOK->click();
    // On accepted rows no box comes. Stopping the answer keeps it from catching some later modal.
    box.stop();
    if (message.isEmpty()) {
        QVERIFY(!box.wasShown());
        QVERIFY(dialog.bOK);
        QVERIFY(!dialog.isVisible());
        return;
    }
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), message);
    QCOMPARE(box.title(), QString("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Information);
    QVERIFY(!dialog.bOK);
    QVERIFY(dialog.isVisible()); // stays open with what was typed
    // The field must come back exactly as typed, underscores and impossible dates included, so
    // that the user can correct it.
    QCOMPARE(dialog.mskDataAct->maskedText(), moment);
    QCOMPARE(dialog.txtProblem->toPlainText(), text);
    // The dialog's own focusWidget() is asked, not the application's, so the check does not depend
    // on the window being active.
    QCOMPARE(dialog.focusWidget()->objectName(), focus);
}

void TestTaskEditing::dialogLayoutAndNowButton()
{
    frmProblem dialog;
    dialog.show();
    // QApplication::focusWidget() is null while no window of the program is active, and the Tab
    // loop below uses it without a check, so activation is awaited first.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("Задача"));
    QCOMPARE(dialog.focusWidget(), dialog.txtProblem);
    QCOMPARE(dialog.mskDataAct->maskedText(), QString("__.__.____ __:__:__"));
    QCOMPARE(dialog.cmdCurrentDay->text(), QString("С"));
    QCOMPARE(dialog.cmdCurrentDay->toolTip(), QString("Сейчас"));
    QCOMPARE(dialog.cmdOK->text(), QString("OK")); // Latin
    QCOMPARE(dialog.cmdCancel->text(), QString("Отмена"));
    QVERIFY(!dialog.cmdOK->isDefault());
    // Tab order: text, OK, Cancel, field, "Сейчас".
    QStringList order;
    // The name is noted before Tab is pressed, so the first entry is the widget focused on
    // opening. That "cmdOK" comes second also shows that Tab leaves the text box instead of typing
    // a tab into it.
    for (int i = 0; i < 5; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"txtProblem", "cmdOK", "cmdCancel", "mskDataAct", "cmdCurrentDay"}));
    // Puts the focus back explicitly, so the typing below does not depend on where the fifth Tab
    // ended.
    dialog.txtProblem->setFocus();

    // Enter in the text starts a new line; it does not leave the dialog.
    QTest::keyClicks(dialog.txtProblem, "one");
    QTest::keyClick(dialog.txtProblem, Qt::Key_Return);
    QTest::keyClicks(dialog.txtProblem, "two");
    QCOMPARE(dialog.txtProblem->toPlainText(), QString("one\ntwo"));
    QVERIFY(dialog.isVisible());
    // The editor itself separates lines with "\n"; problemText() gives the form that is stored,
    // with "\r\n".
    QCOMPARE(dialog.problemText(), QString("one\r\ntwo"));

    // The focus is moved away from the text first; otherwise the last check would pass even if the
    // button left the focus alone.
    dialog.mskDataAct->setFocus();
    QTest::mouseClick(dialog.cmdCurrentDay, Qt::LeftButton);
    QCOMPARE(dialog.mskDataAct->maskedText(), QString("10.02.2006 09:05:07"));
    QCOMPARE(dialog.focusWidget(), dialog.txtProblem);
}

void TestTaskEditing::cancellingChangesNothing_data()
{
    // Read by the cancel lambda below: "cancel" and "escape" are matched by name, and any other
    // value closes the window.
    QTest::addColumn<QString>("how");
    QTest::newRow("Отмена") << "cancel";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("close box") << "close";
}

void TestTaskEditing::cancellingChangesNothing()
{
    QFETCH(QString, how);
    m_db->addTask("2006-02-10 08:00:00", "первая");
    frmProblems w;
    w.show();
    QCOMPARE(w.ListView()->count(), 1);
    m_db->addTask("2006-02-10 07:00:00", "добавлена в обход"); // a refresh would show it
    // Taken after the second task is added, so this snapshot already holds both rows and any later
    // difference comes from the dialog.
    const QStringList before = m_db->rows("SELECT * FROM TBL_PROBLEMS ORDER BY ID");
    // Used for the new-task and the edit dialog alike. Both fields are changed to valid values
    // first, so nothing but the cancelling itself can prevent a save.
    auto cancel = [how](QWidget* modal) {
        auto* dialog = qobject_cast<frmProblem*>(modal);
        dialog->mskDataAct->setMaskedText("01.01.2007 00:00:00");
        dialog->txtProblem->setPlainText("не сохранять");
        if (how == "cancel") {
            dialog->cmdCancel->click();
        } else if (how == "escape") {
            // Sent to the text box, not to the dialog: Esc must work while the user is typing, so
            // the editor must not swallow it.
            QTest::keyClick(dialog->txtProblem, Qt::Key_Escape);
        } else {
            dialog->close();
        }
    };
    ModalAnswer newTask = answerNextModal(cancel);
    w.NewTask();
    QVERIFY(newTask.wasShown());
    ModalAnswer edit = answerNextModal(cancel);
    w.EditTask();
    QVERIFY(edit.wasShown());
    QCOMPARE(m_db->rows("SELECT * FROM TBL_PROBLEMS ORDER BY ID"), before);
    QCOMPARE(w.ListView()->count(), 1); // not refreshed
}

void TestTaskEditing::newTaskIsStoredAsTypedAndPending()
{
    frmProblems w;
    w.show();
    QString offered;
    // The apostrophe and the double quotes would upset SQL glued together from strings, and the
    // last line break would be lost if the text were trimmed.
    const QString text = "Позвонить «Ивановым»\nи O'Брайену: \"срочно\"\n";
    ModalAnswer dialog = fillTaskDialog("10.02.2006 08:30:15", text, &offered);
    // Insert opens the dialog, and keyClick() returns only after it has been filled and closed, so
    // the result can be checked right away.
    QTest::keyClick(w.ListView(), Qt::Key_Insert);
    QVERIFY(dialog.wasShown());
    QCOMPARE(dialog.title(), QString("Задача"));
    QCOMPARE(offered, QString("10.02.2006 09:05:07")); // now, in the field's layout
    // rows() joins the columns with "|". Each line break typed as "\n" is stored as "\r\n", the
    // trailing one too, and the new task starts with VYPOLNEN 0.
    QCOMPARE(m_db->rows("SELECT DATA_ACT, PROBLEM, VYPOLNEN FROM TBL_PROBLEMS"),
             QStringList{"2006-02-10 08:30:15|Позвонить «Ивановым»\r\nи O'Брайену: \"срочно\"\r\n|0"});
    QCOMPARE(w.ListView()->count(), 1);
    // The list drops the hour's leading zero, 08:30:15 becoming 8:30:15, while the dialog and the
    // table keep it.
    QCOMPARE(w.ListView()->item(1).text, QString("10.02.2006 8:30:15"));
    // A cell is a single line: each line break becomes one space, hence the space at the very end.
    QCOMPARE(w.ListView()->item(1).cells.at(0).text, QString("Позвонить «Ивановым» и O'Брайену: \"срочно\" "));
    QCOMPARE(w.txtCurrentProblem()->toPlainText(), QString(text));

    // Tomorrow's task is stored, and not listed among the current ones.
    const ModalAnswer dialog1 = fillTaskDialog("11.02.2006 00:00:00", "завтра");
    // The same dialog by another way in, a click on the picture instead of the key.
    QTest::mouseClick(w.findChild<QWidget*>("pctAddNew"), Qt::LeftButton);
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 2);
    QCOMPARE(w.ListView()->count(), 1);
}

void TestTaskEditing::editingOnlyTheTextKeepsTheMomentToTheSecond()
{
    // Midnight is the awkward moment: the list leaves the time out, so the dialog must not take
    // its value from the list's text.
    const qint64 id = m_db->addTask("2006-02-10 00:00:00", "в полночь\r\nвторая строка");
    const qint64 other = m_db->addTask("2006-02-09 18:07:09", "старый текст");
    frmProblems w;
    w.show();
    QCOMPARE(w.ListView()->item(1).text, QString("10.02.2006")); // midnight: the date alone

    // Only the date changed: the text goes back byte for byte, "\r\n" and all.
    QString shownMoment, shownText;
    // A null text leaves the editor untouched, so what is stored afterwards has made the full trip
    // through it: "\r\n" to the editor's "\n" and back.
    const ModalAnswer dialog2 = fillTaskDialog("10.02.2006 00:00:01", QString(), &shownMoment, &shownText);
    QTest::keyClick(w.ListView(), Qt::Key_Return);
    QCOMPARE(shownMoment, QString("10.02.2006 00:00:00"));
    QCOMPARE(shownText, QString("в полночь\r\nвторая строка"));
    QCOMPARE(m_db->rows("SELECT DATA_ACT, PROBLEM FROM TBL_PROBLEMS WHERE ID = ?", {id}),
             QStringList{"2006-02-10 00:00:01|в полночь\r\nвторая строка"});

    // Only the text changed: the moment is written back to the second.
    w.ListView()->selectPosition(2);
    const ModalAnswer dialog3 = fillTaskDialog(QString(), "новый текст", &shownMoment);
    // List positions count from 1 but model rows from 0, so index(1, 1) is the task at position 2,
    // in the second column.
    QTest::mouseDClick(w.ListView()->viewport(), Qt::LeftButton, {},
                       w.ListView()->visualRect(w.ListView()->rows()->index(1, 1)).center());
    QCOMPARE(shownMoment, QString("09.02.2006 18:07:09"));
    QCOMPARE(m_db->rows("SELECT DATA_ACT, PROBLEM FROM TBL_PROBLEMS WHERE ID = ?", {other}),
             QStringList{"2006-02-09 18:07:09|новый текст"});
    QCOMPARE(w.ListView()->item(2).cells.at(0).text, QString("новый текст"));
}

void TestTaskEditing::editOpensTheTaskAsStoredNow()
{
    const qint64 id = m_db->addTask("2006-02-10 08:00:00", "как в списке");
    frmProblems w;
    w.show();
    // Another program changes the task after the list was read: the dialog
    // shows what OK would write over, not the list's older copy.
    m_db->exec("UPDATE TBL_PROBLEMS SET DATA_ACT = '2006-02-09 09:30:00', PROBLEM = 'как в файле' WHERE ID = ?", {id});
    // Makes sure the list still holds the old text; without this the dialog's newer text would
    // prove nothing.
    QCOMPARE(w.ListView()->item(1).cells.at(0).text, QString("как в списке"));
    QString shownMoment, shownText;
    // With both strings null, OK is pressed on an unchanged dialog.
    const ModalAnswer dialog = fillTaskDialog(QString(), QString(), &shownMoment, &shownText);
    w.EditTask();
    QVERIFY(dialog.wasShown());
    QCOMPARE(shownMoment, QString("09.02.2006 09:30:00"));
    QCOMPARE(shownText, QString("как в файле"));
    // The other program's values survive: OK did not write the list's older copy back.
    QCOMPARE(m_db->rows("SELECT DATA_ACT, PROBLEM FROM TBL_PROBLEMS WHERE ID = ?", {id}),
             QStringList{"2006-02-09 09:30:00|как в файле"});
    QCOMPARE(w.ListView()->item(1).cells.at(0).text, QString("как в файле")); // refreshed after OK
}

void TestTaskEditing::aTimeTheLocalClockSkippedIsStoredAsTyped_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("new task") << false;
    QTest::newRow("edited task") << true;
}

void TestTaskEditing::aTimeTheLocalClockSkippedIsStoredAsTyped()
{
    // Moscow put its clocks from 2:00 straight to 3:00 that night; the
    // moments are wall-clock times all the same.
    QFETCH(bool, edit);
    // The typed moment is years after the pinned day, and with iShowTime at 1 it would not be
    // listed. The last check needs it in the list.
    iShowTime = 2;
    if (edit) {
        m_db->addTask("2006-02-10 08:00:00", "задача");
    }
    frmProblems w;
    w.show();
    const ModalAnswer dialog = fillTaskDialog("27.03.2011 02:30:00", "в пропущенный час");
    // A second answer stands ready for an error box that should not come. If one does, it is
    // closed and its text is printed, instead of the test waiting on it.
    ModalAnswer report = answerNextModal(Qt::Key_Enter);
    if (edit) {
        w.EditTask();
    } else {
        w.NewTask();
    }
    report.stop();
    QVERIFY(dialog.wasShown());
    QVERIFY2(!report.wasShown(), qPrintable(report.text()));
    // One row in both cases: the new task is the only one in the table, and the edited one
    // replaced its old values.
    QCOMPARE(m_db->rows("SELECT DATA_ACT, PROBLEM FROM TBL_PROBLEMS"),
             QStringList{"2011-03-27 02:30:00|в пропущенный час"});
    QCOMPARE(w.ListView()->item(1).text, QString("27.03.2011 2:30:00"));
}

void TestTaskEditing::editWithAnEmptyListDoesNothing()
{
    frmProblems w;
    w.show();
    m_db->addTask("2006-02-10 08:00:00", "в обход"); // a refresh would list it
    // Esc would close a dialog opened by mistake, so the test would fail instead of hanging.
    ModalAnswer dialog = answerNextModal(Qt::Key_Escape);
    // The table has a task by now, but the list was read before that. Editing goes by the row
    // selected in the list, and there is none.
    w.EditTask();
    dialog.stop();
    QVERIFY(!dialog.wasShown());
    QCOMPARE(w.ListView()->count(), 0);
}

void TestTaskEditing::switchingAsksAndGoesBothWays()
{
    const qint64 id = m_db->addTask("2006-02-10 08:00:00", "задача");
    frmProblems w;
    w.show();

    // No is tried first, so that the question is shown to guard the write; with the flag still 0,
    // the Yes below starts from a known state.
    ModalAnswer no = answerNextMessageBox(QMessageBox::No);
    w.SwitchTask();
    QVERIFY(no.wasShown());
    QCOMPARE(m_db->value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {id}).toInt(), 0);

    ModalAnswer yes = answerNextMessageBox(QMessageBox::Yes);
    w.SwitchTask();
    QVERIFY(yes.wasShown());
    QCOMPARE(yes.title(), QString("Вопрос"));
    QCOMPARE(yes.text(), QString("Действительно изменить тип задачи?"));
    QCOMPARE(yes.icon(), QMessageBox::Question);
    QCOMPARE(yes.buttons().size(), 2);
    QCOMPARE(m_db->value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {id}).toInt(), 1);
    QCOMPARE(w.ListView()->count(), 0); // done: it leaves "Актуальные"

    // Changes the list to the one where the finished task appears; its tag of 1 matches the
    // VYPOLNEN just stored.
    QTest::mouseClick(w.findChild<QWidget*>("pctShowNew2"), Qt::LeftButton);
    QCOMPARE(w.ListView()->count(), 1);
    QCOMPARE(w.ListView()->item(1).tag.toInt(), 1);
    // From this list the same action goes the other way, 1 to 0, and the task leaves this list as
    // it left the first.
    ModalAnswer back = answerNextMessageBox(QMessageBox::Yes);
    QTest::mouseClick(w.findChild<QWidget*>("pctRemove"), Qt::LeftButton);
    QVERIFY(back.wasShown());
    QCOMPARE(back.text(), QString("Действительно изменить тип задачи?"));
    QCOMPARE(m_db->value("SELECT VYPOLNEN FROM TBL_PROBLEMS WHERE ID = ?", {id}).toInt(), 0);
    QCOMPARE(w.ListView()->count(), 0);
}

void TestTaskEditing::switchWithAnEmptyListAsksAndDoesNothing()
{
    frmProblems w;
    w.show();
    // The question comes even with nothing selected; only after Yes is it found that there is no
    // task to switch.
    ModalAnswer yes = answerNextMessageBox(QMessageBox::Yes);
    ModalAnswer nothingElse = answerNextModal(Qt::Key_Enter);
    w.SwitchTask();
    nothingElse.stop(); // a report would have held SwitchTask until it was answered
    QVERIFY(yes.wasShown());
    QVERIFY(!nothingElse.wasShown()); // no error report either
}

void TestTaskEditing::listKeysActWhateverTheModifiers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opens");
    // Kept as int, since Qt Test wants the type of each value to match its column; for the same
    // reason the enumerators below are cast.
    const int none = Qt::NoModifier, all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "Задача";
    // Qt reports the keypad's Enter as Key_Enter with KeypadModifier, and the main one as
    // Key_Return, so both need a row.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "Задача";
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << "Задача";
    QTest::newRow("Insert") << int(Qt::Key_Insert) << none << "Задача";
    QTest::newRow("Shift+Ctrl+Alt+Insert") << int(Qt::Key_Insert) << all << "Задача";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "Вопрос";
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << "Вопрос";
    QTest::newRow("Alt+Delete") << int(Qt::Key_Delete) << int(Qt::AltModifier) << "Вопрос";
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << "Вопрос";
    QTest::newRow("Shift+Ctrl+Alt+Enter") << int(Qt::Key_Return) << all << "Задача";
}

void TestTaskEditing::listKeysActWhateverTheModifiers()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
    // Enter and Delete act on a selected task, so the list must not be empty.
    m_db->addTask("2006-02-10 08:00:00", "задача");
    frmProblems w;
    w.show();
    // Esc dismisses the dialog and the question alike, so one answer serves all rows and only the
    // window title tells which one opened.
    ModalAnswer answer = answerNextModal(Qt::Key_Escape);
    QTest::keyClick(w.ListView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(answer.wasShown());
    QCOMPARE(answer.title(), opens);
}

void TestTaskEditing::failedSaveKeepsTheDialogWithItsEntries_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("retry"); // once the file is free: OK again, or Отмена
    QTest::newRow("new task, then saved") << "new" << true;
    QTest::newRow("new task, then cancelled") << "new" << false;
    QTest::newRow("edited task, then saved") << "edit" << true;
    QTest::newRow("edited task, then cancelled") << "edit" << false;
}

void TestTaskEditing::failedSaveKeepsTheDialogWithItsEntries()
{
    QFETCH(QString, action);
    QFETCH(bool, retry);
    // The IDs matter below: this task has id, the one added behind the list's back id + 1, and a
    // newly saved one id + 2.
    const qint64 id = m_db->addTask("2006-02-10 08:00:00", "первая");
    frmProblems w;
    w.show();
    m_db->addTask("2006-02-10 07:00:00", "в обход"); // shows once the list is refreshed
    // Another program holds the write lock on the file.
    QSqlQuery other(m_db->fixture());
    // IMMEDIATE takes the write lock right away. A plain BEGIN would take none until the first
    // write, and the save would go through.
    QVERIFY(other.exec("BEGIN IMMEDIATE"));
    // A limited wait for the lock lets the save give up and report while the lock is still held.
    SetBusyTimeoutForTesting(200);
    // Runs on every way out, including the return of a failed check. After a normal run the lock
    // is already gone, and the second ROLLBACK fails without effect, its result being ignored.
    const auto freeFile = qScopeGuard([&other] {
        other.exec("ROLLBACK");
        SetBusyTimeoutForTesting(0);
    });

    bool openAfterReport = false;
    QString keptMoment, keptText, reportText;
    // Capturing by reference works because the lambda runs inside NewTask() or EditTask(), while
    // these locals are still alive.
    const ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmProblem*>(modal);
        QVERIFY(d);
        d->mskDataAct->setMaskedText("11.02.2006 06:30:00");
        d->txtProblem->setPlainText("не пропадёт");
        {
            // Armed from inside the dialog's own answer, as the report opens on top of the dialog.
            // The inner block ends this answer before the second click.
            ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
            d->cmdOK->click(); // returns once the report is answered
            QVERIFY(report.wasShown());
            reportText = report.text();
        }
        // Being visible is not enough: the dialog must again be the active modal window, or the
        // user could not go on working in it.
        openAfterReport = d->isVisible() && QApplication::activeModalWidget() == d;
        keptMoment = d->mskDataAct->maskedText();
        keptText = d->txtProblem->toPlainText();
        // The lock must go before the second click, or the retry would fail like the first
        // attempt.
        other.exec("ROLLBACK");
        (retry ? d->cmdOK : d->cmdCancel)->click();
    });
    if (action == "new") {
        w.NewTask();
    } else {
        w.EditTask();
    }
    QVERIFY(dialog.wasShown());
    QVERIFY2(reportText.contains("занят"), qPrintable(reportText)); // the file is busy
    QVERIFY(openAfterReport);
    QCOMPARE(keptMoment, QString("11.02.2006 06:30:00"));
    QCOMPARE(keptText, QString("не пропадёт"));
    // Leaves out the task added behind the list's back: with id 1 the query returns rows 1 and 3
    // but not 2.
    const QStringList stored =
        m_db->rows("SELECT ID, DATA_ACT, PROBLEM FROM TBL_PROBLEMS WHERE ID = ? OR ID > ? + 1", {id, id});
    const QString first = QString("%1|2006-02-10 08:00:00|первая").arg(id);
    const QString typed = "|2006-02-11 06:30:00|не пропадёт";
    if (!retry) {
        QCOMPARE(stored, QStringList{first});
    } else if (action == "new") {
        // ID id + 2 also shows that the failed attempt left no row behind: one task typed, one row
        // stored.
        QCOMPARE(stored, (QStringList{first, QString::number(id + 2) + typed}));
    } else {
        // An edit keeps its ID and replaces the values in place.
        QCOMPARE(stored, QStringList{QString::number(id) + typed});
    }
    // The action failed once, so the list is refreshed either way (the typed
    // moment is tomorrow's: not a current task).
    QStringList listed;
    for (int i = 1; i <= w.ListView()->count(); ++i) {
        listed << w.ListView()->item(i).cells.at(0).text;
    }
    // Only a saved edit moves "первая" to tomorrow and out of the list. Otherwise both remain, the
    // 08:00 task ahead of the 07:00 one.
    QCOMPARE(listed, retry && action == "edit" ? QStringList{"в обход"} : (QStringList{"первая", "в обход"}));
}

void TestTaskEditing::changeOfAVanishedTaskIsReportedAndRefreshes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("changesLost"); // the report says the changes were not saved
    QTest::newRow("edit, gone before it opens") << "edit before" << false;
    QTest::newRow("edit, gone while it is open") << "edit while" << true;
    // OK on an untouched dialog still reports the missing task, but without the sentence on lost
    // changes, since nothing was entered.
    QTest::newRow("edit, gone while it is open, OK unchanged") << "edit while unchanged" << false;
    QTest::newRow("switch") << "switch" << true;
}

void TestTaskEditing::changeOfAVanishedTaskIsReportedAndRefreshes()
{
    QFETCH(QString, action);
    QFETCH(bool, changesLost);
    const QString gone12 = QStringLiteral("12\nЗадача не найдена в базе данных: её удалила другая программа.") +
                           (changesLost ? QStringLiteral(" Изменения не сохранены.") : QString());
    m_db->addTask("2006-02-10 07:00:00", "остаётся");
    const qint64 gone = m_db->addTask("2006-02-10 08:00:00", "удалят");
    frmProblems w;
    w.show();
    QCOMPARE(w.ListView()->selectedItem().id, gone);                                            // the latest, first
    const auto removeIt = [&] { m_db->exec("DELETE FROM TBL_PROBLEMS WHERE ID = ?", {gone}); }; // another program
    QStringList before;
    // In the "edit while" cases the task must still exist when the dialog opens, so there the
    // deletion waits until the dialog is up.
    if (!action.startsWith("edit while")) {
        removeIt();
        before = m_db->rows("SELECT * FROM TBL_PROBLEMS");
    }

    if (action == "edit before") {
        // The dialog reads the task as stored: nothing is there to edit.
        ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
        w.EditTask();
        QVERIFY(report.wasShown());
        QCOMPARE(report.text(), gone12);
        // The report comes in place of the dialog; no dialog may be left among the window's
        // children.
        QVERIFY(!w.findChild<frmProblem*>());
    } else if (action.startsWith("edit while")) {
        bool dialogClosed = false;
        ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
            auto* d = qobject_cast<frmProblem*>(modal);
            QVERIFY(d);
            // An exact match, so the "unchanged" variant skips the typing and reaches OK with the
            // text as loaded.
            if (action == "edit while") {
                d->txtProblem->setPlainText("правка");
            }
            removeIt();
            // Taken after the deletion and before OK, so the comparison at the end shows that
            // saving neither brought the task back nor touched the other one.
            before = m_db->rows("SELECT * FROM TBL_PROBLEMS");
            ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
            d->cmdOK->click();
            QVERIFY(report.wasShown());
            QCOMPARE(report.text(), gone12);
            // Noted here, while the dialog surely exists; after EditTask() returns the pointer
            // must not be used. Unlike with a busy file, the dialog closes after the report.
            dialogClosed = !d->isVisible();
        });
        w.EditTask();
        QVERIFY(dialog.wasShown());
        QVERIFY(dialogClosed); // nothing left to save the entries to
    } else {
        // Question and report both come within the one SwitchTask() call, so both answers have to
        // be armed beforehand.
        ModalAnswer question = answerNextMessageBox(QMessageBox::Yes);
        ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
        w.SwitchTask();
        QVERIFY(question.wasShown());
        QVERIFY(report.wasShown());
        QCOMPARE(report.text(), gone12);
    }
    QCOMPARE(m_db->rows("SELECT * FROM TBL_PROBLEMS"), before);
    QCOMPARE(w.ListView()->count(), 1); // refreshed: the vanished task is gone from the list
    QCOMPARE(w.ListView()->item(1).cells.at(0).text, QString("остаётся"));
}

void TestTaskEditing::rowWithoutATaskIsReportedNotWritten()
{
    m_db->addTask("2006-02-10 08:00:00", "первая");
    frmProblems w;
    w.show();
    // A failed refresh leaves the row under a temporary key.
    m_db->exec("ALTER TABLE TBL_PROBLEMS RENAME TO TBL_GONE");
    const ModalAnswer answer1 = answerNextModal(Qt::Key_Enter);
    w.RefreshForm();
    QCOMPARE(w.ListView()->item(1).key, QString("TEMPID1"));
    // The table is put back before the switch, so a missing table cannot be what stops the write.
    m_db->exec("ALTER TABLE TBL_GONE RENAME TO TBL_PROBLEMS");
    m_db->exec("CREATE TABLE SEEN (X)");
    // The trigger adds a row to SEEN for each task updated, even if its values stay the same,
    // which comparing the table before and after would miss.
    m_db->exec("CREATE TRIGGER seen AFTER UPDATE ON TBL_PROBLEMS BEGIN INSERT INTO SEEN VALUES (1); END");

    const ModalAnswer answer2 = answerNextMessageBox(QMessageBox::Yes);
    ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
    w.SwitchTask();
    QVERIFY(report.wasShown());
    // The report names the temporary key, which shows that the row was refused for having no task
    // ID.
    QVERIFY2(report.text().contains("TEMPID1"), qPrintable(report.text()));
    QCOMPARE(m_db->value("SELECT count(*) FROM SEEN").toInt(), 0);
    QVERIFY(w.ListView()->item(1).key.startsWith("ID")); // the refresh after it mended the list
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestTaskEditing)
#include "TestTaskEditing.moc"
