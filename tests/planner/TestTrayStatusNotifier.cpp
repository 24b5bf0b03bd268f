// Dolmira as a process with its tray icon in a StatusNotifierItem host over
// D-Bus (run under xvfb-run): the test starts a private session bus, a
// window manager and a minimal watcher and host of its own, hides the
// planner into the tray and activates the icon over the bus, as such a
// panel does on a click. The window must come back: that kind of panel
// sends no double click.
#include "DesktopTools.h"
#include "DesktopWaits.h"
#include "Schema.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The watcher of the notification area, as far as Qt's icon needs one: a host
// is registered, and items register with it.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    bool isHostRegistered() const { return !m_hosts.isEmpty(); }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // An item names its bus name, or only its object path on the caller's name.
        m_items << (service.startsWith('/') ? message.service() : service);
        emit StatusNotifierItemRegistered(m_items.constLast());
    }
    void RegisterStatusNotifierHost(const QString& service)
    {
        m_hosts << service;
        emit StatusNotifierHostRegistered();
    }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
    QStringList m_hosts;
};

class TestTrayStatusNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void activatingTheIconBringsTheHiddenWindowBack();

private:
    QProcess m_bus;
    QProcess m_windowManager;
    QString m_address;
    StatusNotifierWatcher m_watcher;
};

void TestTrayStatusNotifier::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (run under xvfb-run)");
    QVERIFY2(QFile::exists(qEnvironmentVariable("DOLMIRA")), "DOLMIRA names the program under test");

    m_bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address"});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    m_address = QString::fromLatin1(m_bus.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());

    QDBusConnection bus = QDBusConnection::connectToBus(m_address, "panel");
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
    QVERIFY(bus.registerObject("/StatusNotifierWatcher", &m_watcher,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                   QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService("org.kde.StatusNotifierWatcher"));
    // The panel's host, on the same connection, as a panel has it.
    const QString host = QString("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(bus.registerService(host));
    m_watcher.RegisterStatusNotifierHost(host);

    const QString failure = startWindowManager(m_windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestTrayStatusNotifier::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus("panel");
    stopProcess(m_windowManager);
    stopProcess(m_bus);
}

void TestTrayStatusNotifier::activatingTheIconBringsTheHiddenWindowBack()
{
    QTemporaryDir dir;
    std::string error;
    QVERIFY(CreateBaseFile(dir.filePath("base.mdb").toStdString(), error));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    QProcess dolmira;
    dolmira.setProcessEnvironment(env);
    dolmira.setProcessChannelMode(QProcess::ForwardedChannels);
    dolmira.start(qEnvironmentVariable("DOLMIRA"), {"--database", dir.filePath("base.mdb")});
    QVERIFY(dolmira.waitForStarted());
    auto stop = qScopeGuard([&] { stopProcess(dolmira); });

    // The icon goes to the watcher, not into an XEmbed tray (there is none).
    QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.registeredItems().isEmpty(), 15000);
    const QString item = m_watcher.registeredItems().constLast();
    QVERIFY(QDBusConnection("panel").interface()->isServiceRegistered(item));
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow(dolmira.processId(), "Долмира")).isEmpty(), 15000);

    // Minimised, it hides: only the icon is left.
    runTool("xdotool", {"windowminimize", window});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(dolmira.processId(), "Долмира").isEmpty(), 10000);

    // The panel's click on the icon.
    QDBusMessage activate =
        QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 0 << 0;
    // Not a blocking call: the planner may ask the watcher something meanwhile.
    const QDBusPendingCall call = QDBusConnection("panel").asyncCall(activate, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(call.isFinished(), 10000);
    QVERIFY2(!call.isError(), qPrintable(call.error().message()));

    QTRY_COMPARE_WITH_TIMEOUT(visibleWindow(dolmira.processId(), "Долмира"), window, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(isNormal(window), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 5000);
    QCOMPARE(dolmira.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestTrayStatusNotifier)
#include "TestTrayStatusNotifier.moc"
