// The dates to remember: the shared window, its list, keys and pop-up menu,
// and the dialog for one date.
#include "Clock.h"
#include "Database.h"
#include "MaskEdit.h"
#include "MenuChoice.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "ReminderScan.h"
#include "RowListView.h"
#include "TempDatabase.h"
#include "frmDates.h"
#include "frmProblems.h"
#include "frmRedaktDates.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

// Fills the date dialog once it shows and presses Enter (its default button).
ModalAnswer fillDateDialog(const QString& date, const QString& name, QString* shownDate = nullptr,
                           QString* shownName = nullptr)
{
    // The lambda copies its captures, so the two pointers are still valid after this function has
    // returned. The strings they point to belong to the caller and must outlive the dialog.
    return answerNextModal([=](QWidget* modal) {
        // The cast gives null for another modal window, such as an error box that came first.
        // QVERIFY then leaves only this lambda, so the calling test runs on and needs checks of
        // its own.
        auto* dialog = qobject_cast<frmRedaktDates*>(modal);
        QVERIFY(dialog);
        // What the dialog offers has to be read before the fields are overwritten below: the
        // stored values when a date is edited, the empty mask when one is added.
        if (shownDate) {
            *shownDate = dialog->mskDATES->maskedText();
        }
        if (shownName) {
            *shownName = dialog->txtFullname->text();
        }
        dialog->mskDATES->setMaskedText(date);
        dialog->txtFullname->setText(name);
        // The key goes to the name field and not to cmdOK, so the dialog itself has to pass Return
        // on to its default button. It comes last because it may close the dialog.
        QTest::keyClick(dialog->txtFullname, Qt::Key_Return);
    });
}

// Turns each row into one line of row key, text and tag, then key, text and tag of its first cell.
// A date without a name gives "DATES1|5 январь|1|FULLNAME1||2000-01-05", with two bars where the
// name would be.
QStringList shown(const RowListView& list)
{
    QStringList rows;
    // List positions run from 1 to count(), while the cells of a row are counted from 0.
    for (int i = 1; i <= list.count(); ++i) {
        const ListRow& r = list.item(i);
        const ListCell& c = r.cells.at(0);
        // The fixed pattern keeps the text independent of the locale. A tag that holds no date
        // becomes an empty string, so the comparison fails visibly.
        rows << QStringList{r.key, r.text, r.tag.toString(), c.key, c.text, c.tag.toDate().toString("yyyy-MM-dd")}.join(
            '|');
    }
    return rows;
}

} // namespace

// QTest runs init() before and cleanup() after every test function and every data row, so each
// starts with a pinned clock and an empty database. Tests of the list alone connect m_db and build
// a frmDates on the stack. Those that need the shared window or the status panel go through
// frmProblems. Answers to modal windows are set up before the action that opens them, because that
// action returns only after the window has closed.
class TestDates : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsByMonthAndDayWithKeysAndTags();
    void oneSharedWindowShownAgainWithoutReloading();
    void deleteAsksThenRewritesInPlaceWithTheStatusText();
    void onlyCtrlDeleteDeletes_data();
    void onlyCtrlDeleteDeletes();
    void enterAndInsertActWhateverTheModifiers_data();
    void enterAndInsertActWhateverTheModifiers();
    void dialogChecks_data();
    void dialogChecks();
    void addAndEditStoreInTheYear2000();
    void namesLongerThanALineEditHoldsStayWhole_data();
    void namesLongerThanALineEditHoldsStayWhole();
    void popupMenuOnAnEmptyList();
    void newDateShowsInTheReminderScan();
    void closingTheTaskWindowClosesTheDatesWindow();
    void failedRefillKeepsWhatTheWalkReached();
    void dialogOrderDefaultAndEscape();
    void failedSaveKeepsTheDialogWithItsEntries_data();
    void failedSaveKeepsTheDialogWithItsEntries();
    void changeOfAVanishedDateIsReportedAndRefreshes_data();
    void changeOfAVanishedDateIsReportedAndRefreshes();

private:
    // Replaced in init() and dropped in cleanup() once the windows are gone, so the counts in each
    // test start from zero.
    std::unique_ptr<TempDatabase> m_db;
};

void TestDates::init()
{
    // The dialog has to accept 29.02 in spite of this year, and the reminder test needs 25
    // December to lie three days ahead.
    Clock::pin(QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0))); // 2026 has no 29 February
    // These filters are globals that outlive a window, so they are set anew before each test.
    iShowTime = 1;
    iShowNew = 1;
    m_db = std::make_unique<TempDatabase>();
}

void TestDates::cleanup()
{
    Clock::unpin();
    // The dates window first: its menu goes with it.
    QList<QPointer<QWidget>> windows;
    // Deleting one window may delete others in this list. A QPointer turns null then and the loop
    // below skips it, where a plain pointer would dangle.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows << w;
    }
    for (const QPointer<QWidget>& w : windows) {
        // Windows the tests made on the stack were destroyed when the test function returned, so
        // those found here were made with new.
        if (w && qobject_cast<frmDates*>(w.data())) {
            delete w.data();
        }
    }
    // A window that cannot be closed fails the test here. The database goes last, after the
    // windows that read from it.
    QCOMPARE(closeAllTopLevels(), 0);
    m_db.reset();
}

void TestDates::listsByMonthAndDayWithKeysAndTags()
{
    // Added as March, January, February, so the expected order cannot come from the IDs. The IDs
    // are kept because each row carries its own as the tag.
    const qint64 march = m_db->addDate("2000-03-08", "Женский день");
    // No name at all: the row's cell is expected as empty text, and the label below still ends in
    // its separator.
    const qint64 jan = m_db->addDate("2000-01-05", QVariant());
    const qint64 feb = m_db->addDate("2000-02-29", "Високосный");
    m_db->connect();
    frmDates dates;
    dates.show();
    QCOMPARE(dates.windowTitle(), QString("Даты о которых нужно помнить"));
    QCOMPARE(shown(*dates.ListView()), (QStringList{
                                           QString("DATES1|5 январь|%1|FULLNAME1||2000-01-05").arg(jan),
                                           QString("DATES2|29 февраль|%1|FULLNAME2|Високосный|2000-02-29").arg(feb),
                                           QString("DATES3|8 март|%1|FULLNAME3|Женский день|2000-03-08").arg(march),
                                       }));
    QCOMPARE(dates.ListView()->item(1).icon, 1);
    // Nothing has been selected by the test yet, so the label shows that filling the list also
    // chooses the first row.
    QCOMPARE(dates.lblFullname()->text(), QString("5 январь - "));
    dates.ListView()->selectPosition(2);
    // Down moves the selection from position 2 to 3. The label has to follow the keyboard as well
    // as selectPosition().
    QTest::keyClick(dates.ListView(), Qt::Key_Down);
    QCOMPARE(dates.lblFullname()->text(), QString("8 март - Женский день"));
}

void TestDates::oneSharedWindowShownAgainWithoutReloading()
{
    m_db->addDate("2000-05-01", "Первомай");
    frmProblems w;
    w.show();
    // The label is found by its object name, and a click on it opens the window just as
    // ShowDates() does below.
    QTest::mouseClick(w.findChild<QLabel*>("lblDates"), Qt::LeftButton);
    frmDates* dates = w.datesWindow();
    QVERIFY(dates);
    QVERIFY(dates->isVisible());
    QVERIFY(!dates->isModal());
    QCOMPARE(dates->ListView()->count(), 1);

    // Written behind the window's back. A count that is still 1 afterwards shows that ShowDates()
    // brought the old window up and read nothing.
    m_db->addDate("2000-06-12", "День России");
    w.ShowDates();
    QCOMPARE(w.datesWindow(), dates);
    QCOMPARE(dates->ListView()->count(), 1); // shown again, not reloaded

    dates->close();
    // The window need not be gone when close() returns. The wait runs the event loop until
    // datesWindow() is null, and only then must ShowDates() build another one.
    QTRY_VERIFY(!w.datesWindow());
    w.ShowDates();
    QCOMPARE(w.datesWindow()->ListView()->count(), 2); // a new window loads afresh
}

void TestDates::deleteAsksThenRewritesInPlaceWithTheStatusText()
{
    m_db->addDate("2000-01-01", "Новый год");
    const qint64 second = m_db->addDate("2000-02-23", "23 февраля");
    m_db->addDate("2000-03-08", "8 марта");
    // The status text goes to the task window's panel, so this test needs the whole task window
    // and not just a frmDates.
    frmProblems w;
    w.show();
    w.ShowDates();
    frmDates* dates = w.datesWindow();
    dates->ListView()->selectPosition(2);
    QCOMPARE(w.statusPanelText(1), QString()); // nothing written while nothing is removed

    // Has to be set up before the key: the question is modal, and keyClick() returns only when it
    // has been answered.
    ModalAnswer no = answerNextMessageBox(QMessageBox::No);
    QTest::keyClick(dates->ListView(), Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(no.wasShown());
    QCOMPARE(no.title(), QString("Удаление!!!"));
    QCOMPARE(no.text(), QString("Вы действительно хотите удалить событие?"));
    QCOMPARE(no.icon(), QMessageBox::Question);
    // After No all three rows are still stored, so the key alone deletes nothing.
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_DATES").toInt(), 3);

    ModalAnswer yes = answerNextMessageBox(QMessageBox::Yes);
    QTest::keyClick(dates->ListView(), Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(yes.wasShown());
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_DATES WHERE ID = ?", {second}).toInt(), 0);
    QCOMPARE(dates->ListView()->count(), 2);
    // The middle row of three was deleted, so "8 марта" moves up from position 3 to 2 and takes
    // the key that belongs to that position, DATES2.
    QCOMPARE(dates->ListView()->item(2).key, QString("DATES2"));
    QCOMPARE(dates->ListView()->item(2).cells.at(0).text, QString("8 марта"));
    // The count in the text is that of the rows left over at the end: 3 were held, 2 were written
    // again, 1 was surplus.
    QCOMPARE(w.statusPanelText(1), QString("Удаляю лишние элементы: 1"));

    // The last event gone: the list is empty and the label keeps its text.
    const ModalAnswer answer1 = answerNextMessageBox(QMessageBox::Yes);
    // Each deletion asks its own question, so each call of Delete() needs an answer of its own.
    dates->Delete();
    QCOMPARE(dates->ListView()->count(), 1);
    const QString label = dates->lblFullname()->text();
    // The expected label is built from the row that is left, whichever of the two it is: its text,
    // " - " and its first cell.
    QCOMPARE(label, dates->ListView()->item(1).text + " - " + dates->ListView()->item(1).cells.at(0).text);
    const ModalAnswer answer2 = answerNextMessageBox(QMessageBox::Yes);
    dates->Delete();
    QCOMPARE(dates->ListView()->count(), 0);
    QCOMPARE(dates->lblFullname()->text(), label);
    // From one row to none there is again one surplus row, so the text is the same as after the
    // first deletion.
    QCOMPARE(w.statusPanelText(1), QString("Удаляю лишние элементы: 1"));
    w.RefreshForm(); // the task list's next refresh writes the panel again
    QCOMPARE(w.statusPanelText(1), QString());
}

void TestDates::onlyCtrlDeleteDeletes_data()
{
    // The modifiers travel as int, a type QVariant and QTest know, and are turned back into
    // Qt::KeyboardModifiers at the key click.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("asks");
    QTest::newRow("Delete") << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+Delete") << int(Qt::ShiftModifier) << false;
    // Ctrl together with another modifier must not delete, so the modifiers have to match exactly;
    // testing for the Ctrl bit alone would let this row and the next one through.
    QTest::newRow("Ctrl+Shift+Delete") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Alt+Delete") << int(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("Ctrl+Delete") << int(Qt::ControlModifier) << true;
}

void TestDates::onlyCtrlDeleteDeletes()
{
    QFETCH(int, modifiers);
    QFETCH(bool, asks);
    m_db->addDate("2000-01-01", "Новый год");
    m_db->connect();
    frmDates dates;
    dates.show();
    // Set up in every row, also where no question may come. One that came by mistake would be
    // answered Yes and lose the row, so the count at the end would show it too.
    ModalAnswer question = answerNextMessageBox(QMessageBox::Yes);
    QTest::keyClick(dates.ListView(), Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
    // Ends the waiting for a box before the result is read, since in most rows none appears.
    question.stop();
    QCOMPARE(question.wasShown(), asks);
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_DATES").toInt(), asks ? 0 : 1);
}

void TestDates::enterAndInsertActWhateverTheModifiers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The dialog's title tells which action ran: the row's own text for a change, "Новое событие"
    // for a new date.
    QTest::addColumn<QString>("title");
    const int all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << "1 январь";
    QTest::newRow("Shift+Ctrl+Alt+Enter") << int(Qt::Key_Return) << all << "1 январь";
    // Qt gives the keypad's Enter a key code of its own, Key_Enter instead of Key_Return, and sets
    // KeypadModifier with it.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "1 январь";
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << "Новое событие";
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "Новое событие";
}

void TestDates::enterAndInsertActWhateverTheModifiers()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, title);
    m_db->addDate("2000-01-01", "Новый год");
    m_db->connect();
    frmDates dates;
    dates.show();
    // Escape leaves the dialog without saving, so the count stays 1 for both actions and only the
    // title tells them apart.
    ModalAnswer dialog = answerNextModal(Qt::Key_Escape);
    QTest::keyClick(dates.ListView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(dialog.wasShown());
    QCOMPARE(dialog.title(), title);
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_DATES").toInt(), 1);
}

void TestDates::dialogChecks_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<QString>("focus");
    const QString badDate = "Укажите дату в формате ДД:ММ";
    // Underscores stand for positions not filled in yet; the mask hands them back as part of its
    // text.
    QTest::newRow("empty field") << "__.__"
                                 << "x" << badDate << "mskDATES";
    QTest::newRow("half filled") << "1_.05"
                                 << "x" << badDate << "mskDATES";
    QTest::newRow("31 April") << "31.04"
                              << "x" << badDate << "mskDATES";
    QTest::newRow("month 13") << "05.13"
                              << "x" << badDate << "mskDATES";
    QTest::newRow("day 0") << "00.05"
                           << "x" << badDate << "mskDATES";
    // Refused although 29 February is accepted: the year 2000, under which dates are stored, is a
    // leap year but has no 30 February either.
    QTest::newRow("30 February") << "30.02"
                                 << "x" << badDate << "mskDATES";
    // Accepted while the clock stands in 2026, so the check cannot go by the current year.
    QTest::newRow("29 February outside a leap year") << "29.02"
                                                     << "Високосный"
                                                     << ""
                                                     << "";
    QTest::newRow("empty event") << "05.03"
                                 << ""
                                 << "Укажите событие"
                                 << "txtFullname";
    // Only an empty text counts as missing. The name is not trimmed before the check.
    QTest::newRow("a space is an event") << "05.03"
                                         << " "
                                         << ""
                                         << "";
}

void TestDates::dialogChecks()
{
    QFETCH(QString, date);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    frmRedaktDates dialog;
    // Shown with show(), so there is no modal loop around it, and after the click the test can
    // read OK, the visibility and the fields of the same object.
    dialog.show();
    dialog.mskDATES->setMaskedText(date);
    dialog.txtFullname->setText(name);
    // Waits for a message box in every row. In the accepted ones it must stay unused.
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    dialog.cmdOK->click();
    box.stop();
    if (message.isEmpty()) {
        QVERIFY(!box.wasShown());
        QVERIFY(dialog.OK);
        QVERIFY(!dialog.isVisible());
        return;
    }
    QVERIFY(box.wasShown());
    QCOMPARE(box.text(), message);
    QCOMPARE(box.title(), QString("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Information);
    // A refusal changes nothing: the dialog remains open with OK unset and both entries as typed.
    QVERIFY(!dialog.OK);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.mskDATES->maskedText(), date);
    QCOMPARE(dialog.txtFullname->text(), name);
    // The dialog's own focusWidget() is asked, not the application's, because it gives an answer
    // even while the window is not active. The focus has to be on the field the message is about.
    QCOMPARE(dialog.focusWidget()->objectName(), focus);
}

void TestDates::addAndEditStoreInTheYear2000()
{
    m_db->connect();
    frmDates dates;
    dates.show();

    QString offeredDate, offeredName;
    ModalAnswer add = fillDateDialog("29.02", "Високосный «день»", &offeredDate, &offeredName);
    QTest::keyClick(dates.ListView(), Qt::Key_Insert);
    QVERIFY(add.wasShown());
    QCOMPARE(add.title(), QString("Новое событие"));
    // Both fields start blank for a new date. The values were read by fillDateDialog() before it
    // typed its own.
    QCOMPARE(offeredDate, QString("__.__"));
    QCOMPARE(offeredName, QString());
    // Only day and month are typed. "29.02" is stored as 2000-02-29, a day that exists because
    // 2000 is a leap year.
    QCOMPARE(m_db->rows("SELECT DATES, FULLNAME FROM TBL_DATES"), QStringList{"2000-02-29|Високосный «день»"});
    QCOMPARE(dates.ListView()->item(1).text, QString("29 февраль"));

    ModalAnswer edit = fillDateDialog("01.03", "Весна", &offeredDate, &offeredName);
    QTest::keyClick(dates.ListView(), Qt::Key_Return);
    QVERIFY(edit.wasShown());
    // The title is the row's text from before the change, although the dialog goes on to set
    // 01.03.
    QCOMPARE(edit.title(), QString("29 февраль"));
    QCOMPARE(offeredDate, QString("29.02"));
    QCOMPARE(offeredName, QString("Високосный «день»"));
    QCOMPARE(m_db->rows("SELECT DATES, FULLNAME FROM TBL_DATES"), QStringList{"2000-03-01|Весна"});
    QCOMPARE(dates.ListView()->item(1).text, QString("1 март"));

    // Cancelled by Esc: nothing changes.
    ModalAnswer cancel = answerNextModal(Qt::Key_Escape);
    // Item views receive mouse events on their viewport, so the click goes there, to the middle of
    // the first row. Model index 0 is list position 1.
    QTest::mouseDClick(dates.ListView()->viewport(), Qt::LeftButton, {},
                       dates.ListView()->visualRect(dates.ListView()->rows()->index(0, 0)).center());
    QVERIFY(cancel.wasShown());
    QCOMPARE(m_db->rows("SELECT DATES, FULLNAME FROM TBL_DATES"), QStringList{"2000-03-01|Весна"});
}

void TestDates::namesLongerThanALineEditHoldsStayWhole_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("edited, only OK pressed") << true;
    QTest::newRow("added") << false;
}

void TestDates::namesLongerThanALineEditHoldsStayWhole()
{
    // A plain line edit holds 32,767 characters and cuts the rest.
    QFETCH(bool, edit);
    // 8 characters repeated 5000 times make 40,000, which is 7,233 more than the line edit's
    // limit.
    const QString name = QString("Событие ").repeated(5000);
    QCOMPARE(name.size(), 40000);
    if (edit) {
        m_db->addDate("2000-03-05", name);
    }
    m_db->connect();
    frmDates dates;
    dates.show();
    QString offered;
    // Capturing by reference works here because the dialog opens and closes within Redakt() or
    // AddNew() below, while these locals still exist.
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmRedaktDates*>(modal);
        offered = d->txtFullname->text();
        // When a date is edited nothing is typed at all. A name cut while the dialog was loading
        // would therefore be stored short by OK alone.
        if (!edit) {
            d->mskDATES->setMaskedText("05.03");
            d->txtFullname->setText(name);
        }
        d->cmdOK->click();
    });
    if (edit) {
        dates.Redakt();
    } else {
        dates.AddNew();
    }
    QVERIFY(dialog.wasShown());
    if (edit) {
        QCOMPARE(offered.size(), name.size());
    }
    QCOMPARE(m_db->value("SELECT FULLNAME FROM TBL_DATES").toString(), name);
    QCOMPARE(m_db->value("SELECT DATES FROM TBL_DATES").toString(), QString("2000-03-05"));
}

void TestDates::popupMenuOnAnEmptyList()
{
    m_db->connect();
    frmDates dates;
    dates.show();
    const QPoint inside = dates.ListView()->viewport()->rect().center();
    // Both entries act on a chosen row. With an empty list there is none, so choosing them must
    // open neither the dialog nor a question.
    for (const QString& entry : {QString("Изменить"), QString("Удалить")}) {
        // Both helpers are set up before the click that opens the menu. The entries are filled in
        // when it shows, with "-" for a separator.
        auto entries = chooseInNextMenu(entry);
        ModalAnswer nothing = answerNextModal(Qt::Key_Escape);
        QTest::mouseClick(dates.ListView()->viewport(), Qt::RightButton, {}, inside);
        nothing.stop();
        QCOMPARE(*entries, (QStringList{"Изменить", "-", "Добавить", "-", "Удалить", "-", "Импорт из iCalendar...",
                                        "Экспорт в iCalendar..."}));
        QVERIFY(!nothing.wasShown());
    }
    auto entries = chooseInNextMenu("Добавить");
    ModalAnswer add = fillDateDialog("07.01", "Рождество");
    QTest::mouseClick(dates.ListView()->viewport(), Qt::RightButton, {}, inside);
    // The wait keeps events running, so the check also holds if the dialog opens only after the
    // click has returned.
    QTRY_VERIFY(add.wasShown());
    QCOMPARE(m_db->rows("SELECT DATES, FULLNAME FROM TBL_DATES"), QStringList{"2000-01-07|Рождество"});
    QCOMPARE(dates.ListView()->count(), 1);
    QCOMPARE(dates.mnuMenu()->title(), QString("меню"));
}

void TestDates::newDateShowsInTheReminderScan()
{
    m_db->connect();
    frmDates dates;
    dates.show();
    const ModalAnswer dialog1 = fillDateDialog("25.12", "Католическое Рождество");
    dates.AddNew();
    // The date is stored as 2000-12-25 and the clock stands at 22 December 2026. The scan still
    // has to find it, so it goes by day and month and not by the stored year.
    const ReminderScanResult scan = ScanReminders(Clock::today());
    QVERIFY(!scan.failure);
    QCOMPARE(scan.lines, QStringList{"25 декабрь - Католическое Рождество"});
}

void TestDates::closingTheTaskWindowClosesTheDatesWindow()
{
    auto* w = new frmProblems;
    w->show();
    w->ShowDates();
    // A QPointer turns null only when the object is deleted, so the last check sees the window
    // destroyed and not merely hidden.
    QPointer<frmDates> dates = w->datesWindow();
    QVERIFY(dates && dates->isVisible());
    w->close();
    QTRY_VERIFY(!dates);
}

void TestDates::failedRefillKeepsWhatTheWalkReached()
{
    m_db->addDate("2000-01-02", "один");
    m_db->addDate("2000-02-01", "два");
    m_db->addDate("2000-03-01", "три");
    m_db->connect();
    frmDates dates;
    dates.show();
    QCOMPARE(dates.ListView()->count(), 3);

    // A new first row, then one whose date no reader can use (written past
    // the table's check, as a foreign program might).
    m_db->addDate("2000-01-01", "ноль");
    // Lets just the next UPDATE past the table's check. The check is on again right afterwards,
    // before the dialog stores its own date.
    m_db->exec("PRAGMA ignore_check_constraints = ON");
    // As text, '2000-01-15x' sorts after 2000-01-02 and before 2000-03-01, so the unreadable row
    // is the third one the refill meets.
    m_db->exec("UPDATE TBL_DATES SET DATES = '2000-01-15x' WHERE FULLNAME = 'два'");
    m_db->exec("PRAGMA ignore_check_constraints = OFF");
    // Declared outside the lambda because the report appears only after the dialog has closed,
    // when the lambda's own variables are gone. It stays empty if the lambda never ran, which the
    // check below allows for.
    std::optional<ModalAnswer> report;
    ModalAnswer add = answerNextModal([&report](QWidget* modal) {
        auto* dialog = qobject_cast<frmRedaktDates*>(modal);
        dialog->mskDATES->setMaskedText("01.04");
        dialog->txtFullname->setText("четыре");
        report = answerNextModal(Qt::Key_Enter); // the report that follows the dialog
        dialog->cmdOK->click();
    });
    // "четыре" is stored, and then the list is filled again: "ноль" goes into row 1, "один" into
    // row 2, and the third record fails. Row 3 keeps "три", and the new date is not reached.
    dates.AddNew();
    QVERIFY(add.wasShown());
    QVERIFY(report && report->wasShown());
    QCOMPARE(report->title(), QString("Ошибка"));
    QVERIFY2(report->text().contains("2000-01-15x"), qPrintable(report->text()));
    QStringList names;
    for (int i = 1; i <= dates.ListView()->count(); ++i) {
        names << dates.ListView()->item(i).cells.at(0).text;
    }
    // Rows 1 and 2 rewritten by the walk, row 3 as it was.
    QCOMPARE(names, (QStringList{"ноль", "один", "три"}));
}

void TestDates::dialogOrderDefaultAndEscape()
{
    frmRedaktDates dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // QApplication::focusWidget() is null while no window of the program is active, and the loop
    // below uses its result unchecked.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QString());
    QCOMPARE(dialog.mskDATES->maskedText(), QString("__.__"));
    QVERIFY(dialog.cmdOK->isDefault());
    QCOMPARE(dialog.cmdOK->text(), QString("OK"));
    QStringList order;
    // The name is noted before each Tab, so the list begins with the field that has the focus when
    // the dialog opens.
    for (int i = 0; i < 4; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"mskDATES", "txtFullname", "cmdOK", "cmdCancel"}));
    dialog.mskDATES->setMaskedText("05.03");
    dialog.txtFullname->setText("событие");
    // Both fields hold valid entries and the key goes to one of them, so closing with OK unset
    // shows that Escape discards them.
    QTest::keyClick(dialog.txtFullname, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.OK);
}

void TestDates::failedSaveKeepsTheDialogWithItsEntries_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("retry"); // once the file is free: OK again, or Отмена
    QTest::newRow("new date, then saved") << false << true;
    QTest::newRow("new date, then cancelled") << false << false;
    QTest::newRow("edited date, then saved") << true << true;
    QTest::newRow("edited date, then cancelled") << true << false;
}

void TestDates::failedSaveKeepsTheDialogWithItsEntries()
{
    QFETCH(bool, edit);
    QFETCH(bool, retry);
    m_db->connect();
    // The first row's ID is needed twice: an edit has to keep it, and an added date is expected to
    // get the next one.
    const qint64 id = m_db->addDate("2000-01-05", "первое");
    frmDates dates;
    dates.show();
    // Another program holds the write lock on the file.
    QSqlQuery other(m_db->fixture());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without anything being written. Others
    // can still read, so only the save runs into it.
    QVERIFY(other.exec("BEGIN IMMEDIATE"));
    // The lock is held for as long as the save tries, so this timeout is what ends the attempt and
    // brings the report.
    SetBusyTimeoutForTesting(200);
    // Runs on every way out, also after a failed check, so neither the lock nor the timeout
    // reaches the next row. If the dialog's lambda has already rolled back, the second ROLLBACK
    // finds no transaction and its result is ignored.
    const auto freeFile = qScopeGuard([&other] {
        other.exec("ROLLBACK");
        SetBusyTimeoutForTesting(0);
    });

    bool openAfterReport = false;
    QString keptDate, keptName, reportText;
    const ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmRedaktDates*>(modal);
        QVERIFY(d);
        d->mskDATES->setMaskedText("09.05");
        d->txtFullname->setText("не пропадёт");
        {
            // This report opens on top of the dialog, inside the click on OK, so its answer is set
            // up from within the dialog's own answer. The inner block ends it before the second
            // click.
            ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
            d->cmdOK->click(); // returns once the report is answered
            QVERIFY(report.wasShown());
            reportText = report.text();
        }
        // The dialog has to be usable again and not just visible: with the report gone it must be
        // the active modal window.
        openAfterReport = d->isVisible() && QApplication::activeModalWidget() == d;
        keptDate = d->mskDATES->maskedText();
        keptName = d->txtFullname->text();
        // The lock goes before the second click, so a repeated OK can succeed.
        other.exec("ROLLBACK");
        (retry ? d->cmdOK : d->cmdCancel)->click();
    });
    QTest::keyClick(dates.ListView(), edit ? Qt::Key_Return : Qt::Key_Insert);
    QVERIFY(dialog.wasShown());
    QVERIFY2(reportText.contains("занят"), qPrintable(reportText)); // the file is busy
    QVERIFY(openAfterReport);
    QCOMPARE(keptDate, QString("09.05"));
    QCOMPARE(keptName, QString("не пропадёт"));
    // Begins as the state nothing has changed. Only a repeated OK alters it: the same ID with
    // 2000-05-09 after an edit, or a second row after an addition. The refused attempt must leave
    // no row of its own.
    QStringList expected{QString("%1|2000-01-05|первое").arg(id)};
    if (retry) {
        expected = edit ? QStringList{QString("%1|2000-05-09|не пропадёт").arg(id)}
                        : QStringList{expected.at(0), QString("%1|2000-05-09|не пропадёт").arg(id + 1)};
    }
    QCOMPARE(m_db->rows("SELECT ID, DATES, FULLNAME FROM TBL_DATES ORDER BY ID"), expected);
    QCOMPARE(dates.ListView()->count(), int(expected.size()));
    // 9 May sorts after 5 January, so a date that was added stands at the end of the list, and an
    // edited one is the only row.
    QCOMPARE(dates.ListView()->item(int(expected.size())).cells.at(0).text,
             retry ? QString("не пропадёт") : QString("первое"));
}

void TestDates::changeOfAVanishedDateIsReportedAndRefreshes_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("edit") << true;
    QTest::newRow("delete") << false;
}

void TestDates::changeOfAVanishedDateIsReportedAndRefreshes()
{
    QFETCH(bool, edit);
    m_db->connect();
    const qint64 gone = m_db->addDate("2000-01-05", "удалят");
    m_db->addDate("2000-03-08", "остаётся");
    frmDates dates;
    dates.show();
    // 5 January is the first row and is chosen from the start. The test depends on it, since both
    // actions work on the chosen row.
    QCOMPARE(dates.ListView()->selectedItem().id, gone);
    m_db->exec("DELETE FROM TBL_DATES WHERE ID = ?", {gone}); // another program
    // Taken after the foreign deletion, so the comparison at the end shows that the failed change
    // neither brought the date back nor touched the other one.
    const QStringList before = m_db->rows("SELECT * FROM TBL_DATES");
    const QString vanished =
        "12\nСобытие не найдено в базе данных: его удалила другая программа. Изменения не сохранены.";

    QString reportText;
    bool dialogClosed = false;
    if (edit) {
        const ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
            auto* d = qobject_cast<frmRedaktDates*>(modal);
            QVERIFY(d);
            d->txtFullname->setText("правка");
            ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
            d->cmdOK->click();
            QVERIFY(report.wasShown());
            reportText = report.text();
            // Unlike after a busy file, the dialog must not stay open here.
            dialogClosed = !d->isVisible(); // nothing left to save the entries to
        });
        QTest::keyClick(dates.ListView(), Qt::Key_Return);
        QVERIFY(dialog.wasShown());
        QVERIFY(dialogClosed);
    } else {
        // Both answers are set up before the key, because the question and then the report come
        // within the same key press.
        const ModalAnswer question = answerNextMessageBox(QMessageBox::Yes);
        ModalAnswer report = answerNextModal(Qt::Key_Enter, 8000);
        QTest::keyClick(dates.ListView(), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(question.wasShown());
        QVERIFY(report.wasShown());
        reportText = report.text();
    }
    QCOMPARE(reportText, vanished);
    QCOMPARE(m_db->rows("SELECT * FROM TBL_DATES"), before);
    QCOMPARE(dates.ListView()->count(), 1); // refreshed: the vanished date is gone from the list
    QCOMPARE(dates.ListView()->item(1).cells.at(0).text, QString("остаётся"));
}

// The macro writes a main() with a QApplication. The .moc file has to follow because a class with
// Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestDates)
#include "TestDates.moc"
