// The open window and another program writing the same file (a second
// connection, the morvane tool): the new rows show without a click, with the
// same nodes open and the same node and row chosen, scrolled as they were;
// the window's own changes are not read twice; nothing moves while the user
// is busy with a dialog or a change of ours.
#include "Application.h"
#include "Database.h"
#include "DatabaseWatcher.h"
#include "MainWindowFixture.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "frmPrivate.h"
#include "frmSearch.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Long enough for a loaded machine; the waits end as soon as the condition holds.
constexpr int kWaitMs = 30000;

// Gives the tree's key of a group from its ID: ID 0 gives "FLD0", the key the tests expect for the
// root.
QString key(qint64 id)
{
    return QStringLiteral("FLD%1").arg(id);
}

// Looks the node up by key on each call rather than keeping an index, so the same question can be
// asked before and after the tree has changed.
bool expanded(const frmMain& w, qint64 group)
{
    return w.treeView()->isExpanded(w.treeView()->nodes()->indexOfKey(key(group)));
}

// Waits until the watcher has looked at the file `more` further times.
bool waitForLooks(const frmMain& w, int more)
{
    // The target counts from the looks already made: with 7 looks and `more` 3 the wait ends at
    // 10. The comparison is >= because more than one look may pass between two checks. qWaitFor
    // processes events meanwhile, so the window goes on working; false means the time ran out.
    const int target = w.databaseWatcher()->looks() + more;
    return QTest::qWaitFor([&] { return w.databaseWatcher()->looks() >= target; }, kWaitMs);
}

} // namespace

// Each test makes its own TempDatabase first and opens the window after it, so the window finds a
// database on opening and is destroyed before the database when the test returns, even early on a
// failed check.
class TestChangesElsewhere : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void otherWritersRowsShowInPlace_data();
    void otherWritersRowsShowInPlace();
    void ownChangesAreNotReadAgain();
    void changesGoingOnAreReadEveryFewLooks();
    void filteredListKeepsItsFilter();
    void nothingMovesWhileADialogIsOpen();
    void nothingMovesWhileATransactionOfOursIsOpen();
    void nothingMovesWhileTheBusyCursorShows();
    void morvaneImportShowsInTheOpenWindow();
};

// Qt Test runs this once before the other slots, so the application object made by QTEST_MAIN is
// set up before the first window opens.
void TestChangesElsewhere::initTestCase()
{
    SetUpApplication(*qApp);
}

// Runs after each test and each data row. A result other than 0 fails the test that has just run.
void TestChangesElsewhere::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestChangesElsewhere::otherWritersRowsShowInPlace_data()
{
    // What another program does to a file of the groups Альфа (holding
    // Альфа-1, holding Альфа-2) and Бета (holding "Контакт 00" to "Контакт 39"),
    // while the window lists Бета scrolled to "Контакт 10" with "Контакт 15" chosen.
    QTest::addColumn<QString>("change");
    // "root" is translated to the key "FLD0" in the test; any other word there is compared as the
    // key of Бета.
    QTest::addColumn<QString>("node");   // "Бета", "root"
    QTest::addColumn<QString>("chosen"); // the chosen row's text afterwards
    QTest::addColumn<QString>("top");    // the top row's text afterwards
    QTest::addColumn<int>("count");
    // Both new names sort before "Контакт 00", so 40 rows become 42 and "Контакт 10" moves from
    // position 11 to 13. The list has to follow the row, not the position.
    QTest::newRow("contacts added above") << "add above"
                                          << "Бета"
                                          << "Контакт 15"
                                          << "Контакт 10" << 42;
    // "Яков" sorts after "Контакт 39", so the chosen row goes from position 16 to 40. It stays
    // chosen, yet the list must not scroll after it.
    QTest::newRow("chosen contact renamed to the end") << "rename chosen"
                                                       << "Бета"
                                                       << "Яков"
                                                       << "Контакт 10" << 40;
    // "Контакт 03" lies above the visible part: 39 rows remain and the top row moves from position
    // 11 to 10.
    QTest::newRow("contact above the top deleted") << "delete above"
                                                   << "Бета"
                                                   << "Контакт 15"
                                                   << "Контакт 10" << 39;
    // The group goes under Альфа-2, which is not what the list shows, so only the tree may change.
    QTest::newRow("new group elsewhere") << "new group"
                                         << "Бета"
                                         << "Контакт 15"
                                         << "Контакт 10" << 40;
    // With its node gone, the window falls back to the root. Its list holds Альфа and the newly
    // added Гамма, hence 2 rows, with the first one both chosen and on top.
    QTest::newRow("listed group deleted") << "delete group"
                                          << "root"
                                          << "Альфа"
                                          << "Альфа" << 2;
}

void TestChangesElsewhere::otherWritersRowsShowInPlace()
{
    QFETCH(QString, change);
    QFETCH(QString, node);
    QFETCH(QString, chosen);
    QFETCH(QString, top);
    QFETCH(int, count);
    TempDatabase db;
    const qint64 alpha = db.addGroup("Альфа");
    const qint64 alpha1 = db.addGroup("Альфа-1", alpha);
    const qint64 alpha2 = db.addGroup("Альфа-2", alpha1);
    const qint64 beta = db.addGroup("Бета");
    // Kept so that the rename below can address the contact by ID, which stays the same while its
    // name changes.
    qint64 chosenId = 0;
    for (int i = 0; i < 40; ++i) {
        // Padding to two digits makes name order equal number order: 3 gives "Контакт 03", and the
        // row of number n stands at position n + 1.
        const qint64 id = db.addContact(beta, QStringLiteral("Контакт %1").arg(i, 2, 10, QLatin1Char('0')));
        if (i == 15) {
            chosenId = id;
        }
    }
    auto w = openMain();
    // Альфа and Альфа-1 are opened, Альфа-2 stays closed, so a refresh that opened or closed all
    // nodes alike would be noticed.
    w->treeView()->expand(w->treeView()->nodes()->indexOfKey(key(alpha)));
    w->treeView()->expand(w->treeView()->nodes()->indexOfKey(key(alpha1)));
    openGroup(*w, beta);
    ContactListView* list = w->listView();
    // Positions count from 1, so 11 is the row of "Контакт 10".
    list->scrollToTop(11);
    QVERIFY(chooseRow(*w, "Контакт 15"));
    QCOMPARE(list->item(list->topPosition()).text, QStringLiteral("Контакт 10"));
    QVERIFY2(list->topPosition() > 1, "the list must be long enough to scroll");
    w->treeView()->setFocus(); // the refresh takes the keyboard nowhere
    // The spy is attached before the change is written, so the signal cannot be missed, and after
    // the window has opened, so nothing from opening counts.
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);

    if (change == "add above") {
        db.addContact(beta, "Аа новый");
        db.addContact(beta, "Аб новый");
    } else if (change == "rename chosen") {
        db.exec("UPDATE TBL_PRIVATE SET FULLNAME = 'Яков' WHERE ID = ?", {chosenId});
    } else if (change == "delete above") {
        db.exec("DELETE FROM TBL_PRIVATE WHERE FULLNAME = 'Контакт 03'");
    } else if (change == "new group") {
        db.addGroup("Гамма", alpha2);
    } else if (change == "delete group") {
        // The contacts go before their group, so that none of them is left pointing to a missing
        // group in between.
        db.exec("DELETE FROM TBL_PRIVATE WHERE IDPARENT = ?", {beta});
        db.exec("DELETE FROM TBL_FOLDERS WHERE ID = ?", {beta});
        db.addGroup("Гамма");
    }
    // The checks follow as soon as the signal has been seen, so the window must have finished its
    // refill by the time this wait returns.
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0; }, kWaitMs));

    QCOMPARE(list->count(), count);
    QCOMPARE(list->selectedItem().text, chosen);
    QCOMPARE(list->item(list->topPosition()).text, top);
    // The detail line joins the name and six further texts with spaces. All six are empty here,
    // which leaves six spaces after the name.
    QCOMPARE(w->lblFull()->text(), chosen + QStringLiteral("      "));
    QCOMPARE(w->treeView()->selectedKey(), node == "root" ? QStringLiteral("FLD0") : key(beta));
    QVERIFY(expanded(*w, alpha));
    QVERIFY(expanded(*w, alpha1));
    // Альфа-2 has to stay closed except in the case where it gains its first child; there either
    // state is accepted.
    QVERIFY(!expanded(*w, alpha2) || change == "new group");
    QCOMPARE(QApplication::focusWidget(), w->treeView());
    if (change == "new group") {
        QCOMPARE(w->treeView()->nodes()->captionOf(key(alpha2)), QStringLiteral("Альфа-2"));
        const QModelIndex under = w->treeView()->nodes()->indexOfKey(key(alpha2));
        QCOMPARE(w->treeView()->nodes()->rowCount(under), 1);
        QCOMPARE(w->treeView()->nodes()->index(0, 0, under).data().toString(), QStringLiteral("Гамма"));
    }
    if (change == "delete group") {
        QCOMPARE(texts(*w), (QStringList{"Альфа", "Гамма"}));
        QVERIFY(!w->treeView()->nodes()->indexOfKey(key(beta)).isValid());
    }
    // One change, one refill.
    QVERIFY(waitForLooks(*w, 3));
    // Three more looks give a second reading of the same change time to show up as a second
    // signal.
    QCOMPARE(refreshed.count(), 1);
}

void TestChangesElsewhere::ownChangesAreNotReadAgain()
{
    TempDatabase db;
    db.addContact(0, "Борис");
    auto w = openMain();
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);
    // The answer is prepared before the key press, because the dialog has already come and gone
    // when keyClick returns.
    ModalAnswer added = answerNextModal([](QWidget* modal) {
        auto* d = qobject_cast<frmPrivate*>(modal);
        QVERIFY(d);
        d->txtFullname->setText("Анна");
        d->cmdOK->click();
    });
    QTest::keyClick(w->listView(), Qt::Key_Insert);
    QVERIFY(added.wasShown());
    QCOMPARE(texts(*w), (QStringList{"Анна", "Борис"}));
    // Ctrl+Delete acts on the chosen row, so Анна is chosen first; that only Борис is left
    // afterwards shows the right row went.
    QVERIFY(chooseRow(*w, "Анна"));
    ModalAnswer asked = answerNextMessageBox(QMessageBox::Yes);
    QTest::keyClick(w->listView(), Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(asked.wasShown());
    QCOMPARE(texts(*w), (QStringList{"Борис"}));
    // Four looks are more than the three after which even continuing changes are read, so a write
    // of ours mistaken for another program's would be counted by now.
    QVERIFY(waitForLooks(*w, 4));
    QCOMPARE(refreshed.count(), 0);
    // Another program's change after ours is still seen.
    db.addContact(0, "Вера");
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0; }, kWaitMs));
    QCOMPARE(texts(*w), (QStringList{"Борис", "Вера"}));
}

void TestChangesElsewhere::changesGoingOnAreReadEveryFewLooks()
{
    TempDatabase db;
    auto w = openMain();
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);
    // A new contact before each look, six looks in a row: read at the third
    // and the sixth, not at each.
    QStringList added;
    for (int i = 1; i <= 6; ++i) {
        added << QStringLiteral("Контакт %1").arg(i);
        db.addContact(0, added.last());
        // At least one look passes between two additions, so the watcher keeps finding the file
        // changed again instead of seeing one large change.
        QVERIFY(waitForLooks(*w, 1));
    }
    // The reading at the sixth look already covers the last contact, so the quiet looks after it
    // must not bring a third signal.
    QVERIFY(waitForLooks(*w, 3));
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(texts(*w), added);
}

void TestChangesElsewhere::filteredListKeepsItsFilter()
{
    TempDatabase db;
    db.addContact(0, "Анна");
    db.addContact(0, "Борис");
    auto w = openMain();
    ModalAnswer filtered = answerNextModal([](QWidget* modal) {
        auto* s = qobject_cast<frmSearch*>(modal);
        QVERIFY(s);
        // The filter ignores case and matches inside a name: "анн" finds both "Анна" and "Жанна".
        s->txtFind->setText("анн");
        s->cmdFilter->click();
        // Escape only closes the dialog; the filter set just before stays on, as the list checked
        // below shows.
        QTest::keyClick(s->txtFind, Qt::Key_Escape);
    });
    w->mnuMainSearch_Click();
    QVERIFY(filtered.wasShown());
    QCOMPARE(texts(*w), QStringList{"Анна"});
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);
    // One new name passes the filter and one does not, so the refresh must take in new rows and
    // still leave out those the filter rejects.
    db.addContact(0, "Жанна");
    db.addContact(0, "Вера");
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0; }, kWaitMs));
    QVERIFY(w->bShowAll);
    QVERIFY2(
        texts(*w) == (QStringList{"Анна", "Жанна"}),
        qPrintable(texts(*w).join('|') + " by " + w->sOrderBy + ", refreshes: " + QString::number(refreshed.count())));
}

void TestChangesElsewhere::nothingMovesWhileADialogIsOpen()
{
    TempDatabase db;
    db.addContact(0, "Борис");
    auto w = openMain();
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);
    QStringList listedMeanwhile;
    // Results are carried out of the callback and checked after the dialog has closed. A failed
    // check inside would return from the callback before Cancel is clicked and leave the dialog
    // open.
    bool looked = false;
    ModalAnswer edited = answerNextModal([&](QWidget* modal) {
        db.addContact(0, "Анна");
        // The watcher goes on counting looks under the dialog; it only holds back the signal,
        // which is why this wait can end.
        looked = waitForLooks(*w, 4);
        listedMeanwhile = texts(*w);
        qobject_cast<frmPrivate*>(modal)->cmdCancel->click();
    });
    QTest::keyClick(w->listView(), Qt::Key_Return);
    QVERIFY(edited.wasShown());
    QVERIFY(looked);
    QCOMPARE(listedMeanwhile, (QStringList{"Борис"}));
    // Once the dialog is gone, the change shows.
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0; }, kWaitMs));
    QCOMPARE(texts(*w), (QStringList{"Анна", "Борис"}));
    // Анна now stands above Борис, so the choice has followed the row from position 1 to 2.
    QCOMPARE(w->listView()->selectedItem().text, QStringLiteral("Борис"));
}

void TestChangesElsewhere::nothingMovesWhileATransactionOfOursIsOpen()
{
    TempDatabase db;
    db.addContact(0, "Борис");
    auto w = openMain();
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);
    // Written before the transaction begins, so the change is already waiting to be read when the
    // transaction opens.
    db.addContact(0, "Анна");
    {
        // The transaction lasts until the closing brace; only after it may the wait below see the
        // signal.
        WriteTransaction ours;
        QVERIFY(waitForLooks(*w, 4));
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(texts(*w), (QStringList{"Борис"}));
    }
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0; }, kWaitMs));
    QCOMPARE(texts(*w), (QStringList{"Анна", "Борис"}));
}

void TestChangesElsewhere::nothingMovesWhileTheBusyCursorShows()
{
    TempDatabase db;
    db.addContact(0, "Борис");
    auto w = openMain();
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);
    db.addContact(0, "Анна");
    QApplication::setOverrideCursor(Qt::WaitCursor); // as an import shows it while it reads its file
    // Everything is gathered first and checked only after the cursor is restored. A failed check
    // returns at once and would leave the override cursor set for the tests that follow.
    const bool looked = waitForLooks(*w, 4);
    const int refreshedMeanwhile = int(refreshed.count());
    const QStringList listedMeanwhile = texts(*w);
    QApplication::restoreOverrideCursor();
    QVERIFY(looked);
    QCOMPARE(refreshedMeanwhile, 0);
    QCOMPARE(listedMeanwhile, QStringList{"Борис"});
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0; }, kWaitMs));
    QCOMPARE(texts(*w), (QStringList{"Анна", "Борис"}));
}

void TestChangesElsewhere::morvaneImportShowsInTheOpenWindow()
{
    TempDatabase db;
    db.addContact(0, "Борис");
    auto w = openMain();
    QSignalSpy refreshed(w->databaseWatcher(), &DatabaseWatcher::changedElsewhere);
    const QString card = QDir(db.folder()).filePath("in.vcf");
    QFile file(card);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The category names a group that does not exist yet, so the import has to create it as well
    // as the contact.
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Вера Импортова\r\nCATEGORIES:Из файла\r\nEND:VCARD\r\n");
    // Closing writes out what is still buffered, so the tool reads the complete card.
    file.close();
    QProcess tool;
    // The tool's path comes from the environment variable MORVANE. If it is not set, the start
    // fails and the next check reports the process error.
    tool.start(qEnvironmentVariable("MORVANE"), {"--database", db.path(), "import", card});
    // waitForFinished does not run the window's event loop, so the window gets to react only after
    // the tool has ended.
    QVERIFY2(tool.waitForFinished(kWaitMs), qPrintable(tool.errorString()));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QTest::qWaitFor([&] { return refreshed.count() > 0; }, kWaitMs));
    // The tool chose the group's ID, so it is read back from the file. A missing row would give 0,
    // which the next check rejects.
    const qint64 group = db.value("SELECT ID FROM TBL_FOLDERS WHERE FULLNAME = 'Из файла'").toLongLong();
    QVERIFY(group > 0);
    QCOMPARE(w->treeView()->nodes()->captionOf(key(group)), QStringLiteral("Из файла"));
    // Groups come before contacts whatever their names, so "Из файла" precedes "Борис". Вера is
    // not listed here because she belongs to the new group.
    QCOMPARE(texts(*w), (QStringList{"Из файла", "Борис"}));
    QCOMPARE(w->listView()->selectedItem().text, QStringLiteral("Борис"));
}

QTEST_MAIN(TestChangesElsewhere)
#include "TestChangesElsewhere.moc"
