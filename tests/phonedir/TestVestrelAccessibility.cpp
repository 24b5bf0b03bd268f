// The directory's windows and dialogs, and the alert, as the desktop and
// assistive tools see them: a window icon on each, an accessible name on
// every control the user can reach.
#include "AccessibilityCheck.h"
#include "Clock.h"
#include "MainWindowFixture.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "frmAlert.h"
#include "frmFolder.h"
#include "frmPrivate.h"
#include "frmSearch.h"
#include "frmSplash.h"

#include <QTest>

class TestVestrelAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyWindowHasAnIconAndNamedControls_data();
    void everyWindowHasAnIconAndNamedControls();

private:
    std::unique_ptr<TempDatabase> m_db;
};

void TestVestrelAccessibility::init()
{
    Clock::pin(QDateTime(QDate(2006, 2, 10), QTime(9, 5, 7)));
    m_db = std::make_unique<TempDatabase>();
    m_db->addContact(m_db->addGroup(QStringLiteral("Друзья")), QStringLiteral("Иванов"));
}

void TestVestrelAccessibility::cleanup()
{
    Clock::unpin();
    QCOMPARE(closeAllTopLevels(), 0);
    m_db.reset();
}

void TestVestrelAccessibility::everyWindowHasAnIconAndNamedControls_data()
{
    QTest::addColumn<QString>("window");
    for (const char* name : {"frmMain", "frmFolder", "frmPrivate", "frmSearch", "frmSplash", "frmAlert"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestVestrelAccessibility::everyWindowHasAnIconAndNamedControls()
{
    QFETCH(QString, window);
    // The application has no icon here, so a window shows only its own.
    QVERIFY(QApplication::windowIcon().isNull());

    std::unique_ptr<frmMain> main = openMain();
    std::unique_ptr<QWidget> other;
    if (window == u"frmFolder") {
        other = std::make_unique<frmFolder>();
    } else if (window == u"frmPrivate") {
        other = std::make_unique<frmPrivate>();
    } else if (window == u"frmSearch") {
        other = std::make_unique<frmSearch>(main.get());
    } else if (window == u"frmSplash") {
        other = std::make_unique<frmSplash>();
    } else if (window == u"frmAlert") {
        other = std::make_unique<frmAlert>(QStringLiteral("5 март - День рождения у Иванов"));
    }
    QWidget* w = other ? other.get() : main.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QVERIFY2(!w->windowIcon().pixmap(16).isNull(), "no window icon");
    const QStringList unnamed = unnamedControls(w);
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"controls without a Russian accessible name: "_qs + unnamed.join(u", ")));
    // The walk did look at controls: every window has some.
    QVERIFY(!w->findChildren<QWidget*>().isEmpty());
}

QTEST_MAIN(TestVestrelAccessibility)
#include "TestVestrelAccessibility.moc"
