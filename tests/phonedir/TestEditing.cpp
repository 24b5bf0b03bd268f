// Adding, renaming, editing and deleting groups and contacts through the
// dialogs, as a user does it: the statements, what the tree, the list, the
// focus and the detail line show afterwards, and what a refusal or a failed
// statement leaves.
#include "Application.h"
#include "MainWindowFixture.h"
#include "MaskEdit.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "frmFolder.h"
#include "frmPrivate.h"

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

namespace {

// What a test types into the contact dialog; fillContact takes one and ends by pressing ОК. The
// menu and key actions in these tests block in the dialog's own loop, so each answer is armed with
// answerNextModal before the action starts, runs inside that loop, and leaves what it read in
// variables that the test checks once the action has returned.
struct Contact
{
    // The members are filled by position, so their order is part of how tests use the struct:
    // {"Бездомный", "0101", "123"} is name, birthday, phone. The empty initialisers let a test
    // stop after the name. The birthday is given as bare digits, day then month, because the field
    // supplies the dot itself.
    QString name, birthday = {}, phone = {}, adress = {}, work = {}, internet = {}, kommentary = {};
};

// Fills the contact dialog as typed and presses ОК.
void fillContact(QWidget* modal, const Contact& c)
{
    // The cast gives null for any other modal widget, such as a message box that came up instead
    // of the dialog.
    auto* d = qobject_cast<frmPrivate*>(modal);
    // On failure QVERIFY returns from this helper, not from the test that armed it.
    QVERIFY(d);
    d->txtFullname->setText(c.name);
    // The birthday goes in by key clicks, unlike the other fields, so that the mask handles each
    // digit. The cursor is put at 0 first, or the digits could land in the month part.
    d->mskBIRTHDAY->setFocus();
    d->mskBIRTHDAY->setCursorPosition(0);
    QTest::keyClicks(d->mskBIRTHDAY, c.birthday);
    d->txtPHONE->setPlainText(c.phone);
    d->txtADRESS->setPlainText(c.adress);
    d->txtWORK->setPlainText(c.work);
    d->txtINTERNET->setPlainText(c.internet);
    d->txtKOMMENTARY->setPlainText(c.kommentary);
    // The click comes last because it ends the dialog; a field set after it would not be saved.
    d->cmdOK->click();
}

// What the dialog showed when it opened, one field per entry.
struct Seen
{
    // The order matters: seeContact assigns the members from one braced list, and since all are
    // QString a swap would compile without a warning.
    QString caption, name, birthday, phone, adress, work, internet, kommentary;
};

// Copies the texts out while the dialog is open, since the tests check that it is gone once the
// action returns. The order of calls matters to users of this helper: it has to run before
// fillContact or any setText.
std::shared_ptr<Seen> seeContact(QWidget* modal)
{
    auto seen = std::make_shared<Seen>();
    // For another kind of dialog the fields stay null. editStartsFromTheStoredRow depends on this,
    // as it calls the helper for the group dialog too and ignores the result there.
    if (auto* d = qobject_cast<frmPrivate*>(modal)) {
        *seen = {d->windowTitle(),
                 d->txtFullname->text(),
                 d->mskBIRTHDAY->maskedText(),
                 d->txtPHONE->toPlainText(),
                 d->txtADRESS->toPlainText(),
                 d->txtWORK->toPlainText(),
                 d->txtINTERNET->toPlainText(),
                 d->txtKOMMENTARY->toPlainText()};
    }
    return seen;
}

// Answers the next modal widget with `act`, and the one that follows it
// (the error report) with `key`.
ModalAnswer answerThen(std::function<void(QWidget*)> act, ModalAnswer& next, Qt::Key key = Qt::Key_Enter)
{
    // `next` is captured by reference and written when the first modal appears, so the caller's
    // variable must outlive the whole action. `act` and `key` are captured by value.
    return answerNextModal([act, &next, key](QWidget* modal) {
        // The second answer is armed before act runs, because the click inside act is what leads
        // to the report; armed later, it could come after the report is already waiting for a key.
        next = answerNextModal(key);
        act(modal);
    });
}

// Gives a variable a value until answerThen or a later assignment replaces it. Tests count on it
// reading as not shown, so a report that did not come is seen as `!report.wasShown()`.
ModalAnswer notYet()
{
    return ModalAnswer(std::make_shared<ModalAnswer::State>());
}

// Presses the box's real button, so the waiting code receives the answer as it would from a user.
void pressButton(QWidget* modal, QMessageBox::StandardButton button)
{
    qobject_cast<QMessageBox*>(modal)->button(button)->click();
}

// Sorting by ID makes two snapshots comparable as plain lists. In the expected strings the columns
// are joined by "|" in this order, with the group's ID first and the birthday last, and NULL
// appears as "<null>".
const QString kContacts = "SELECT IDPARENT, FULLNAME, PHONE, ADRESS, WORKPHONE, INTERNET, KOMMENTARY, BIRTHDAY "
                          "FROM TBL_PRIVATE ORDER BY ID";

} // namespace

// Tests share no data: apart from the layout test, each creates its own TempDatabase before its
// window. The window is declared second and is therefore destroyed first, while the database file
// still exists. A slot ending in _data supplies the rows for the slot of the same name without the
// ending, which then runs once per row.
class TestEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void dialogsAreLaidOutAsDesigned();
    void addGroupStoresTheNameAsTyped_data();
    void addGroupStoresTheNameAsTyped();
    void refusingADialogChangesNothing_data();
    void refusingADialogChangesNothing();
    void addContactStoresEveryFieldAsTyped();
    void addContactGoesToTheSelectedGroup();
    void birthdayCheck_data();
    void birthdayCheck();
    void editContactStartsFromTheRow();
    void editStartsFromTheStoredRow_data();
    void editStartsFromTheStoredRow();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void addContactToAGroupDeletedMeanwhileStoresNothing();
    void unchangedLineBreaksAreKept();
    void longNamesSurviveAnEdit();
    void renameGroupChangesItsNodeInPlace();
    void highlightStaysOnTheChangedRow_data();
    void highlightStaysOnTheChangedRow();
    void deleteContactAsksFirst_data();
    void deleteContactAsksFirst();
    void deleteGroupTakesItsContacts();
    void failedGroupDeleteLosesNothing();
    void rowRemovedMeanwhileIsReported_data();
    void rowRemovedMeanwhileIsReported();
    void failedInsertKeepsTheEntries();
    void rowsWithIdsBeyond32BitsAreChanged_data();
    void rowsWithIdsBeyond32BitsAreChanged();
    void editAndDeleteOnAnEmptyListDoNothing();
    void keysAndMenuEntriesStartTheActions_data();
    void keysAndMenuEntriesStartTheActions();
};

// Runs once, before the first test, on the application object that QTEST_MAIN created.
void TestEditing::initTestCase()
{
    SetUpApplication(*qApp);
}

// Qt Test runs this after every test and every data row, failed ones included. The test's window
// and database are locals and are gone by now, so a count above 0 means a window outlived its
// test.
void TestEditing::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
}

// Builds both dialogs directly and never shows them, so neither a database nor a main window is
// needed.
void TestEditing::dialogsAreLaidOutAsDesigned()
{
    frmFolder folder;
    QCOMPARE(folder.size(), QSize(381, 72));
    QCOMPARE(folder.findChild<QLabel*>("Label1")->text(), QStringLiteral("Наименование:"));
    QCOMPARE(folder.cmdOK->text(), QStringLiteral("ОК")); // Cyrillic
    QCOMPARE(folder.cmdCancel->text(), QStringLiteral("Отмена"));
    // The default button is what makes Enter in the name field press ОК;
    // addGroupStoresTheNameAsTyped relies on it.
    QVERIFY(folder.cmdOK->isDefault());
    QCOMPARE(folder.txtFullname->nextInFocusChain(), folder.cmdOK);
    QCOMPARE(folder.cmdOK->nextInFocusChain(), folder.cmdCancel);
    // The hint combines the minimise and maximise bits, so having either button fails the check.
    QVERIFY(!(folder.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(!folder.windowIcon().isNull());

    frmPrivate contact;
    QCOMPARE(contact.size(), QSize(508, 452));
    // An underscore stands for a digit not yet entered; this text is an empty birthday throughout
    // the tests.
    QCOMPARE(contact.mskBIRTHDAY->maskedText(), QStringLiteral("__.__"));
    QStringList labels;
    // The object names do not follow the order of the captions: Label7 is the birthday and comes
    // second. The list below is compared by position, so both orders must change together.
    for (const char* name : {"Label1", "Label7", "Label2", "Label6", "Label3", "Label4", "Label5"}) {
        labels << contact.findChild<QLabel*>(name)->text();
    }
    QCOMPARE(labels,
             (QStringList{"Ф.И.О.:", "Д.Р.:", "Телефоны:", "Адрес:", "Работа/учеба:", "Интернет:", "Комментарий:"}));
    QCOMPARE(contact.cmdOK->text(), QStringLiteral("ОК"));
    // Unlike the group dialog, this one must not react to Enter by pressing ОК: Enter in a
    // multi-line box is a new line. An auto-default button in a QDialog can also take Enter, so
    // both properties are checked.
    QVERIFY(!contact.cmdOK->isDefault() && !contact.cmdOK->autoDefault());
    const QList<QWidget*> order{contact.txtFullname,   contact.mskBIRTHDAY, contact.txtPHONE,
                                contact.txtADRESS,     contact.txtWORK,     contact.txtINTERNET,
                                contact.txtKOMMENTARY, contact.cmdOK,       contact.cmdCancel};
    // Compares neighbours: the widget reached from order[i - 1] must be order[i], from the name at
    // index 0 to Отмена at the end.
    for (int i = 1; i < order.size(); ++i) {
        QWidget* next = order.at(i - 1)->nextInFocusChain();
        // The multi-line boxes put inner widgets into the focus chain. These take no focus, so Tab
        // passes over them, and so does this loop.
        while (next && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain(); // viewports and scroll bars of the boxes
        }
        QCOMPARE(next, order.at(i));
    }
    QCOMPARE(contact.txtPHONE->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// The stored text must equal the typed one, whatever its length or characters.
void TestEditing::addGroupStoresTheNameAsTyped_data()
{
    QTest::addColumn<QString>("typed"); // null: the proposed name left as it is
    QTest::addColumn<QString>("stored");
    // A null string and an empty one differ here: null leaves the proposed name in the field,
    // while "" in the next row clears it and expects an empty name in the file.
    QTest::newRow("proposed name") << QString() << "Новая группа";
    QTest::newRow("empty") << ""
                           << "";
    // An apostrophe, double quotes, a semicolon and "--" all mean something in SQL; they must
    // arrive in the file as plain text.
    QTest::newRow("quotes") << "Д'Артаньян и \"мушкетёры\"; --"
                            << "Д'Артаньян и \"мушкетёры\"; --";
    QTest::newRow("long") << QString(5000, QChar(u'Ж')) << QString(5000, QChar(u'Ж'));
    // QLineEdit holds 32767 characters by default, so 40000 would be cut to that unless the dialog
    // raises the limit. The row of 5000 fits either way.
    QTest::newRow("longer than a line edit holds") << QString(40000, QChar(u'Ж')) << QString(40000, QChar(u'Ж'));
}

// Starts from an opened group on purpose: the new group must still be stored with parent 0, and
// the window must move back to the root to show it.
void TestEditing::addGroupStoresTheNameAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TempDatabase db;
    const qint64 other = db.addGroup("Другая");
    db.addContact(0, "Я");
    auto w = openMain();
    openGroup(*w, other);
    QString proposed, caption;
    // Armed before the key press below, since that call does not return until the dialog has
    // closed.
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmFolder*>(modal);
        caption = d->windowTitle();
        proposed = d->txtFullname->text();
        if (!typed.isNull()) {
            d->txtFullname->setText(typed);
        }
        QTest::keyClick(d->txtFullname, Qt::Key_Return); // Enter presses ОК
    });
    // Watches the tree model while the action reloads it, and turns an inconsistent row signal or
    // index into a test failure.
    QAbstractItemModelTester tester(w->treeView()->nodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::keyClick(w->listView(), Qt::Key_Insert, Qt::ShiftModifier);
    QVERIFY(dialog.wasShown());
    QCOMPARE(caption, QStringLiteral("Новая группа"));
    QCOMPARE(proposed, QStringLiteral("Новая группа"));
    // The group made by the test is left out by its ID, so the one row expected is the new group.
    // The "0|" in front is its IDPARENT.
    QCOMPARE(db.rows("SELECT IDPARENT, FULLNAME FROM TBL_FOLDERS WHERE ID <> ?", {other}), QStringList{"0|" + stored});
    // The tree is reloaded and the root's content listed and shown.
    QCOMPARE(w->treeView()->nodes()->nodeCount(), 3);
    // The tree stood on the group `other` before the action.
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD0"));
    // The root lists two groups and the contact Я. The tree's count above is also 3, but made up
    // differently: the root and two groups.
    QCOMPARE(w->listView()->count(), 3);
    QVERIFY(texts(*w).contains(stored));
    QCOMPARE(w->focusWidget(), w->listView());
    // The detail line joins the row's seven texts with single spaces. With six of them empty, the
    // name is followed by six spaces.
    QCOMPARE(w->lblFull()->text(), w->listView()->item(w->listView()->selectedPosition()).text + "      ");
    QVERIFY(!w->findChild<frmFolder*>()); // discarded
}

// Four actions times three ways of refusing give 12 rows, and the second loop adds two for Enter
// on Отмена in the group dialog. The contact dialog's Enter is covered by
// enterPressesTheFocusedButton.
void TestEditing::refusingADialogChangesNothing_data()
{
    QTest::addColumn<QString>("action"); // "add group", "add contact", "edit group", "edit contact"
    QTest::addColumn<QString>("how");    // "cancel", "escape", "close box", "Enter on Отмена"
    for (const char* action : {"add group", "add contact", "edit group", "edit contact"}) {
        for (const char* how : {"cancel", "escape", "close box"}) {
            QTest::addRow("%s, %s", action, how) << action << how;
        }
    }
    // The group dialog has a default button; a focused Отмена takes Enter from it.
    for (const char* action : {"add group", "edit group"}) {
        QTest::addRow("%s, Enter on Отмена", action) << action << "Enter on Отмена";
    }
}

// Takes a snapshot of both tables, changes the name in the dialog, refuses, and expects the same
// snapshot. Without the changed name, a dialog that saved on refusal would go unnoticed.
void TestEditing::refusingADialogChangesNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, how);
    TempDatabase db;
    db.addGroup("Группа");
    db.addContact(0, "Контакт", "2000-01-02", {"1"});
    auto w = openMain();
    const QStringList before = db.rows(kContacts) + db.rows("SELECT * FROM TBL_FOLDERS");
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        // Both dialogs are handled in one answer because the action under test decides which of
        // them opens.
        if (auto* d = qobject_cast<frmPrivate*>(modal)) {
            d->txtFullname->setText("Изменено");
        } else if (auto* f = qobject_cast<frmFolder*>(modal)) {
            f->txtFullname->setText("Изменено");
        }
        if (how == "cancel") {
            modal->findChild<QPushButton*>("cmdCancel")->click();
        } else if (how == "escape") {
            // To the dialog's own focus: under load the dialog may show
            // before the window system made it active, and a key sent to the
            // application's focus would reach the main window behind it.
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
        } else if (how == "Enter on Отмена") {
            auto* cancel = modal->findChild<QPushButton*>("cmdCancel");
            // With the focus on Отмена, Enter has to press this button and not the default one.
            cancel->setFocus(Qt::TabFocusReason);
            QTest::keyClick(cancel, Qt::Key_Return);
            // A dialog still open here would keep the action below from returning, and the test
            // would hang.
            if (modal->isVisible()) {
                modal->close(); // Enter did nothing at all
            }
        } else {
            modal->close();
        }
    });
    if (action == "add group") {
        w->mnuMainAddFolder_Click();
    } else if (action == "add contact") {
        w->mnuMainAddPrivate_Click();
    } else {
        // The edit action works on the chosen row, so the row is chosen first; the add actions
        // need no row.
        QVERIFY(chooseRow(*w, action == "edit group" ? "Группа" : "Контакт"));
        w->mnuMainRedakt_Click();
    }
    QVERIFY(dialog.wasShown());
    QCOMPARE(db.rows(kContacts) + db.rows("SELECT * FROM TBL_FOLDERS"), before);
    QCOMPARE(texts(*w), (QStringList{"Группа", "Контакт"}));
    // Rows count from 1 and groups come first, so item 1 is the group. Its tag holds the key of
    // its tree node, whose caption must be unchanged as well.
    QCOMPARE(w->treeView()->nodes()->captionOf(w->listView()->item(1).tag.toString()), QStringLiteral("Группа"));
    QCOMPARE(w->focusWidget(), w->listView());
    // A refused dialog must not stay behind as a hidden child of the main window.
    QVERIFY(!w->findChild<frmFolder*>());
    QVERIFY(!w->findChild<frmPrivate*>());
}

// Sends a different awkward text through each kind of field: quotes in the name, line breaks in
// the phones and the address, and 20000 characters in the comment.
void TestEditing::addContactStoresEveryFieldAsTyped()
{
    TempDatabase db;
    auto w = openMain();
    Contact c{"О'Брайен \"Джон\"",        "0503",          "+7 (495) 111-11-11\nдоб. 2",
              "Москва,\nул. Мира, 1",     "ООО «Ромашка»", "john@example.org",
              QString(20000, QChar(u'ё'))};
    std::shared_ptr<Seen> seen;
    // Reads the fields first and fills them second, because fillContact overwrites them and closes
    // the dialog.
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        seen = seeContact(modal);
        fillContact(modal, c);
    });
    QTest::keyClick(w->listView(), Qt::Key_Insert);
    QVERIFY(dialog.wasShown());
    QCOMPARE(seen->caption, QStringLiteral("Новый контакт"));
    // Joining the texts checks five boxes and the name at once: the result is empty just when all
    // of them are.
    QCOMPARE(seen->name + seen->phone + seen->adress + seen->work + seen->internet + seen->kommentary, QString());
    QCOMPARE(seen->birthday, QStringLiteral("__.__"));
    // Follows the column order of kContacts. The birthday typed as 0503 is stored as 2000-03-05:
    // day and month change places, and the year is fixed at 2000.
    const QString row =
        "0|" + QStringList{c.name, c.phone, c.adress, c.work, c.internet, c.kommentary, "2000-03-05"}.join('|');
    QCOMPARE(db.rows(kContacts), QStringList{row});
    QCOMPARE(texts(*w), QStringList{c.name});
    // Row 1, column 6 is the birthday, which the list shows as a day and a short month instead of
    // the stored date.
    QCOMPARE(w->listView()->rows()->subItemText(1, 6), QStringLiteral("5 март"));
    QCOMPARE(w->focusWidget(), w->listView());
    // In the detail line a line break becomes a space: the phones typed as two lines read "+7
    // (495) 111-11-11 доб. 2".
    QVERIFY(w->lblFull()->text().startsWith(c.name + " +7 (495) 111-11-11 доб. 2 Москва, ул. Мира, 1"));
    QVERIFY(!w->findChild<frmPrivate*>());
}

// Adds a contact from three places in turn: an opened group, the view of all contacts, and the
// root. The parent stored must be the group selected in the tree each time.
void TestEditing::addContactGoesToTheSelectedGroup()
{
    TempDatabase db;
    const qint64 a = db.addGroup("А");
    const qint64 b = db.addGroup("Б");
    db.addContact(b, "Из Б");
    auto w = openMain();
    openGroup(*w, a);
    const ModalAnswer answer1 = answerNextModal([](QWidget* m) { fillContact(m, {"В группу А"}); });
    w->mnuMainAddPrivate_Click();
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE FULLNAME = 'В группу А'").toLongLong(), a);
    // A birthday left blank is stored as NULL, not as an empty string; the query gives 1 for NULL.
    QCOMPARE(db.value("SELECT BIRTHDAY IS NULL FROM TBL_PRIVATE WHERE FULLNAME = 'В группу А'").toInt(), 1);
    QCOMPARE(texts(*w), QStringList{"В группу А"});

    // Showing all contacts, the group is the one the last chosen row moved the tree to.
    w->mnuMainShowAll_Click();
    QVERIFY(chooseRow(*w, "Из Б"));
    // Precondition for the next step: choosing the row has moved the tree to group Б, although
    // group А was the one opened before.
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(b));
    const ModalAnswer answer2 = answerNextModal([](QWidget* m) { fillContact(m, {"Тоже в Б"}); });
    w->mnuMainAddPrivate_Click();
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE FULLNAME = 'Тоже в Б'").toLongLong(), b);
    QVERIFY(w->bShowAll);
    // Adding must not leave the show-all mode, so contacts of both groups are listed and the
    // groups themselves are not.
    QCOMPARE(texts(*w), (QStringList{"В группу А", "Из Б", "Тоже в Б"}));

    // At the root: IDPARENT 0.
    QTest::keyClick(w->listView(), Qt::Key_Backspace);
    const ModalAnswer answer3 = answerNextModal([](QWidget* m) { fillContact(m, {"В корне"}); });
    w->mnuMainAddPrivate_Click();
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE FULLNAME = 'В корне'").toLongLong(), 0);
    // Back at the root the groups are listed again, ahead of the contact just added.
    QCOMPARE(texts(*w), (QStringList{"А", "Б", "В корне"}));
}

void TestEditing::birthdayCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    // Accepted because birthdays are kept with the year 2000, a leap year; with a year such as
    // 2001 this date would not exist.
    QTest::newRow("29.02") << "2902"
                           << "2000-02-29";
    QTest::newRow("31.12") << "3112"
                           << "2000-12-31";
    // No digits at all is a valid entry and clears the date, while the half-filled entries at the
    // end of this table are refused.
    QTest::newRow("nothing") << ""
                             << "<null>";
    QTest::newRow("30.02") << "3002"
                           << "";
    QTest::newRow("31.04") << "3104"
                           << "";
    QTest::newRow("00.05") << "0005"
                           << "";
    QTest::newRow("12.13") << "1213"
                           << "";
    // Leaves the field at "12.__": a valid day without a month.
    QTest::newRow("day only") << "12"
                              << "";
    // Has a gap inside both parts. The test recognises this row by its typed text and sets the
    // field as a whole, since typed digits would not leave such gaps.
    QTest::newRow("1_.0_") << "1_0"
                           << "";
}

// For a refused date, checks that the dialog survives the message: still open, focus on the
// birthday, entries intact, nothing stored. For an accepted one, no message may appear.
void TestEditing::birthdayCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TempDatabase db;
    auto w = openMain();
    ModalAnswer message = notYet();
    QString focusAfter, shownAfter, nameAfter;
    bool stillOpen = false;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmPrivate*>(modal);
        d->txtFullname->setText("Имя");
        d->mskBIRTHDAY->setFocus();
        d->mskBIRTHDAY->setCursorPosition(0);
        if (typed == "1_0") {
            d->mskBIRTHDAY->setMaskedText("1_.0_");
        } else {
            QTest::keyClicks(d->mskBIRTHDAY, typed);
        }
        // Armed just for the rows that expect a message. In the others an answer left waiting
        // would have nothing to answer.
        if (stored.isEmpty()) {
            message = answerNextModal(Qt::Key_Enter);
        }
        // Moves the focus off the birthday before ОК, so that finding it there afterwards proves
        // that the failed check put it back.
        d->txtFullname->setFocus();
        d->cmdOK->click();
        // Without a message the date was accepted and the dialog is on its way out; the rest
        // concerns a dialog that stayed open.
        if (!message.wasShown()) {
            return;
        }
        // Lets pending events run, so that a focus change that was posted and not made at once has
        // taken effect before it is read.
        QTest::qWait(0);
        stillOpen = d->isVisible();
        focusAfter = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        shownAfter = d->mskBIRTHDAY->maskedText();
        nameAfter = d->txtFullname->text();
        // The refused dialog is still open, and the action below returns only after it closes.
        d->cmdCancel->click();
    });
    w->mnuMainAddPrivate_Click();
    QVERIFY(dialog.wasShown());
    if (stored.isEmpty()) {
        QVERIFY(message.wasShown());
        QCOMPARE(message.title(), QStringLiteral("Ошибка"));
        QCOMPARE(message.text(), QStringLiteral("Укажите дату в формате ДД:ММ"));
        QCOMPARE(message.icon(), QMessageBox::Information);
        QCOMPARE(message.buttons().size(), 1);
        QVERIFY(stillOpen);
        QCOMPARE(focusAfter, QStringLiteral("mskBIRTHDAY"));
        QCOMPARE(nameAfter, QStringLiteral("Имя"));
        // The rejected digits must stay in the field for correction, not be reset to the empty
        // mask.
        QVERIFY(shownAfter != "__.__");
        QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
    } else {
        QVERIFY(!message.wasShown());
        QCOMPARE(db.rows("SELECT BIRTHDAY FROM TBL_PRIVATE"), QStringList{stored});
    }
}

// Opens the dialog by double click, compares every field with the stored row, changes three of
// them and checks the file, the list and the detail line; then opens it again with Enter.
void TestEditing::editContactStartsFromTheRow()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Группа");
    const qint64 id = db.addContact(g, "Иванов", "2000-03-05", {"1\n2", "Адрес", "Работа", "Сеть", "Заметка"});
    auto w = openMain();
    openGroup(*w, g);
    std::shared_ptr<Seen> seen;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        seen = seeContact(modal);
        auto* d = qobject_cast<frmPrivate*>(modal);
        d->txtFullname->setText("Иванов-Петров");
        d->txtKOMMENTARY->setPlainText("Новая\nзаметка");
        // Writing the empty mask clears a stored birthday, which must end as NULL in the file.
        d->mskBIRTHDAY->setMaskedText("__.__");
        d->cmdOK->click();
    });
    // The click goes to the viewport, the widget that receives mouse events in an item view, at
    // the centre of the first row. Model rows count from 0, unlike the list's own positions.
    QTest::mouseDClick(w->listView()->viewport(), Qt::LeftButton, {},
                       w->listView()->visualRect(w->listView()->model()->index(0, 0)).center());
    QVERIFY(dialog.wasShown());
    QCOMPARE(seen->caption, QStringLiteral("Иванов"));
    QCOMPARE(seen->name, QStringLiteral("Иванов"));
    // 2000-03-05 in the file is shown as day and month, without the year.
    QCOMPARE(seen->birthday, QStringLiteral("05.03"));
    QCOMPARE(QStringList({seen->phone, seen->adress, seen->work, seen->internet, seen->kommentary}),
             (QStringList{"1\n2", "Адрес", "Работа", "Сеть", "Заметка"}));
    QCOMPARE(db.rows(kContacts),
             QStringList{QStringLiteral("%1|Иванов-Петров|1\n2|Адрес|Работа|Сеть|Новая\nзаметка|<null>").arg(g)});
    QCOMPARE(texts(*w), QStringList{"Иванов-Петров"});
    // The phones "1\n2" and the two-line comment are each shown on one line. The space at the end
    // separates the comment from the birthday, which is now empty.
    QCOMPARE(w->lblFull()->text(), QStringLiteral("Иванов-Петров 1 2 Адрес Работа Сеть Новая заметка "));
    QCOMPARE(w->focusWidget(), w->listView());
    Q_UNUSED(id);

    // Enter on a contact row opens the same dialog.
    ModalAnswer again = answerNextModal([&](QWidget* modal) {
        seen = seeContact(modal);
        qobject_cast<frmPrivate*>(modal)->cmdOK->click();
    });
    QTest::keyClick(w->listView(), Qt::Key_Return);
    QVERIFY(again.wasShown());
    // The blank birthday saved by the first edit is read back as blank.
    QCOMPARE(seen->birthday, QStringLiteral("__.__"));
}

void TestEditing::editStartsFromTheStoredRow_data()
{
    QTest::addColumn<bool>("group"); // a group row, else a contact row
    QTest::newRow("contact") << false;
    QTest::newRow("group") << true;
}

// The dialog must read the row from the file when it opens. Taking it from the list would show old
// values and, on ОК, write them over the other program's change.
void TestEditing::editStartsFromTheStoredRow()
{
    QFETCH(bool, group);
    TempDatabase db;
    const qint64 g = db.addGroup("Старая группа");
    const qint64 c = db.addContact(0, "Старое имя", "2000-03-05", {"111", "Адрес"});
    auto w = openMain();
    QVERIFY(chooseRow(*w, group ? "Старая группа" : "Старое имя"));
    // Another program changes the row after the list was filled.
    if (group) {
        db.exec("UPDATE TBL_FOLDERS SET FULLNAME = 'Новая группа' WHERE ID = ?", {g});
    } else {
        db.exec("UPDATE TBL_PRIVATE SET FULLNAME = 'Новое имя', PHONE = '222', BIRTHDAY = '2000-04-06' WHERE ID = ?",
                {c});
    }
    QString caption, name;
    std::shared_ptr<Seen> seen;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        seen = seeContact(modal);
        // Both dialogs use the same object names for the name field and the ОК button, so one
        // answer serves groups and contacts.
        auto* field = modal->findChild<QLineEdit*>("txtFullname");
        name = field->text();
        if (!group) {
            field->setText("Имя из диалога"); // only the name is changed
        }
        modal->findChild<QPushButton*>("cmdOK")->click();
    });
    w->mnuMainRedakt_Click();
    QVERIFY(dialog.wasShown());
    if (group) {
        QCOMPARE(caption, QStringLiteral("Новая группа"));
        QCOMPARE(name, QStringLiteral("Новая группа"));
        QCOMPARE(db.value("SELECT FULLNAME FROM TBL_FOLDERS WHERE ID = ?", {g}).toString(), "Новая группа");
    } else {
        QCOMPARE(caption, QStringLiteral("Новое имя"));
        QCOMPARE(name, QStringLiteral("Новое имя"));
        QCOMPARE(seen->phone, QStringLiteral("222"));
        QCOMPARE(seen->birthday, QStringLiteral("06.04"));
        // Only the name was typed, so 222 and 2000-04-06 must be the other program's values. The
        // address, which neither side changed, is still there.
        QCOMPARE(db.rows("SELECT FULLNAME, PHONE, ADRESS, BIRTHDAY FROM TBL_PRIVATE WHERE ID = ?", {c}),
                 QStringList{"Имя из диалога|222|Адрес|2000-04-06"});
    }
}

// Return and the keypad's Enter are separate key codes in Qt, so both are tried on the buttons.
void TestEditing::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result"); // "ОК", "Отмена", or "open": the dialog stays
    QTest::newRow("Enter on ОК") << "cmdOK" << int(Qt::Key_Return) << "ОК";
    QTest::newRow("keypad Enter on ОК") << "cmdOK" << int(Qt::Key_Enter) << "ОК";
    QTest::newRow("Enter on Отмена") << "cmdCancel" << int(Qt::Key_Return) << "Отмена";
    QTest::newRow("keypad Enter on Отмена") << "cmdCancel" << int(Qt::Key_Enter) << "Отмена";
    QTest::newRow("Enter in the name") << "txtFullname" << int(Qt::Key_Return) << "open";
    QTest::newRow("Enter in the birthday") << "mskBIRTHDAY" << int(Qt::Key_Return) << "open";
    QTest::newRow("Enter in the phones") << "txtPHONE" << int(Qt::Key_Return) << "open";
    QTest::newRow("Enter in the comment") << "txtKOMMENTARY" << int(Qt::Key_Return) << "open";
}

// Enter must press the button that has the focus, add a line in a multi-line box, and do nothing
// in the single-line fields, leaving the dialog open.
void TestEditing::enterPressesTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, result);
    TempDatabase db;
    auto w = openMain();
    bool stillOpen = false;
    QString phones, comment;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmPrivate*>(modal);
        d->txtFullname->setText("Клавиатура");
        d->txtPHONE->setPlainText("1");
        d->txtKOMMENTARY->setPlainText("1");
        auto* target = d->findChild<QWidget*>(focus);
        target->setFocus();
        // With the cursor at the end, Enter turns "1" into "1\n". At the start it would give
        // "\n1", and the comparison below would fail.
        for (QPlainTextEdit* box : {d->txtPHONE, d->txtKOMMENTARY}) {
            box->moveCursor(QTextCursor::End);
        }
        QTest::keyClick(target, Qt::Key(key));
        // Read straight after the key, before the click below closes the dialog. The texts can be
        // read in either case, because the dialog object still exists inside this answer.
        stillOpen = d->isVisible();
        phones = d->txtPHONE->toPlainText();
        comment = d->txtKOMMENTARY->toPlainText();
        if (stillOpen) {
            d->cmdCancel->click();
        }
    });
    w->mnuMainAddPrivate_Click();
    QVERIFY(dialog.wasShown());
    QCOMPARE(stillOpen, result == "open");
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), result == "ОК" ? 1 : 0);
    // A multi-line box takes Enter for a new line; nothing else does.
    QCOMPARE(phones, focus == "txtPHONE" ? "1\n" : "1");
    QCOMPARE(comment, focus == "txtKOMMENTARY" ? "1\n" : "1");
}

// A contact stored under a missing group would be reachable through no node of the tree, so the
// insert must be refused and reported.
void TestEditing::addContactToAGroupDeletedMeanwhileStoresNothing()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Удаляемая");
    db.addContact(g, "Был в группе");
    auto w = openMain();
    openGroup(*w, g);
    // Another program deletes the group while it is on the screen.
    db.exec("DELETE FROM TBL_PRIVATE WHERE IDPARENT = ?", {g});
    // Contacts go first and the group second, so at this point the file holds neither, while the
    // window still shows both.
    db.exec("DELETE FROM TBL_FOLDERS WHERE ID = ?", {g});
    ModalAnswer report = notYet();
    ModalAnswer dialog = answerThen([](QWidget* m) { fillContact(m, {"Бездомный", "0101", "123"}); }, report);
    w->mnuMainAddPrivate_Click();
    QVERIFY(dialog.wasShown());
    QVERIFY(report.wasShown());
    QCOMPARE(report.title(), QStringLiteral("Ошибка"));
    QCOMPARE(
        report.text(),
        QStringLiteral("12\nГруппа не найдена в базе данных: её удалила другая программа. Изменения не сохранены."));
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 0);
    QCOMPARE(w->focusWidget(), w->listView());
    // The entries stay for the next opening, as after any failed statement.
    std::shared_ptr<Seen> seen;
    // This time the dialog is cancelled, since the group is still missing and a second ОК would
    // not be able to store the entries either.
    ModalAnswer again = answerNextModal([&](QWidget* modal) {
        seen = seeContact(modal);
        qobject_cast<frmPrivate*>(modal)->cmdCancel->click();
    });
    w->mnuMainAddPrivate_Click();
    QVERIFY(again.wasShown());
    QCOMPARE(seen->name, QStringLiteral("Бездомный"));
}

// A text box hands its text back with plain "\n" breaks. Writing every box back would turn "\r\n"
// and "\r" into "\n" in fields the user did not touch.
void TestEditing::unchangedLineBreaksAreKept()
{
    TempDatabase db;
    // The list gives phones, address, work, internet and comment in that order; two kinds of line
    // break are spread over three of the fields.
    db.addContact(0, "Старый", {}, {"111\r\n222", "Город\r\nУлица", "", "", "раз\rдва"});
    auto w = openMain();
    const ModalAnswer answer4 = answerNextModal([](QWidget* modal) {
        auto* d = qobject_cast<frmPrivate*>(modal);
        d->txtADRESS->setPlainText("Другой город\nДругая улица");
        d->cmdOK->click();
    });
    // No row is chosen by hand: the single contact is already the chosen row after opening.
    w->mnuMainRedakt_Click();
    // The untouched phones keep "\r\n" and the comment keeps "\r", while the address, which was
    // changed, is stored with "\n" as the box gives it.
    QCOMPARE(db.rows("SELECT PHONE, ADRESS, KOMMENTARY FROM TBL_PRIVATE"),
             QStringList{"111\r\n222|Другой город\nДругая улица|раз\rдва"});
}

// Merely opening the dialog and pressing ОК could shorten a name: 40000 characters against the
// 32767 a QLineEdit takes by default. The contact gets a new phone and the group no change, and
// both names must come back whole.
void TestEditing::longNamesSurviveAnEdit()
{
    // Longer than a line edit holds unless told otherwise.
    const QString contactName(40000, QChar(u'Щ'));
    const QString groupName(40000, QChar(u'Г'));
    TempDatabase db;
    const qint64 g = db.addGroup(groupName);
    const qint64 c = db.addContact(0, contactName);
    auto w = openMain();
    const ModalAnswer answer5 = answerNextModal([](QWidget* modal) {
        auto* d = qobject_cast<frmPrivate*>(modal);
        d->txtPHONE->setPlainText("555");
        d->cmdOK->click();
    });
    QVERIFY(chooseRow(*w, contactName));
    w->mnuMainRedakt_Click();
    QCOMPARE(db.rows("SELECT FULLNAME, PHONE FROM TBL_PRIVATE WHERE ID = ?", {c}), QStringList{contactName + "|555"});
    const ModalAnswer answer6 =
        answerNextModal([](QWidget* modal) { qobject_cast<frmFolder*>(modal)->cmdOK->click(); });
    QVERIFY(chooseRow(*w, groupName));
    w->mnuMainRedakt_Click();
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_FOLDERS WHERE ID = ?", {g}).toString(), groupName);
    // The tree node takes its caption from the saved name, so it must not be shortened either.
    QCOMPARE(w->treeView()->nodes()->captionOf(QStringLiteral("FLD%1").arg(g)), groupName);
}

// Renaming updates one node and leaves the tree's order alone, while the list is sorted anew. The
// new name starts with Я so that the two orders differ afterwards.
void TestEditing::renameGroupChangesItsNodeInPlace()
{
    TempDatabase db;
    const qint64 a = db.addGroup("Альфа");
    db.addGroup("Бета");
    auto w = openMain();
    QString caption;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmFolder*>(modal);
        caption = d->windowTitle() + "/" + d->txtFullname->text();
        d->txtFullname->setText("Яблоко 'сорт'");
        d->cmdOK->click();
    });
    // Attached before the rename, so that the change of a caption is checked along with the
    // signals the model sends for it.
    QAbstractItemModelTester tester(w->treeView()->nodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(chooseRow(*w, "Альфа"));
    w->mnuMainRedakt_Click();
    QVERIFY(dialog.wasShown());
    QCOMPARE(caption, QStringLiteral("Альфа/Альфа"));
    QCOMPARE(db.value("SELECT FULLNAME FROM TBL_FOLDERS WHERE ID = ?", {a}).toString(),
             QStringLiteral("Яблоко 'сорт'"));
    const GroupTreeModel* nodes = w->treeView()->nodes();
    const QModelIndex root = nodes->indexOfKey("FLD0");
    QCOMPARE(nodes->index(0, 0, root).data().toString(), QStringLiteral("Яблоко 'сорт'")); // still first
    QCOMPARE(nodes->index(1, 0, root).data().toString(), QStringLiteral("Бета"));
    QCOMPARE(texts(*w), (QStringList{"Бета", "Яблоко 'сорт'"})); // the list is sorted again
    QCOMPARE(w->focusWidget(), w->listView());
}

void TestEditing::highlightStaysOnTheChangedRow_data()
{
    // The root lists Альфа, Бета, Аня, Борис, Вера; the row `chosen` is renamed to `renamed`.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("renamed");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("leftAfterDelete"); // groups and contacts in the file after Ctrl+Delete
    // The renamed contact moves from third to fifth place, so a highlight kept by position would
    // end on Борис.
    QTest::newRow("contact to the end") << "Аня"
                                        << "Юля" << QStringList{"Альфа", "Бета", "Борис", "Вера", "Юля"}
                                        << QStringList{"Альфа", "Бета", "Борис", "Вера"};
    // Moves the other way, from last to third: a new name puts a contact first among the contacts,
    // not ahead of the groups.
    QTest::newRow("contact to the front")
        << "Вера"
        << "Ада" << QStringList{"Альфа", "Бета", "Ада", "Аня", "Борис"} << QStringList{"Альфа", "Бета", "Аня", "Борис"};
    // Яхта sorts after all the contact names, yet stays second, because groups are listed before
    // contacts.
    QTest::newRow("group to the end") << "Альфа"
                                      << "Яхта" << QStringList{"Бета", "Яхта", "Аня", "Борис", "Вера"}
                                      << QStringList{"Бета", "Аня", "Борис", "Вера"};
}

// Renames a row so that it changes place, then deletes without choosing again. The delete shows
// which row the window really works on, beyond what it highlights.
void TestEditing::highlightStaysOnTheChangedRow()
{
    QFETCH(QString, chosen);
    QFETCH(QString, renamed);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, leftAfterDelete);
    TempDatabase db;
    db.addGroup("Альфа");
    db.addGroup("Бета");
    for (const char* name : {"Аня", "Борис", "Вера"}) {
        db.addContact(0, name);
    }
    auto w = openMain();
    QVERIFY(chooseRow(*w, chosen));
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        if (auto* group = qobject_cast<frmFolder*>(modal)) {
            group->txtFullname->setText(renamed);
            group->cmdOK->click();
        } else if (auto* contact = qobject_cast<frmPrivate*>(modal)) {
            contact->txtFullname->setText(renamed);
            contact->cmdOK->click();
        }
    });
    w->mnuMainRedakt_Click();
    QVERIFY(dialog.wasShown());
    QCOMPARE(texts(*w), listed);
    // The selection has to follow the renamed row to its new position.
    QCOMPARE(w->listView()->selectedItem().text, renamed);
    QCOMPARE(w->lblFull()->text(), renamed + QStringLiteral("      "));
    // The next action works on the row the user sees chosen.
    ModalAnswer question = answerNextMessageBox(QMessageBox::Yes);
    QTest::keyClick(w->listView(), Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(question.wasShown());
    // Puts both tables into one list: K is 0 for groups and 1 for contacts, so groups come first,
    // each part in order of creation. The renamed row must be the one missing.
    QCOMPARE(db.rows("SELECT FULLNAME FROM (SELECT FULLNAME, 0 AS K, ID FROM TBL_FOLDERS UNION ALL "
                     "SELECT FULLNAME, 1, ID FROM TBL_PRIVATE) ORDER BY K, ID"),
             leftAfterDelete);
}

void TestEditing::deleteContactAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// Runs the same steps for both answers; Нет must leave the file and the list complete.
void TestEditing::deleteContactAsksFirst()
{
    QFETCH(bool, yes);
    TempDatabase db;
    db.addContact(0, "Первый");
    db.addContact(0, "Второй");
    auto w = openMain();
    QVERIFY(chooseRow(*w, "Первый"));
    // Puts a wrong text into the detail line, so that the last check passes only if the line is
    // written again, after either answer.
    w->lblFull()->setText("устарело");
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    ModalAnswer question = answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Read before the click, while the box is open. Yes as the default means that a bare Enter
        // confirms the deletion.
        defaultButton = box->standardButton(box->defaultButton());
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    QTest::keyClick(w->listView(), Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(question.wasShown());
    QCOMPARE(question.title(), QStringLiteral("Удаление!!!"));
    QCOMPARE(question.text(), QStringLiteral("Действительно удалить контакт?"));
    QCOMPARE(question.icon(), QMessageBox::Question);
    QCOMPARE(defaultButton, QMessageBox::Yes);
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"),
             yes ? QStringList{"Второй"} : (QStringList{"Первый", "Второй"}));
    // The list is sorted by name, so Второй comes first here, while the query above returns the
    // contacts by ID.
    QCOMPARE(texts(*w), yes ? QStringList{"Второй"} : (QStringList{"Второй", "Первый"}));
    QCOMPARE(w->focusWidget(), w->listView());
    QCOMPARE(w->lblFull()->text(), w->listView()->selectedItem().text + "      ");
}

// Contacts of the deleted group must go with it; those of another group and of the root must stay.
// Both kinds are in the file, so a delete that reached too far would show.
void TestEditing::deleteGroupTakesItsContacts()
{
    TempDatabase db;
    const qint64 gone = db.addGroup("Удаляемая");
    const qint64 kept = db.addGroup("Остаётся");
    db.addContact(gone, "Один");
    db.addContact(gone, "Два");
    db.addContact(kept, "Три");
    db.addContact(0, "Четыре");
    auto w = openMain();
    openGroup(*w, kept);
    // Selecting a node from code does not open it, so the click handler is called as well to list
    // the root's content.
    QVERIFY(w->treeView()->selectKey(QStringLiteral("FLD0")));
    w->TreeView_NodeClick("FLD0");
    QVERIFY(chooseRow(*w, "Удаляемая"));
    QAbstractItemModelTester tester(w->treeView()->nodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModalAnswer question = answerNextMessageBox(QMessageBox::Yes);
    w->mnuMainRemove_Click();
    QCOMPARE(question.title(), QStringLiteral("Удаление!!!"));
    QCOMPARE(question.text(), QStringLiteral("Действительно удалить группу?\nВсе контакты в группе будут потеряны!!!"));
    QCOMPARE(question.icon(), QMessageBox::Question);
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"), (QStringList{"Три", "Четыре"}));
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_FOLDERS"), QStringList{"Остаётся"});
    // The root and the one group left.
    QCOMPARE(w->treeView()->nodes()->nodeCount(), 2);
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD0"));
    QCOMPARE(texts(*w), (QStringList{"Остаётся", "Четыре"}));
    QCOMPARE(w->lblFull()->text(), QStringLiteral("Четыре      ")); // the row now at the chosen place
}

// Deleting a group takes two statements, contacts first and then the group. If the second fails,
// the first has to be undone, or the contacts would be lost while their group remains.
void TestEditing::failedGroupDeleteLosesNothing()
{
    TempDatabase db;
    const qint64 g = db.addGroup("Защищённая");
    db.addContact(g, "Один");
    db.addContact(g, "Два");
    auto w = openMain();
    // The second statement fails: the contacts must come back. (Made once the
    // file is open: the opening refuses a file that holds a trigger.)
    db.exec("CREATE TRIGGER keep_groups BEFORE DELETE ON TBL_FOLDERS BEGIN SELECT RAISE(ABORT, 'удаление запрещено'); "
            "END");
    QVERIFY(chooseRow(*w, "Защищённая"));
    ModalAnswer report = notYet();
    ModalAnswer question = answerThen([](QWidget* m) { pressButton(m, QMessageBox::Yes); }, report);
    w->mnuMainRemove_Click();
    QVERIFY(question.wasShown());
    QVERIFY(report.wasShown());
    QCOMPARE(report.title(), QStringLiteral("Ошибка"));
    // The text raised by the trigger must reach the user inside the report.
    QVERIFY(report.text().contains("удаление запрещено"));
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE ORDER BY ID"), (QStringList{"Один", "Два"}));
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_FOLDERS"), QStringList{"Защищённая"});
    QCOMPARE(texts(*w), QStringList{"Защищённая"});
    QCOMPARE(w->focusWidget(), w->listView());
    // The connection carries on.
    const ModalAnswer answer7 = answerNextModal([](QWidget* m) { fillContact(m, {"После ошибки"}); });
    w->mnuMainAddPrivate_Click();
    // The two contacts that came back and the new one.
    QCOMPARE(db.value("SELECT count(*) FROM TBL_PRIVATE").toInt(), 3);
}

// The row can vanish at two moments: before the action, or while its dialog is open. A delete is
// tried with the row gone beforehand, and its question is still asked.
void TestEditing::rowRemovedMeanwhileIsReported_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("whileAsking"); // removed while the dialog or question is open (else before)
    QTest::addColumn<QString>("description");
    const QString contactGone =
        "Контакт не найден в базе данных: его удалила другая программа. Изменения не сохранены.";
    const QString groupGone = "Группа не найдена в базе данных: её удалила другая программа. Изменения не сохранены.";
    QTest::newRow("edit contact") << "edit"
                                  << "Контакт" << true << contactGone;
    QTest::newRow("edit contact gone before the dialog") << "edit"
                                                         << "Контакт" << false << contactGone;
    QTest::newRow("delete contact") << "delete"
                                    << "Контакт" << false << contactGone;
    QTest::newRow("rename group") << "edit"
                                  << "Группа" << true << groupGone;
    QTest::newRow("rename group gone before the dialog") << "edit"
                                                         << "Группа" << false << groupGone;
    QTest::newRow("delete group") << "delete"
                                  << "Группа" << false << groupGone;
}

// A statement that matches no row is not an SQL error, so a vanished row has to be noticed
// separately and reported. The action must then change nothing else.
void TestEditing::rowRemovedMeanwhileIsReported()
{
    QFETCH(QString, action);
    QFETCH(QString, row);
    QFETCH(bool, whileAsking);
    QFETCH(QString, description);
    TempDatabase db;
    const qint64 g = db.addGroup("Группа");
    const qint64 c = db.addContact(0, "Контакт");
    db.addContact(g, "В группе");
    auto w = openMain();
    QVERIFY(chooseRow(*w, row));
    // Another program removes the row while it is on the screen; a group's
    // contacts stay, as they would after that program's failed delete.
    const auto removeRow = [&] {
        // For a group only its own row goes. Its contact stays in the file, which lets the last
        // comparison catch a failed group delete that took the contact anyway.
        if (row == "Группа") {
            db.exec("DELETE FROM TBL_FOLDERS WHERE ID = ?", {g});
        } else {
            db.exec("DELETE FROM TBL_PRIVATE WHERE ID = ?", {c});
        }
    };
    if (!whileAsking) {
        removeRow();
    }
    // When the row goes during the dialog, this is too early for a snapshot; the answer takes it
    // right after the removal.
    const QStringList before = whileAsking ? QStringList() : db.rows(kContacts);
    QStringList beforeAnswer;
    ModalAnswer report = notYet();
    ModalAnswer first = notYet();
    if (action == "edit" && !whileAsking) {
        // Read when the dialog would open: the report comes instead of it
        // (Esc closes the report, and would refuse a dialog).
        report = answerNextModal(Qt::Key_Escape);
    } else {
        first = answerThen(
            [&](QWidget* modal) {
                if (whileAsking) {
                    // Removal and snapshot come before the click, since the click starts the save
                    // that has to fail.
                    removeRow();
                    beforeAnswer = db.rows(kContacts);
                }
                if (action == "edit") {
                    modal->findChild<QPushButton*>("cmdOK")->click();
                } else {
                    pressButton(modal, QMessageBox::Yes);
                }
            },
            report);
    }
    if (action == "edit") {
        w->mnuMainRedakt_Click();
    } else {
        w->mnuMainRemove_Click();
    }
    // False just for an edit of a row already gone: there the report replaces the dialog, and the
    // first answer is never armed.
    QCOMPARE(first.wasShown(), action == "delete" || whileAsking);
    QVERIFY(report.wasShown());
    QCOMPARE(report.title(), QStringLiteral("Ошибка"));
    QCOMPARE(report.icon(), QMessageBox::Critical);
    QCOMPARE(report.text(), "12\n" + description);
    // Compares with the state right after the other program's removal, so any further change made
    // by the action would show.
    QCOMPARE(db.rows(kContacts), whileAsking ? beforeAnswer : before);
    QCOMPARE(w->focusWidget(), w->listView());
}

// After a failed save the user must not have to type again: the next dialog for a new contact
// opens with the same entries, and ОК alone stores them.
void TestEditing::failedInsertKeepsTheEntries()
{
    TempDatabase db;
    auto w = openMain();
    // Made once the file is open: the opening refuses a file that holds a trigger.
    db.exec("CREATE TRIGGER no_inserts BEFORE INSERT ON TBL_PRIVATE BEGIN SELECT RAISE(ABORT, 'только чтение'); END");
    ModalAnswer report = notYet();
    ModalAnswer dialog = answerThen([](QWidget* m) { fillContact(m, {"Потерянный", "0101", "123"}); }, report);
    w->mnuMainAddPrivate_Click();
    QVERIFY(report.wasShown());
    QVERIFY(report.text().contains("только чтение"));
    // The contact that was not stored must not appear in the list.
    QCOMPARE(w->listView()->count(), 0);
    QCOMPARE(w->focusWidget(), w->listView());

    // The next opening shows the entries of the failed attempt.
    db.exec("DROP TRIGGER no_inserts");
    std::shared_ptr<Seen> seen;
    const ModalAnswer answer8 = answerNextModal([&](QWidget* modal) {
        seen = seeContact(modal);
        // Pressed without typing anything, so whatever is stored comes from the kept entries.
        qobject_cast<frmPrivate*>(modal)->cmdOK->click();
    });
    w->mnuMainAddPrivate_Click();
    QCOMPARE(seen->caption, QStringLiteral("Новый контакт"));
    QCOMPARE(seen->name, QStringLiteral("Потерянный"));
    // The digits typed as 0101 come back as a filled mask, and the insert below stores them as
    // 2000-01-01.
    QCOMPARE(seen->birthday, QStringLiteral("01.01"));
    QCOMPARE(seen->phone, QStringLiteral("123"));
    QCOMPARE(db.rows("SELECT FULLNAME, PHONE, BIRTHDAY FROM TBL_PRIVATE"), QStringList{"Потерянный|123|2000-01-01"});
}

// Each row gives the complete content of both tables expected after the action, so damage to a
// wrong row shows as well as the change itself.
void TestEditing::rowsWithIdsBeyond32BitsAreChanged_data()
{
    QTest::addColumn<QString>("action"); // "edit", "delete", "add contact"
    QTest::addColumn<QString>("row"); // chosen in the list of the group Большая, or "Большая" at the root
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("contacts");
    // The decoys sit at the big IDs less 4294967296, which is 2 to the power 32: 5000000000
    // becomes 705032704, and 6000000001 becomes 1705032705. Code that cut an ID to 32 bits would
    // hit them silently.
    const QStringList folders{"705032704|0|Ловушка", "5000000000|0|Большая"};
    const QStringList contacts{"1705032705|705032704|Ловушка", "6000000001|5000000000|Далёкий"};
    QTest::newRow("edit contact") << "edit"
                                  << "Далёкий" << folders
                                  << QStringList{contacts.at(0), "6000000001|5000000000|Изменён"};
    QTest::newRow("delete contact") << "delete"
                                    << "Далёкий" << folders << QStringList{contacts.at(0)};
    // The new contact gets the highest ID in the table plus one, 6000000002, so the insert works
    // beyond 32 bits too.
    QTest::newRow("add contact to the group")
        << "add contact"
        << "Далёкий" << folders << (contacts + QStringList{"6000000002|5000000000|Изменён"});
    QTest::newRow("rename group") << "edit"
                                  << "Большая" << QStringList{folders.at(0), "5000000000|0|Изменён"} << contacts;
    // The contact of the deleted group goes with it; the decoy group keeps its contact.
    QTest::newRow("delete group") << "delete"
                                  << "Большая" << QStringList{folders.at(0)} << QStringList{contacts.at(0)};
}

void TestEditing::rowsWithIdsBeyond32BitsAreChanged()
{
    QFETCH(QString, action);
    QFETCH(QString, row);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, contacts);
    TempDatabase db;
    // IDs past 32 bits, and rows at the IDs a cut to 32 bits would give.
    db.exec("INSERT INTO TBL_FOLDERS (ID, IDPARENT, FULLNAME) VALUES (5000000000, 0, 'Большая')");
    db.exec("INSERT INTO TBL_FOLDERS (ID, IDPARENT, FULLNAME) VALUES (705032704, 0, 'Ловушка')");
    db.exec("INSERT INTO TBL_PRIVATE (ID, IDPARENT, FULLNAME) VALUES (6000000001, 5000000000, 'Далёкий')");
    db.exec("INSERT INTO TBL_PRIVATE (ID, IDPARENT, FULLNAME) VALUES (1705032705, 705032704, 'Ловушка')");
    auto w = openMain();
    // Contacts are chosen inside the opened group, while the group itself is a row of the root,
    // which is listed after opening.
    if (row != "Большая") {
        openGroup(*w, 5000000000);
        QCOMPARE(texts(*w), QStringList{"Далёкий"});
    }
    QVERIFY(chooseRow(*w, row));
    ModalAnswer report = notYet();
    ModalAnswer first = answerThen(
        [](QWidget* modal) {
            // One answer covers all the actions: whichever dialog opens gets the new name, and
            // anything else is taken for the question and answered with Yes.
            if (auto* d = qobject_cast<frmPrivate*>(modal)) {
                d->txtFullname->setText("Изменён");
                d->cmdOK->click();
            } else if (auto* f = qobject_cast<frmFolder*>(modal)) {
                f->txtFullname->setText("Изменён");
                f->cmdOK->click();
            } else {
                pressButton(modal, QMessageBox::Yes);
            }
        },
        report);
    if (action == "edit") {
        w->mnuMainRedakt_Click();
    } else if (action == "delete") {
        w->mnuMainRemove_Click();
    } else {
        w->mnuMainAddPrivate_Click();
    }
    QVERIFY(first.wasShown());
    // A lost or cut ID would probably end as a "not found" report; its text is printed to show
    // which row was missed.
    QVERIFY2(!report.wasShown(), qPrintable(report.text()));
    QCOMPARE(db.rows("SELECT ID, IDPARENT, FULLNAME FROM TBL_FOLDERS ORDER BY ID"), folders);
    QCOMPARE(db.rows("SELECT ID, IDPARENT, FULLNAME FROM TBL_PRIVATE ORDER BY ID"), contacts);
}

// With no row to work on, neither a dialog nor a question nor a report may open, from the menu
// handlers or from the key.
void TestEditing::editAndDeleteOnAnEmptyListDoNothing()
{
    TempDatabase db;
    auto w = openMain();
    QWidget* focus = QApplication::focusWidget();
    // Armed as a trap: if something does open, Escape closes it and wasShown() reveals it, where
    // otherwise the test would hang.
    ModalAnswer nothing = answerNextModal(Qt::Key_Escape);
    w->mnuMainRedakt_Click();
    w->mnuMainRemove_Click();
    QTest::keyClick(w->listView(), Qt::Key_Delete, Qt::ControlModifier);
    // Withdraws the answer before the test ends, since no modal came to use it up.
    nothing.stop();
    QVERIFY(!nothing.wasShown());
    QCOMPARE(QApplication::focusWidget(), focus);
}

// Keys and menu entries share one table; the test tells them apart by the prefix "mnu" of the
// object names.
void TestEditing::keysAndMenuEntriesStartTheActions_data()
{
    QTest::addColumn<QString>("start"); // a key, or the object name of a menu entry
    QTest::addColumn<QString>("opens"); // object name or title of what opens
    QTest::newRow("Insert") << "Insert"
                            << "frmPrivate";
    QTest::newRow("Ctrl+Insert") << "Ctrl+Insert"
                                 << "frmPrivate";
    QTest::newRow("Shift+Insert") << "Shift+Insert"
                                  << "frmFolder";
    QTest::newRow("Ctrl+Delete") << "Ctrl+Delete"
                                 << "Удаление!!!";
    QTest::newRow("Ctrl+F") << "Ctrl+F"
                            << "frmSearch";
    QTest::newRow("Ctrl+F, Russian layout") << "Ctrl+А" // Cyrillic А, on the key of F
                                            << "frmSearch";
    QTest::newRow("mnuMainRedakt") << "mnuMainRedakt"
                                   << "frmPrivate";
    QTest::newRow("mnuMainSearch") << "mnuMainSearch"
                                   << "frmSearch";
    QTest::newRow("mnuMainAddPrivate") << "mnuMainAddPrivate"
                                       << "frmPrivate";
    QTest::newRow("mnuMainAddFolder") << "mnuMainAddFolder"
                                      << "frmFolder";
    QTest::newRow("mnuMainRemove") << "mnuMainRemove"
                                   << "Удаление!!!";
}

// Starts each action and looks at what opens, then closes it with Escape, so the one contact must
// still be there at the end.
void TestEditing::keysAndMenuEntriesStartTheActions()
{
    QFETCH(QString, start);
    QFETCH(QString, opens);
    TempDatabase db;
    // Edit and delete do nothing on an empty list, so one row is needed for them to open anything.
    db.addContact(0, "Контакт");
    auto w = openMain();
    ModalAnswer answer = answerNextModal(Qt::Key_Escape);
    if (start.startsWith("mnu")) {
        for (QAction* a : w->mnuMain()->actions()) {
            if (a->objectName() == start) {
                a->trigger();
            }
        }
    } else {
        const QKeySequence sequence(start);
        // 0x0410 is the Cyrillic letter А. This shortcut is sent as a hand-made event so that it
        // carries the Cyrillic key code together with the control character.
        if (sequence[0].key() == Qt::Key(0x0410)) {
            // The text "\x06" is the control character of Ctrl+F, F being the sixth letter: the
            // key code names the Russian letter while the text still names F.
            QKeyEvent a(QEvent::KeyPress, 0x0410, Qt::ControlModifier, QStringLiteral("\x06"));
            QApplication::sendEvent(w->listView(), &a);
        } else {
            QTest::keySequence(w->listView(), sequence);
        }
    }
    QVERIFY(answer.wasShown());
    // The program's own dialogs are recognised by object names starting with "frm"; the delete
    // question has no such name and is recognised by its title.
    QCOMPARE(answer.objectName().startsWith("frm") ? answer.objectName() : answer.title(), opens);
    QCOMPARE(db.rows("SELECT FULLNAME FROM TBL_PRIVATE"), QStringList{"Контакт"});
}

// Creates the QApplication that initTestCase sets up and runs the slots. The include that follows
// brings in the meta-object code which Q_OBJECT needs for a class defined in a .cpp file.
QTEST_MAIN(TestEditing)
#include "TestEditing.moc"
