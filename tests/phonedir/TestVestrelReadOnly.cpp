// The directory on a file it may only read: the window's title says so from
// the start, before any change is tried, and a refused change says why.
#include "Application.h"
#include "Database.h"
#include "MainWindowFixture.h"
#include "ModalAnswer.h"
#include "ReadOnlyPath.h"
#include "TempDatabase.h"
#include "frmMain.h"

#include <QTest>
#include <optional>

// Opens the main window once per data row, on a temporary database that is left writable, made
// read-only itself, or put in a read-only folder, and compares the title and the listed rows.
// Order matters within a row: the group is added while the file can still be written, then the
// path is restricted, then the window opens.
class TestVestrelReadOnly : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void theTitleSaysReadOnlyBeforeTheFirstChange_data();
    void theTitleSaysReadOnlyBeforeTheFirstChange();
};

void TestVestrelReadOnly::initTestCase()
{
    SetUpApplication(*qApp);
}

void TestVestrelReadOnly::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestVestrelReadOnly::theTitleSaysReadOnlyBeforeTheFirstChange_data()
{
    QTest::addColumn<QString>("readOnly"); // "", "file" or "folder"
    QTest::addColumn<QString>("title");
    QTest::newRow("writable") << ""
                              << "Вестрел";
    QTest::newRow("a read-only file") << "file"
                                      << "Вестрел — только чтение";
    QTest::newRow("a read-only folder") << "folder"
                                        << "Вестрел — только чтение";
}

void TestVestrelReadOnly::theTitleSaysReadOnlyBeforeTheFirstChange()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, title);
    TempDatabase db;
    db.addGroup("Друзья");
    // Stays empty for the writable row. Being declared after db, it is destroyed before it, so the
    // restriction object is gone by the time the TempDatabase goes.
    std::optional<ReadOnlyPath> guard;
    if (!readOnly.isEmpty()) {
        guard.emplace(readOnly == "file" ? db.path() : db.folder());
        if (!guard->ok()) {
            QSKIP("no way to make a file or folder read-only here");
        }
    }
    auto w = openMain();
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(texts(*w), QStringList{"Друзья"}); // still read
    // The window goes before the connection it reads through is closed, and both before guard and
    // db leave scope.
    w.reset();
    CloseDatabase();
}

QTEST_MAIN(TestVestrelReadOnly)
#include "TestVestrelReadOnly.moc"
