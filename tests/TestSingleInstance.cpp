// One running copy per user and database file, with the programs as
// processes under a real X server (run under xvfb-run) with a window manager
// and a notification area that the test starts: a second start on the same
// file brings the first copy's window to the front, in normal state, and
// ends with status 0; another file gets a copy of its own; the socket a
// killed copy leaves behind does not keep the next start from running.
#include "DesktopTools.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

QString programPath(const QString& program)
{
    return qEnvironmentVariable(program == "Vestrel" ? "VESTREL" : "DOLMIRA");
}

QString titleOf(const QString& program)
{
    return program == "Vestrel" ? "Вестрел" : "Долмира";
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void secondStartBringsTheFirstWindowBack_data();
    void secondStartBringsTheFirstWindowBack();
    void anotherFileGetsACopyOfItsOwn_data();
    void anotherFileGetsACopyOfItsOwn();
    void aKilledCopyDoesNotBlockTheNextStart();

private:
    // Starts `program` on `file` and waits for its window; empty when none came.
    QString start(QProcess& p, const QString& program, const QString& file);
    // A fresh database file in the test's folder.
    QString newFile(const QString& name);

    QProcess m_windowManager;
    QProcess m_panel;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (run under xvfb-run)");
    for (const char* program : {"Vestrel", "Dolmira"}) {
        QVERIFY2(QFile::exists(programPath(program)), program);
    }
    m_dir = std::make_unique<QTemporaryDir>();
    // The sockets and the installed mode's folder stay inside the test.
    QVERIFY(QDir().mkpath(m_dir->filePath("runtime")));
    QFile::setPermissions(m_dir->filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->filePath("runtime")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath("data")));
    qputenv("QT_QPA_PLATFORM", "xcb");
    m_windowManager.start("openbox", {});
    QVERIFY(m_windowManager.waitForStarted());
    m_panel.start("tint2", {});
    QVERIFY(m_panel.waitForStarted());
    QTest::qWait(1000); // the window manager and the panel take over the screen
}

void TestSingleInstance::cleanupTestCase()
{
    stopProcess(m_panel);
    stopProcess(m_windowManager);
}

QString TestSingleInstance::newFile(const QString& name)
{
    const QString path = m_dir->filePath(name);
    std::string error;
    if (!CreateBaseFile(path.toStdString(), error)) {
        qWarning("%s", error.c_str());
    }
    return path;
}

QString TestSingleInstance::start(QProcess& p, const QString& program, const QString& file)
{
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(programPath(program), {"--database", file});
    if (!p.waitForStarted()) {
        return {};
    }
    // The same window for 1.5 s: Vestrel's splash comes and goes first.
    QString window;
    int same = 0;
    for (int i = 0; i < 100 && same < 5 && p.state() == QProcess::Running; ++i) {
        QTest::qWait(300);
        const QString found = visibleWindow(p.processId(), titleOf(program));
        same = !found.isEmpty() && found == window ? same + 1 : 0;
        window = found;
    }
    return same >= 5 ? window : QString();
}

void TestSingleInstance::secondStartBringsTheFirstWindowBack_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("throughALink"); // the second start names the file by another path
    QTest::newRow("Vestrel minimised") << "Vestrel" << false;
    QTest::newRow("Vestrel, the file through a link") << "Vestrel" << true;
    QTest::newRow("Dolmira hidden in the tray") << "Dolmira" << false;
    QTest::newRow("Dolmira, the file through a link") << "Dolmira" << true;
}

void TestSingleInstance::secondStartBringsTheFirstWindowBack()
{
    QFETCH(QString, program);
    QFETCH(bool, throughALink);
    const QString file = newFile(QString("%1-%2.mdb").arg(program).arg(throughALink));
    QString other = file;
    if (throughALink) {
        other = m_dir->filePath(QString("link-%1").arg(program));
        QVERIFY(QFile::link(file, other));
    }
    QProcess first;
    auto stop = qScopeGuard([&] { stopProcess(first); });
    const QString window = start(first, program, file);
    QVERIFY2(!window.isEmpty(), "the first copy shows no window");

    // Dolmira hides into the tray, Vestrel stays minimised in the task bar.
    // A window the window manager is still taking over may miss the request:
    // it is sent until it took effect.
    const auto minimised = [&] {
        return program == "Dolmira" ? visibleWindow(first.processId(), titleOf(program)).isEmpty() : !isNormal(window);
    };
    for (int i = 0; i < 20 && !minimised(); ++i) {
        runTool("xdotool", {"windowminimize", window});
        QTest::qWait(300);
    }
    QVERIFY(minimised());

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(programPath(program), {"--database", other});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(visibleWindow(first.processId(), titleOf(program)), window, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(isNormal(window), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 5000);
    QCOMPARE(first.state(), QProcess::Running);
}

void TestSingleInstance::anotherFileGetsACopyOfItsOwn_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("Vestrel") << "Vestrel";
    QTest::newRow("Dolmira") << "Dolmira";
}

void TestSingleInstance::anotherFileGetsACopyOfItsOwn()
{
    QFETCH(QString, program);
    QProcess first;
    QProcess second;
    auto stop = qScopeGuard([&] {
        stopProcess(second);
        stopProcess(first);
    });
    QVERIFY(!start(first, program, newFile(program + "-a.mdb")).isEmpty());
    QVERIFY(!start(second, program, newFile(program + "-b.mdb")).isEmpty());
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(second.state(), QProcess::Running);
}

void TestSingleInstance::aKilledCopyDoesNotBlockTheNextStart()
{
    const QString file = newFile("killed.mdb");
    QProcess killed;
    QVERIFY(!start(killed, "Dolmira", file).isEmpty());
    ::kill(pid_t(killed.processId()), SIGKILL); // its socket stays behind
    QVERIFY(killed.waitForFinished());

    QProcess next;
    auto stop = qScopeGuard([&] { stopProcess(next); });
    QVERIFY2(!start(next, "Dolmira", file).isEmpty(), "the next start shows no window");
    QCOMPARE(next.state(), QProcess::Running);

    // And it serves the starts after it.
    QProcess third;
    third.start(programPath("Dolmira"), {"--database", file});
    QVERIFY(third.waitForFinished(15000));
    QCOMPARE(third.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
