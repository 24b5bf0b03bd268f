// The phone directory's windows under a real X server with a window manager
// that the test starts itself (run under xvfb-run): where the window manager
// puts the search window and where it comes back after the user moved it,
// and the start-up error report in front of the splash, with the keyboard.
#include "Application.h"
#include "ConnectDatabase.h"
#include "ContactListView.h"
#include "Database.h"
#include "DesktopWaits.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "Vestrel.h"
#include "frmMain.h"
#include "frmSearch.h"
#include "frmSplash.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

struct ProgramEnded
{
};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The window manager's client windows, bottom to top.
QList<WId> stacking()
{
    const QString out = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QList<WId> ids;
    const qsizetype hash = out.indexOf(QLatin1Char('#'));
    if (hash < 0) {
        return ids;
    }
    for (const QString& part : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const WId id = part.trimmed().toULongLong(&ok, 16);
        if (ok) {
            ids << id;
        }
    }
    return ids;
}

// The window that has the keyboard, as the X server says.
WId activeWindow()
{
    return run("xdotool", {"getactivewindow"}).trimmed().toULongLong();
}

// Where the window's inside is on the screen, as the X server says.
QPoint placeOf(const QWidget* w)
{
    const QString out = run("xwininfo", {"-id", QString::number(w->winId())});
    const auto field = [&out](const char* name) {
        const qsizetype at = out.indexOf(QLatin1String(name));
        return at < 0 ? -1 : out.mid(at + qsizetype(qstrlen(name))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
}

// True when the program asked for a place of its own in the window's size
// hints (a window left to the window manager asks for none).
bool programGavePosition(const QWidget* w)
{
    const QString hints = run("xprop", {"-id", QString::number(w->winId()), "WM_NORMAL_HINTS"});
    return hints.contains(QLatin1String("program specified location")) ||
           hints.contains(QLatin1String("user specified location"));
}

// Waits until the window manager has taken `w` over and put it somewhere
// other than `from`, and left it there over a few looks in a row.
QPoint settledPlace(const QWidget* w, QPoint from = QPoint(-1, -1))
{
    static_cast<void>(waitForManaged(quint32(w->winId())));
    QPoint last = placeOf(w);
    int same = 0;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QPoint now = placeOf(w);
            same = now == last && now != from && now != QPoint(-1, -1) ? same + 1 : 0;
            last = now;
            return same >= 3;
        },
        30000)); // the caller checks where it is
    return last;
}

} // namespace

class TestVestrelWindowManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void searchWindowIsPlacedByTheWindowManagerAndComesBackWhereLeft();
    void startupErrorIsInFrontWithTheKeyboard_data();
    void startupErrorIsInFrontWithTheKeyboard();

private:
    QProcess m_windowManager;
};

void TestVestrelWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb") {
        QSKIP("needs an X server (run under xvfb-run)");
    }
    SetUpApplication(*qApp);
    const QString failure = startWindowManager(m_windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestVestrelWindowManager::cleanupTestCase()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(3000)) {
            m_windowManager.kill();
            m_windowManager.waitForFinished();
        }
    }
}

void TestVestrelWindowManager::cleanup()
{
    SetProgramEndForTesting({});
    SetDatabasePathForTesting({});
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestVestrelWindowManager::searchWindowIsPlacedByTheWindowManagerAndComesBackWhereLeft()
{
    TempDatabase db;
    db.addContact(0, "Иванов");
    auto w = std::make_unique<frmMain>();
    w->Form_Load();
    w->move(200, 150);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), 30000));
    const QPoint mainPlace = settledPlace(w.get());

    // Each opening: where the window shows, then what the user does there.
    QList<QPoint> shownAt;
    bool positionAsked = true;
    QString transientFor;
    QString typed;
    const auto openSearch = [&](const std::function<void(frmSearch*)>& then) {
        ModalAnswer answer = answerNextModal([&, then](QWidget* modal) {
            auto* search = qobject_cast<frmSearch*>(modal);
            QVERIFY(search);
            QVERIFY(QTest::qWaitForWindowExposed(search, 30000));
            shownAt << settledPlace(search);
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), search->winId(), 30000); // it has the keyboard
            then(search);
            QTest::keyClick(search, Qt::Key_Escape);
        });
        w->mnuMainSearch_Click();
        QVERIFY(answer.wasShown());
    };

    openSearch([&](frmSearch* search) {
        positionAsked = programGavePosition(search);
        transientFor = run("xprop", {"-id", QString::number(search->winId()), "WM_TRANSIENT_FOR"});
        // The user drags the window by its title bar to another place.
        const QPoint before = placeOf(search);
        const QPoint grip = before + QPoint(60, -8);
        run("xdotool", {"mousemove",
                        QString::number(grip.x()),
                        QString::number(grip.y()),
                        "sleep",
                        "0.1",
                        "mousedown",
                        "1",
                        "sleep",
                        "0.1",
                        "mousemove_relative",
                        "--",
                        "40",
                        "40",
                        "sleep",
                        "0.1",
                        "mousemove_relative",
                        "--",
                        "100",
                        "200",
                        "sleep",
                        "0.2",
                        "mouseup",
                        "1"});
        QVERIFY2(waitForPointerFree(), "the window manager did not end the move");
        shownAt << settledPlace(search, before);
        search->txtFind->setText("Иван");
    });
    openSearch([&](frmSearch* search) { typed = search->txtFind->text(); });
    openSearch([](frmSearch*) {});

    qInfo() << "main at" << mainPlace << "search shown at" << shownAt;
    // Left to the window manager the first time: not the program's own
    // centring over the main window, which covered the rows it selects.
    QVERIFY(!positionAsked);
    // Kept above the main window, and out of the task bar, as its window.
    QVERIFY2(transientFor.contains(QStringLiteral("0x%1").arg(w->winId(), 0, 16)), qPrintable(transientFor));
    // Where the window manager puts a new window is where there is room: the
    // rows of the main window stay uncovered.
    QVERIFY2(!QRect(mainPlace, w->size()).intersects(QRect(shownAt.at(0), w->searchWindow()->size())),
             "the search window covers the main window");
    QCOMPARE(shownAt.size(), 4);
    QVERIFY2(shownAt.at(1) != shownAt.at(0), "the user's move did not arrive");
    // Back where the user left it, each time, without creeping.
    QCOMPARE(shownAt.at(2), shownAt.at(1));
    QCOMPARE(shownAt.at(3), shownAt.at(1));
    QCOMPARE(typed, QStringLiteral("Иван"));
}

void TestVestrelWindowManager::startupErrorIsInFrontWithTheKeyboard_data()
{
    QTest::addColumn<QByteArray>("content"); // what base.mdb holds; null: there is no file
    QTest::newRow("no base.mdb") << QByteArray();
    QTest::newRow("not a database") << QByteArray("это не база данных, а просто текст\n").repeated(200);
}

void TestVestrelWindowManager::startupErrorIsInFrontWithTheKeyboard()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    SetDatabasePathForTesting(path);
    SetProgramEndForTesting([] { throw ProgramEnded{}; });

    QString title;
    bool splashShown = true;
    bool onTop = false;
    bool hasKeyboard = false;
    // Once the report is up and the window manager has given the keyboard
    // to a window, look at the screen, then press Enter from outside: it
    // goes to whichever window has the keyboard.
    ModalAnswer report = answerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        QVERIFY(QTest::qWaitForWindowExposed(modal, 30000));
        QVERIFY(waitForManaged(quint32(modal->winId())));
        // Checked below: where the keyboard went is what the test reports.
        static_cast<void>(QTest::qWaitFor([&] { return activeWindow() == modal->winId(); }, 30000));
        splashShown = false;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            splashShown |= qobject_cast<frmSplash*>(top) && top->isVisible();
        }
        const QList<WId> stack = stacking();
        onTop = !stack.isEmpty() && stack.last() == modal->winId();
        hasKeyboard = activeWindow() == modal->winId();
        run("xdotool", {"key", "Return"});
        // Had another window the keyboard, the report is still open: answer
        // it here, so that the test goes on to report what it saw.
        QPointer<QWidget> box = modal;
        if (!QTest::qWaitFor([&] { return !box || !box->isVisible(); }, 15000)) {
            hasKeyboard = false;
            box->close();
        }
    });
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, Main());
    QVERIFY(report.wasShown());
    QCOMPARE(title, QStringLiteral("Ошибка"));
    QVERIFY2(!splashShown, "the splash is still on the screen with the report");
    QVERIFY2(onTop, "the report is not the topmost window");
    QVERIFY2(hasKeyboard, "the report does not have the keyboard");
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<frmMain*>(top) || !top->isVisible());
    }
}

QTEST_MAIN(TestVestrelWindowManager)
#include "TestVestrelWindowManager.moc"
