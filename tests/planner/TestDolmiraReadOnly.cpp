// The planner on a file it may only read: the window's title and the tray
// icon's tooltip say so from the start, before any change is tried.
#include "Clock.h"
#include "Database.h"
#include "ModalAnswer.h"
#include "ReadOnlyPath.h"
#include "RowListView.h"
#include "TempDatabase.h"
#include "TrayIcon.h"
#include "frmProblems.h"

#include <QTest>
#include <optional>

// One test runs for a writable file, a read-only file and a read-only folder. It writes a task
// while that is still possible, takes the write access away, opens the task window and compares
// title, tooltip and list.
class TestDolmiraReadOnly : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void theTitleSaysReadOnlyBeforeTheFirstChange_data();
    void theTitleSaysReadOnlyBeforeTheFirstChange();
};

void TestDolmiraReadOnly::init()
{
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)));
    TrayIcon::SetAvailableForTesting(std::nullopt);
}

void TestDolmiraReadOnly::cleanup()
{
    Clock::unpin();
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestDolmiraReadOnly::theTitleSaysReadOnlyBeforeTheFirstChange_data()
{
    QTest::addColumn<QString>("readOnly"); // "", "file" or "folder"
    QTest::addColumn<QString>("title");
    QTest::newRow("writable") << ""
                              << "Долмира";
    QTest::newRow("a read-only file") << "file"
                                      << "Долмира — только чтение";
    QTest::newRow("a read-only folder") << "folder"
                                        << "Долмира — только чтение";
}

void TestDolmiraReadOnly::theTitleSaysReadOnlyBeforeTheFirstChange()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, title);
    TempDatabase db;
    // Written before the guard below is in place; afterwards the file may refuse it.
    db.addTask("2006-02-10 08:00:00", "позвонить");
    // Stays empty in the writable row. Declared after db, it is destroyed before it, so the guard
    // has ended when the database's folder goes.
    std::optional<ReadOnlyPath> guard;
    if (!readOnly.isEmpty()) {
        guard.emplace(readOnly == "file" ? db.path() : db.folder());
        if (!guard->ok()) {
            // Skips only this data row; the others still run.
            QSKIP("no way to make a file or folder read-only here");
        }
    }
    {
        // The window lives in a block of its own so that it is destroyed before the database is
        // closed.
        frmProblems w;
        w.show();
        QCOMPARE(w.windowTitle(), title);
        QCOMPARE(w.cTray()->ToolTipText(), title);
        QCOMPARE(w.ListView()->count(), 1); // still read
    }
    // The planner's connection is closed by hand before guard and db go, so no open file is left
    // behind.
    CloseDatabase();
}

QTEST_MAIN(TestDolmiraReadOnly)
#include "TestDolmiraReadOnly.moc"
