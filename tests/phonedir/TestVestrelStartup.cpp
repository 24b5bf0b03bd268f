// The start of the phone directory: the splash, then the main window with
// the database open and the root listed, then the splash closes and the
// reminders show; a database that cannot be opened ends it first.
#include "Application.h"
#include "Clock.h"
#include "ConnectDatabase.h"
#include "ContactListView.h"
#include "Database.h"
#include "FileContents.h"
#include "GroupTreeView.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "Vestrel.h"
#include "frmMain.h"
#include "frmSplash.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <optional>

namespace {

// Runs the program's real Main() and checks what it showed and in which order, through an event
// filter on the application that logs windows by object name. Where the program would end, a hook
// throws ProgramEnded instead, so control comes back to the test. The splash's own looks and its
// closing on keys and clicks are tested on a frmSplash made alone. The end hook and the pinned
// clock outlive a single test, so cleanup resets them after each one.
struct ProgramEnded
{
};

// Notes the windows' showing and closing, and what the main window holds
// at the moment the splash closes.
class StartWatcher : public QObject
{
public:
    QStringList events;
    QString atSplashClose;
    // Stays -1 until a main window shows, so a start that never gets that far also fails the check
    // for at least 990 ms.
    qint64 splashToMainMs = -1;

protected:
    // Only observes: it returns false on every path, so each event still reaches its window.
    // Objects that are not widgets, and widgets inside a window, are passed over.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow()) {
            return false;
        }
        const QString name = widget->objectName();
        // The first Show of each name counts; showing a window again neither adds an entry nor
        // restarts the timer.
        if (event->type() == QEvent::Show && !events.contains("show " + name)) {
            events << "show " + name;
            if (name == "frmSplash") {
                m_timer.start();
            } else if (name == "frmMain") {
                splashToMainMs = m_timer.elapsed();
            }
        } else if (event->type() == QEvent::Close && name == "frmSplash") {
            events << "close frmSplash";
            // A filter runs before the watched object handles the event, so this is the main
            // window's state while the splash is still closing, not after.
            atSplashClose = mainState();
        }
        return false;
    }

private:
    // Packs the state into one string, so that a single comparison checks all of it and a failure
    // prints it whole. With one group and one contact in the root, nodes=2 counts the root and the
    // group, and rows=2 the group and the contact.
    static QString mainState()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* main = qobject_cast<frmMain*>(w)) {
                return QStringLiteral("open=%1 visible=%2 nodes=%3 selected=%4 rows=%5 full=%6")
                    .arg(dbConnection().isOpen())
                    .arg(main->isVisible())
                    .arg(main->treeView()->nodes()->nodeCount())
                    .arg(main->treeView()->selectedKey())
                    .arg(main->listView()->count())
                    .arg(main->lblFull()->text());
            }
        }
        return QStringLiteral("no main window");
    }
    QElapsedTimer m_timer;
};

} // namespace

class TestVestrelStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startsInOrder();
    void unopenableDatabaseEndsBeforeTheMainWindowShows_data();
    void unopenableDatabaseEndsBeforeTheMainWindowShows();
    void splashShowsNameAndVersion();
    void splashClosesOnKeysThatTypeACharacter_data();
    void splashClosesOnKeysThatTypeACharacter();
    void splashClosesOnAClickOnItsFrame();
};

void TestVestrelStartup::initTestCase()
{
    SetUpApplication(*qApp);
}

void TestVestrelStartup::cleanup()
{
    // A failed check returns from its test at once, so the resets belong here and not at the end
    // of the tests. They also come before the QCOMPARE below, which could itself return early.
    SetProgramEndForTesting({});
    Clock::unpin();
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestVestrelStartup::startsInOrder()
{
    // With the clock at 3 March 2026, the contact's 5 March is two days ahead; the expected events
    // end with frmAlert for it.
    Clock::pin(QDateTime(QDate(2026, 3, 3), QTime(9, 0)));
    TempDatabase db;
    db.addGroup("Друзья");
    db.addContact(0, "Именинница", "2000-03-05");
    StartWatcher watcher;
    qApp->installEventFilter(&watcher);
    // The main window deletes itself after closing; the QPointer then turns null, which the last
    // check of this test waits for.
    QPointer<frmMain> w = Main();
    qApp->removeEventFilter(&watcher);
    QVERIFY(w);
    QCOMPARE(watcher.events, (QStringList{"show frmSplash", "show frmMain", "close frmSplash", "show frmAlert"}));
    QCOMPARE(watcher.atSplashClose, QStringLiteral("open=1 visible=1 nodes=2 selected=FLD0 rows=2 full=Друзья      "));
    QVERIFY2(watcher.splashToMainMs >= 990, qPrintable(QString::number(watcher.splashToMainMs)));
    QVERIFY(!qApp->findChild<frmSplash*>());
    bool splashLeft = false;
    QWidget* alert = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        splashLeft |= top->objectName() == "frmSplash" && top->isVisible();
        if (top->objectName() == "frmAlert" && top->isVisible()) {
            alert = top;
        }
    }
    QVERIFY(!splashLeft);
    QVERIFY(alert);
    alert->close();
    QTest::qWait(0);
    // Closing the main window tells the program to end.
    bool unloaded = false;
    // The signal has to arrive within close() itself, as the flag is checked without waiting; the
    // deletion may come later, from the event loop.
    connect(w, &frmMain::unloaded, this, [&] { unloaded = true; });
    w->close();
    QVERIFY(unloaded);
    QTRY_VERIFY(!w); // it deletes itself
}

void TestVestrelStartup::unopenableDatabaseEndsBeforeTheMainWindowShows_data()
{
    QTest::addColumn<QString>("sql"); // what the file holds besides its tables; empty: there is no file
    // A %1 here stands for the database's path, known only once the test has made the file; the
    // test fills it in before comparing.
    QTest::addColumn<QString>("words");
    QTest::newRow("no such file") << ""
                                  << "Не удалось открыть файл базы данных";
    QTest::newRow("a trigger of someone else's")
        << "CREATE TRIGGER wipe AFTER INSERT ON TBL_PRIVATE BEGIN DELETE FROM TBL_PROBLEMS; END"
        << "содержит чужие объекты (триггеры, представления): он не открыт.\nФайл «%1»: триггер «wipe»";
    QTest::newRow("a view of someone else's") << "CREATE VIEW everyone AS SELECT FULLNAME, PHONE FROM TBL_PRIVATE"
                                              << "представление «everyone»";
}

void TestVestrelStartup::unopenableDatabaseEndsBeforeTheMainWindowShows()
{
    QFETCH(QString, sql);
    QFETCH(QString, words);
    QTemporaryDir dir;
    std::optional<TempDatabase> db;
    QByteArray before;
    if (sql.isEmpty()) {
        SetDatabasePathForTesting(dir.filePath("base.mdb")); // no such file
    } else {
        db.emplace(); // points the programs at its file
        db->addContact(0, "Анна");
        db->addTask("2026-03-03 10:00:00", "Позвонить");
        db->exec(sql);
        // Taken after the test's own last write, so a different hash later means that Main()
        // changed a file it refused to open.
        before = fileHash(db->path());
    }
    // The exception leaves Main() at the point where the process would have ended and unwinds to
    // the check below.
    SetProgramEndForTesting([] { throw ProgramEnded{}; });
    StartWatcher watcher;
    qApp->installEventFilter(&watcher);
    // Set up before Main(), because the report is modal and holds up that call until it is
    // answered.
    ModalAnswer report = answerNextModal(Qt::Key_Enter);
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, Main());
    qApp->removeEventFilter(&watcher);
    SetDatabasePathForTesting({});
    QVERIFY(report.wasShown());
    QCOMPARE(report.title(), QStringLiteral("Ошибка"));
    QCOMPARE(report.icon(), QMessageBox::Critical);
    QVERIFY2(report.text().contains(words.arg(db ? db->path() : QString())), qPrintable(report.text()));
    if (db) {
        QCOMPARE(fileHash(db->path()), before);
    }
    // The log would catch a main window that showed and went again; the loop below catches one
    // that was created but never shown.
    QVERIFY(!watcher.events.contains("show frmMain"));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<frmMain*>(top));
        if (top->objectName() == "frmSplash") {
            top->close(); // the program would have ended with it
        }
    }
    QTest::qWait(0);
}

void TestVestrelStartup::splashShowsNameAndVersion()
{
    auto* splash = new frmSplash;
    splash->show();
    QCOMPARE(splash->size(), QSize(492, 283));
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    const auto text = [&](const char* name) { return splash->findChild<QLabel*>(name)->text(); };
    QCOMPARE(text("lblCompanyProduct"), QStringLiteral("Morvane Software"));
    QCOMPARE(text("lblProductName"), QStringLiteral("Вестрел"));
    QCOMPARE(text("lblVersion"), QStringLiteral("Версия 1.0.29"));
    QCOMPARE(text("lblWarning"), QStringLiteral("Загрузка..."));
    QVERIFY(!splash->findChild<QLabel*>("imgLogo")->pixmap().isNull());
    QCOMPARE(splash->findChild<QLabel*>("lblProductName")->font().pointSizeF(), 32.25);
    QVERIFY(splash->findChild<QLabel*>("lblProductName")->font().bold());
    // The version stays inside the frame.
    QVERIFY(
        splash->findChild<QWidget*>("Frame1")->rect().contains(splash->findChild<QLabel*>("lblVersion")->geometry()));
    splash->close();
}

// Enter, Escape and Backspace produce control characters, so they count as typing; Shift alone, F1
// and the arrow produce no text and must leave the splash open.
void TestVestrelStartup::splashClosesOnKeysThatTypeACharacter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << true;
    QTest::newRow("letter") << int(Qt::Key_X) << true;
    QTest::newRow("space") << int(Qt::Key_Space) << true;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << false;
    QTest::newRow("arrow") << int(Qt::Key_Left) << false;
}

void TestVestrelStartup::splashClosesOnKeysThatTypeACharacter()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    // Turns null when the splash is deleted, so the test sees that it was destroyed and not merely
    // hidden.
    QPointer<frmSplash> splash = new frmSplash;
    splash->show();
    QTest::keyClick(splash.data(), Qt::Key(key));
    QTest::qWait(0);
    // Delivers a pending deleteLater() now; ordinary event processing may hold it back until
    // control returns to an outer event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(splash.isNull(), closes);
    // Keys that must not close the splash leave it open, so it is closed here before cleanup looks
    // for leftover windows.
    if (splash) {
        splash->close();
    }
}

void TestVestrelStartup::splashClosesOnAClickOnItsFrame()
{
    QPointer<frmSplash> splash = new frmSplash;
    splash->show();
    // The click goes to the child Frame1, in its own coordinates, not to the splash, so it must
    // have its effect from there too.
    QTest::mouseClick(splash->findChild<QWidget*>("Frame1"), Qt::LeftButton, {}, QPoint(300, 250));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash.isNull());
}

QTEST_MAIN(TestVestrelStartup)
#include "TestVestrelStartup.moc"
