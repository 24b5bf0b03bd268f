// What the widget library adds to the data library at start-up: the
// connection that reports its failure and ends the program, and the
// reminder scan shown in the alert window or reported.
#include "Clock.h"
#include "ConnectDatabase.h"
#include "Database.h"
#include "ModalAnswer.h"
#include "Reminders.h"
#include "TempDatabase.h"
#include "frmAlert.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace {

struct ProgramEnded
{
};

} // namespace

class TestStartupWindows : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void failureIsReportedThenTheProgramEnds();
    void showRemindersOpensTheAlertWithTheText();
    void nothingDueShowsNoWindow();
    void failingQueryReportsAndShowsNothing();
};

void TestStartupWindows::cleanup()
{
    Clock::unpin();
    SetDatabasePathForTesting({});
    SetProgramEndForTesting({});
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestStartupWindows::failureIsReportedThenTheProgramEnds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("base.mdb");
    SetDatabasePathForTesting(path);
    bool ended = false;
    SetProgramEndForTesting([&] {
        ended = true;
        throw ProgramEnded{};
    });
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    bool returned = false;
    try {
        ConnectDatabase();
        returned = true;
    } catch (const ProgramEnded&) {
    }
    QVERIFY(box.wasShown());
    QVERIFY(ended);
    QVERIFY(!returned);
    QCOMPARE(box.title(), QStringLiteral("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QVERIFY(box.text().startsWith("14\n"));
    QVERIFY(box.text().contains(path));
    QVERIFY(!QFile::exists(path));
}

void TestStartupWindows::showRemindersOpensTheAlertWithTheText()
{
    TempDatabase db;
    db.addContact(0, "Анна", "2000-06-01");
    db.connect();
    Clock::pin(QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    ShowReminders(); // returns at once, the window stays
    frmAlert* alert = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        alert = alert ? alert : qobject_cast<frmAlert*>(w);
    }
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QVERIFY(!alert->isModal());
    QCOMPARE(alert->windowTitle(), QStringLiteral("Не забудь!"));
    auto* text = alert->findChild<QPlainTextEdit*>("txtAlert");
    QVERIFY(text);
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(text->toPlainText(), QStringLiteral("Даты:\n1 июнь - День рождения у Анна"));
    QCOMPARE(alert->minimumSize(), alert->maximumSize()); // not resizable

    QPointer<frmAlert> guard(alert);
    QTest::keyClick(alert, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

void TestStartupWindows::nothingDueShowsNoWindow()
{
    TempDatabase db;
    db.addContact(0, "Анна", "2000-06-09");
    db.addDate("2000-05-29", "Вчера");
    db.connect();
    Clock::pin(QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    ShowReminders();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestStartupWindows::failingQueryReportsAndShowsNothing()
{
    TempDatabase db;
    db.addContact(0, "Анна", "2000-06-01"); // found before the failure
    db.connect();
    db.exec("DROP TABLE TBL_DATES");
    Clock::pin(QDateTime(QDate(2026, 5, 30), QTime(8, 0)));
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    ShowReminders();
    QVERIFY(box.wasShown());
    QCOMPARE(box.title(), QStringLiteral("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QVERIFY2(box.text().startsWith("1\n") && box.text().contains("TBL_DATES"), qPrintable(box.text()));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QTEST_MAIN(TestStartupWindows)
#include "TestStartupWindows.moc"
