// One running copy per user and database file, with the programs as
// processes under a real X server (run under xvfb-run) with a window manager
// and a notification area that the test starts: a second start on the same
// file brings the first copy's window to the front, in normal state, and
// ends with status 0; another file gets a copy of its own; the socket a
// killed copy leaves behind does not keep the next start from running. A
// vCard given to Vestrel, at its start or to a later start handed over to
// the first, is imported with its report. Without a runtime folder, another
// user (a real second uid: the test runs as root) listening where the
// programs look for their first copy neither stops a start nor learns of it.
#include "DesktopTools.h"
#include "DesktopWaits.h"
#include "ForeignListener.h"
#include "Schema.h"
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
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
    void aVCardGivenToVestrelIsImported_data();
    void aVCardGivenToVestrelIsImported();
    void anotherUsersListenerDoesNotStopTheStart_data();
    void anotherUsersListenerDoesNotStopTheStart();

private:
    // Starts `program` on `file` and waits for its window; empty when none came.
    QString start(QProcess& p, const QString& program, const QString& file, const QStringList& more = {});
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
    const QString failure = startWindowManager(m_windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_panel.start("tint2", {});
    QVERIFY(m_panel.waitForStarted());
    // Dolmira hides into the notification area only when there is one.
    QVERIFY2(waitForTrayOwner(), "the panel's notification area did not come");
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

QString TestSingleInstance::start(QProcess& p, const QString& program, const QString& file, const QStringList& more)
{
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(programPath(program), QStringList{"--database", file} + more);
    if (!p.waitForStarted()) {
        return {};
    }
    // Vestrel's splash comes and goes first.
    return waitForMainWindow(p.processId(), titleOf(program));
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
        static_cast<void>(QTest::qWaitFor(minimised, 1000)); // or sent again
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
    // The class the menu entry's StartupWMClass names: Qt 6.4 sets no
    // application id on X11, so the task bar matches the window by it.
    QVERIFY2(runTool("xprop", {"-id", window, "WM_CLASS"}).endsWith(QString(", \"%1\"").arg(program)),
             qPrintable(runTool("xprop", {"-id", window, "WM_CLASS"})));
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

void TestSingleInstance::aVCardGivenToVestrelIsImported_data()
{
    QTest::addColumn<bool>("handedOver"); // given to a second start, not to the first
    QTest::newRow("at the start") << false;
    QTest::newRow("to a second start") << true;
}

void TestSingleInstance::aVCardGivenToVestrelIsImported()
{
    QFETCH(bool, handedOver);
    const QString file = newFile(QString("vcard-%1.mdb").arg(handedOver));
    // A name with a space and a '#', as file managers pass them, relative to
    // the folder of the start that is given it.
    const QString vcard = m_dir->filePath(QString("новый #%1.vcf").arg(handedOver));
    {
        QFile f(vcard);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петров Пётр\r\nTEL:+7 900 123-45-67\r\nEND:VCARD\r\n");
    }
    QProcess first;
    auto stop = qScopeGuard([&] { stopProcess(first); });
    QVERIFY(!start(first, "Vestrel", file, handedOver ? QStringList{} : QStringList{vcard}).isEmpty());
    if (handedOver) {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.setWorkingDirectory(m_dir->path());
        second.start(programPath("Vestrel"), {"--database", file, QFileInfo(vcard).fileName()});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
    }
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = visibleWindow(first.processId(), "Импорт контактов")).isEmpty(), 15000);
    // The report, answered as the user does; a box the window manager is
    // still taking over may miss the key: it is pressed until the box goes.
    const auto boxGone = [&] { return visibleWindow(first.processId(), "Импорт контактов").isEmpty(); };
    for (int i = 0; i < 20 && !boxGone(); ++i) {
        runTool("xdotool", {"windowactivate", "--sync", box});
        runTool("xdotool", {"key", "--clearmodifiers", "Return"});
        static_cast<void>(QTest::qWaitFor(boxGone, 1000)); // or pressed again
    }
    QVERIFY(visibleWindow(first.processId(), "Импорт контактов").isEmpty());
    QCOMPARE(first.state(), QProcess::Running);

    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
    auto drop = qScopeGuard([&] {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("look");
    });
    db.setDatabaseName(file);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT PHONE FROM TBL_PRIVATE WHERE FULLNAME = 'Петров Пётр'"));
    QVERIFY(q.next());
    QVERIFY2(q.value(0).toString().contains("900 123-45-67"), qPrintable(q.value(0).toString()));
    QVERIFY(!q.next());
}

void TestSingleInstance::anotherUsersListenerDoesNotStopTheStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("how");
    QTest::newRow("Vestrel with a vCard, the folder squatted") << "Vestrel"
                                                               << "squatted";
    QTest::newRow("Dolmira, a link in the folder's place") << "Dolmira"
                                                           << "link";
    QTest::newRow("Dolmira, another user's listener in the private folder") << "Dolmira"
                                                                            << "peer";
}

void TestSingleInstance::anotherUsersListenerDoesNotStopTheStart()
{
    if (::geteuid() != 0) {
        QSKIP("needs root, to be another user beside it");
    }
    QFETCH(QString, program);
    QFETCH(QString, how);
    const QString file = newFile(QString("foreign-%1-%2.mdb").arg(program, how));
    // A temporary folder as the system's (open to all, sticky) and no runtime folder.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QCOMPARE(::chmod(QFile::encodeName(tmp.path()).constData(), 01777), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", tmp.path());
    QString name;
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        name = SingleInstance::serverName(program, QFile::encodeName(file));
        qputenv("XDG_RUNTIME_DIR", runtime);
        qunsetenv("TMPDIR");
    }
    const QString folder = QFileInfo(name).path();
    QCOMPARE(QFileInfo(folder).path(), tmp.path());

    ForeignListener::Plan plan;
    if (how == "squatted") {
        plan.folder = QFile::encodeName(folder);
        plan.socket = QFile::encodeName(name);
        plan.lock = plan.socket + ".lock";
        plan.lockBytes = "1\ninit\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    } else if (how == "link") {
        plan.folder = QFile::encodeName(tmp.filePath("elsewhere"));
        plan.link = QFile::encodeName(folder);
        plan.socket = plan.folder + "/" + QFile::encodeName(QFileInfo(name).fileName());
    } else {
        QCOMPARE(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        plan.socket = QFile::encodeName(name);
        plan.bindAsRoot = true;
    }
    ForeignListener listener;
    QString error;
    QVERIFY2(listener.start(plan, error), qPrintable(error));

    const QString vcard = m_dir->filePath("foreign.vcf");
    {
        QFile f(vcard);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Сидоров Сидор\r\nEND:VCARD\r\n");
    }
    QProcess p;
    auto stop = qScopeGuard([&] { stopProcess(p); });
    p.setProcessEnvironment(environment);
    QVERIFY2(!start(p, program, file, program == "Vestrel" ? QStringList{vcard} : QStringList{}).isEmpty(),
             "the program did not start: it handed over or ended");
    QCOMPARE(p.state(), QProcess::Running);
    const ForeignListener::Report report = listener.report();
    QVERIFY2(report.connections >= 0, "the listener gave no report");
    QVERIFY2(report.received.isEmpty(), report.received.constData());
    if (how != "peer") {
        QCOMPARE(report.connections, 0);
    }
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
