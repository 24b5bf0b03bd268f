// Unusual input through the task dialog and the dialog of a date to
// remember, as a user pastes it: every text is stored exactly (read back
// from the file byte for byte), comes back whole when the row is opened
// again, and survives an OK left unchanged; a moment or a day that does not
// exist is refused with the message and nothing is stored; the task
// window's box shows a text whole, while what the dates window's label
// shows of a long text is cut on a whole character and the row keeps all
// of it.
#include "BadTexts.h"
#include "Clock.h"
#include "MaskEdit.h"
#include "ModalAnswer.h"
#include "Paste.h"
#include "PlannerModule.h"
#include "RowListView.h"
#include "ShownText.h"
#include "StoredBytes.h"
#include "TaskStore.h"
#include "TempDatabase.h"
#include "TextBox.h"
#include "frmDates.h"
#include "frmProblem.h"
#include "frmProblems.h"
#include "frmRedaktDates.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Types the digits of `typed` into a masked field from its start; the field
// steps over its points, space and colons by itself.
void typeDigits(MaskEdit* field, const QString& typed)
{
    field->setFocus();
    field->setCursorPosition(0);
    QTest::keyClicks(field, typed);
}

// The task dialog writes each line break it shows as "\r\n".
QString taskLineBreaks(const QString& text)
{
    return BoxLineBreaks(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

} // namespace

class TestPlannerInput : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void taskTextsAreStoredExactly_data();
    void taskTextsAreStoredExactly();
    void dueMomentIsStoredOrRefused_data();
    void dueMomentIsStoredOrRefused();
    void eventTextsAreStoredExactly_data();
    void eventTextsAreStoredExactly();
    void dayAndMonthAreStoredOrRefused_data();
    void dayAndMonthAreStoredOrRefused();
    void eventLabelIsCutOnAWholeCharacter_data();
    void eventLabelIsCutOnAWholeCharacter();
    void shiftEnterInTheTaskDialogStoresCrLf();

private:
    std::unique_ptr<TempDatabase> m_db;
};

void TestPlannerInput::init()
{
    Clock::pin(QDateTime(QDate(2023, 3, 1), QTime(10, 0, 0))); // 2023 has no 29 February
    iShowTime = 2;                                             // every task, whatever its date and state
    iShowNew = 3;
    m_db = std::make_unique<TempDatabase>();
    m_db->connect(); // the dates window uses the task window's connection
}

void TestPlannerInput::cleanup()
{
    Clock::unpin();
    QCOMPARE(closeAllTopLevels(), 0);
    m_db.reset();
}

void TestPlannerInput::taskTextsAreStoredExactly_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");
    for (const BadText& bad : badTexts()) {
        QTest::newRow(bad.name) << bad.text << bad.text;
    }
    QTest::newRow("line breaks") << lineBreaksOfEveryKind() << taskLineBreaks(lineBreaksOfEveryKind());
}

void TestPlannerInput::taskTextsAreStoredExactly()
{
    QFETCH(QString, pasted);
    QFETCH(QString, stored);
    frmProblems w;
    ModalAnswer add = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmProblem*>(modal);
        paste(d->txtProblem, pasted);
        d->cmdOK->click();
    });
    w.NewTask();
    QVERIFY(add.wasShown());
    QCOMPARE(m_db->value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 1);
    QCOMPARE(storedHex(*m_db, "TBL_PROBLEMS", "PROBLEM"), hexOf(stored));

    // The task window's box shows it whole. The row keeps it whole too, or
    // of a text of megabytes only the first part, more than the list's cell
    // shows, and no tag: the box then reads the text by the task's ID.
    auto* box = w.findChild<QPlainTextEdit*>(QStringLiteral("txtCurrentProblem"));
    QVERIFY(BoxText(box) == BoxLineBreaks(stored));
    const ListCell kept = w.ListView()->selectedItem().cells.at(0);
    if (stored.toUtf8().size() < TaskStore::kListedRowBytes) {
        QVERIFY(kept.tag.toString() == stored);
    } else {
        QVERIFY(!kept.tag.isValid());
        QVERIFY(OneLineText(stored).startsWith(kept.text));
        QCOMPARE_GT(kept.text.size(), 4 * kShownLength);
    }

    // Opened again, the dialog holds the stored text; OK unchanged stores it again as it is.
    QString shown;
    ModalAnswer edit = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmProblem*>(modal);
        shown = d->problemText();
        QVERIFY(BoxText(d->txtProblem) == BoxLineBreaks(stored)); // whole, not cut
        d->cmdOK->click();
    });
    w.EditTask();
    QVERIFY(edit.wasShown());
    QVERIFY2(shown == stored, "the dialog does not give back the stored text");
    QCOMPARE(storedHex(*m_db, "TBL_PROBLEMS", "PROBLEM"), hexOf(stored));
}

void TestPlannerInput::dueMomentIsStoredOrRefused_data()
{
    QTest::addColumn<QString>("typed");  // digits typed, or a whole masked text
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("a moment") << "10022006090507"
                              << "2006-02-10 09:05:07";
    QTest::newRow("29 February of a leap year") << "29022024235959"
                                                << "2024-02-29 23:59:59";
    QTest::newRow("29 February of a year that has none") << "29022023100000"
                                                         << "";
    QTest::newRow("29 February 1900") << "29021900100000"
                                      << "";
    QTest::newRow("29 February 2000") << "29022000100000"
                                      << "2000-02-29 10:00:00";
    QTest::newRow("31 February") << "31022006100000"
                                 << "";
    QTest::newRow("31 April") << "31042006100000"
                              << "";
    QTest::newRow("day 0") << "00012006100000"
                           << "";
    QTest::newRow("month 0") << "01002006100000"
                             << "";
    QTest::newRow("month 13") << "01132006100000"
                              << "";
    QTest::newRow("25:61") << "10022006256100"
                           << "";
    QTest::newRow("hour 24") << "10022006240000"
                             << "";
    QTest::newRow("second 60") << "10022006235960"
                               << "";
    QTest::newRow("year 0") << "01010000000000"
                            << "";
    QTest::newRow("last second of year 9999") << "31129999235959"
                                              << "9999-12-31 23:59:59";
    QTest::newRow("first moment of year 1") << "01010001000000"
                                            << "0001-01-01 00:00:00";
    QTest::newRow("half filled") << "10.02.2006 1_:00:00"
                                 << "";
    QTest::newRow("empty") << "__.__.____ __:__:__"
                           << "";
}

void TestPlannerInput::dueMomentIsStoredOrRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    frmProblems w;
    ModalAnswer message(std::make_shared<ModalAnswer::State>());
    QString focusAfter, shownAfter;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmProblem*>(modal);
        d->mskDataAct->setMaskedText(d->mskDataAct->emptyText());
        if (typed.contains(QLatin1Char('.'))) {
            d->mskDataAct->setMaskedText(typed);
        } else {
            typeDigits(d->mskDataAct, typed);
        }
        paste(d->txtProblem, QStringLiteral("задача"));
        if (stored.isEmpty()) {
            message = answerNextModal(Qt::Key_Enter);
        }
        d->cmdOK->click();
        if (message.wasShown()) {
            QTest::qWait(0);
            focusAfter = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            shownAfter = d->mskDataAct->maskedText();
            d->cmdCancel->click();
        }
    });
    w.NewTask();
    QVERIFY(dialog.wasShown());
    if (stored.isEmpty()) {
        QVERIFY(message.wasShown());
        QCOMPARE(message.title(), QStringLiteral("Ошибка"));
        QCOMPARE(message.text(), QStringLiteral("Дата указана неверно!"));
        QCOMPARE(message.icon(), QMessageBox::Information);
        QCOMPARE(focusAfter, QStringLiteral("mskDataAct"));
        QVERIFY(shownAfter != QLatin1String("__.__.____ __:__:__") || typed.startsWith(QLatin1Char('_')));
        QCOMPARE(m_db->value("SELECT count(*) FROM TBL_PROBLEMS").toInt(), 0);
    } else {
        QCOMPARE(m_db->rows("SELECT DATA_ACT, PROBLEM, VYPOLNEN FROM TBL_PROBLEMS"), QStringList{stored + "|задача|0"});
    }
}

void TestPlannerInput::eventTextsAreStoredExactly_data()
{
    QTest::addColumn<QString>("name");
    for (const BadText& bad : badTexts()) {
        QTest::newRow(bad.name) << bad.text;
    }
    QTest::newRow("line breaks") << lineBreaksOfEveryKind(); // a one-line box keeps them as they came
}

void TestPlannerInput::eventTextsAreStoredExactly()
{
    QFETCH(QString, name);
    frmDates dates;
    ModalAnswer add = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmRedaktDates*>(modal);
        typeDigits(d->mskDATES, QStringLiteral("0503"));
        paste(d->txtFullname, name);
        d->cmdOK->click();
    });
    dates.AddNew();
    QVERIFY(add.wasShown());
    QCOMPARE(m_db->value("SELECT DATES FROM TBL_DATES").toString(), QStringLiteral("2000-03-05"));
    QCOMPARE(storedHex(*m_db, "TBL_DATES", "FULLNAME"), hexOf(name));
    QVERIFY(dates.ListView()->selectedItem().cells.at(0).text == name);

    QString shown;
    ModalAnswer edit = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmRedaktDates*>(modal);
        shown = d->txtFullname->text();
        d->cmdOK->click();
    });
    dates.Redakt();
    QVERIFY(edit.wasShown());
    QVERIFY2(shown == name, "the dialog does not give back the stored text");
    QCOMPARE(storedHex(*m_db, "TBL_DATES", "FULLNAME"), hexOf(name));
}

void TestPlannerInput::dayAndMonthAreStoredOrRefused_data()
{
    QTest::addColumn<QString>("typed"); // digits typed, or a whole masked text
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");  // empty: refused
    QTest::addColumn<QString>("message"); // when refused
    const QString badDay = "Укажите дату в формате ДД:ММ";
    // Stored in the year 2000, and checked in it: 29.02 is a day to
    // remember whatever the year now (the clock is in 2023).
    QTest::newRow("29 February") << "2902"
                                 << "день"
                                 << "2000-02-29"
                                 << "";
    QTest::newRow("5 March") << "0503"
                             << "день"
                             << "2000-03-05"
                             << "";
    QTest::newRow("31 February") << "3102"
                                 << "день"
                                 << "" << badDay;
    QTest::newRow("30 February") << "3002"
                                 << "день"
                                 << "" << badDay;
    QTest::newRow("31 April") << "3104"
                              << "день"
                              << "" << badDay;
    QTest::newRow("day 0") << "0005"
                           << "день"
                           << "" << badDay;
    QTest::newRow("month 13") << "0513"
                              << "день"
                              << "" << badDay;
    QTest::newRow("half filled") << "1_.0_"
                                 << "день"
                                 << "" << badDay;
    QTest::newRow("empty") << "__.__"
                           << "день"
                           << "" << badDay;
    QTest::newRow("no event") << "0503"
                              << ""
                              << ""
                              << "Укажите событие";
}

void TestPlannerInput::dayAndMonthAreStoredOrRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    frmDates dates;
    ModalAnswer box(std::make_shared<ModalAnswer::State>());
    QString focusAfter;
    ModalAnswer dialog = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmRedaktDates*>(modal);
        if (typed.contains(QLatin1Char('.'))) {
            d->mskDATES->setMaskedText(typed);
        } else {
            typeDigits(d->mskDATES, typed);
        }
        paste(d->txtFullname, name);
        if (stored.isEmpty()) {
            box = answerNextModal(Qt::Key_Enter);
        }
        d->cmdOK->click();
        if (box.wasShown()) {
            QTest::qWait(0);
            focusAfter = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            d->cmdCancel->click();
        }
    });
    dates.AddNew();
    QVERIFY(dialog.wasShown());
    if (stored.isEmpty()) {
        QVERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Ошибка"));
        QCOMPARE(box.text(), message);
        QCOMPARE(box.icon(), QMessageBox::Information);
        QCOMPARE(focusAfter, name.isEmpty() ? QStringLiteral("txtFullname") : QStringLiteral("mskDATES"));
        QCOMPARE(m_db->value("SELECT count(*) FROM TBL_DATES").toInt(), 0);
    } else {
        QCOMPARE(m_db->rows("SELECT DATES, FULLNAME FROM TBL_DATES"), QStringList{stored + "|" + name});
    }
}

void TestPlannerInput::eventLabelIsCutOnAWholeCharacter_data()
{
    // The label shows "5 март - " and the event; the event fills it up to
    // just before the cut, and what comes then straddles it.
    QTest::addColumn<QString>("straddling");
    QTest::addColumn<int>("kept"); // code units of it before the cut
    QTest::newRow("surrogate pair") << QString::fromUtf16(u"😀") << 0;
    QTest::newRow("letter and combining marks") << QString::fromUtf16(u"e\u0301\u0302") << 0;
    QTest::newRow("family of three") << QString::fromUtf16(u"👨\u200D👩\u200D👧") << 0;
    QTest::newRow("two plain letters") << QStringLiteral("жж") << 1;
}

void TestPlannerInput::eventLabelIsCutOnAWholeCharacter()
{
    QFETCH(QString, straddling);
    QFETCH(int, kept);
    const QString prefix = QStringLiteral("5 март - ");
    const QString name =
        QString(kShownLength - prefix.size() - 1, QChar(u'я')) + straddling + QString(1'000'000, QChar(u'ю'));
    m_db->addDate(QStringLiteral("2000-03-05"), name);
    frmDates dates;
    const QString full = prefix + name;
    QCOMPARE(dates.lblFullname()->text(), full.left(kShownLength - 1 + kept) + QChar(0x2026));
    QVERIFY(dates.ListView()->selectedItem().cells.at(0).text == name);

    QString inDialog;
    ModalAnswer edit = answerNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmRedaktDates*>(modal);
        inDialog = d->txtFullname->text();
        d->cmdCancel->click();
    });
    dates.Redakt();
    QVERIFY(edit.wasShown());
    QVERIFY(inDialog == name);
}

void TestPlannerInput::shiftEnterInTheTaskDialogStoresCrLf()
{
    frmProblems w;
    // Typed into a new task, and into the same task opened again.
    const auto typeLine = [](QWidget* modal, const QString& line) {
        auto* d = qobject_cast<frmProblem*>(modal);
        d->txtProblem->moveCursor(QTextCursor::End);
        QTest::keyClick(d->txtProblem, Qt::Key_Return, Qt::ShiftModifier);
        d->txtProblem->insertPlainText(line);
        d->cmdOK->click();
    };
    ModalAnswer add = answerNextModal([&](QWidget* modal) {
        qobject_cast<frmProblem*>(modal)->txtProblem->insertPlainText(QStringLiteral("раз"));
        typeLine(modal, QStringLiteral("два"));
    });
    w.NewTask();
    QVERIFY(add.wasShown());
    QCOMPARE(storedHex(*m_db, "TBL_PROBLEMS", "PROBLEM"), hexOf(QStringLiteral("раз\r\nдва")));
    ModalAnswer edit = answerNextModal([&](QWidget* modal) { typeLine(modal, QStringLiteral("три")); });
    w.EditTask();
    QVERIFY(edit.wasShown());
    QCOMPARE(storedHex(*m_db, "TBL_PROBLEMS", "PROBLEM"), hexOf(QStringLiteral("раз\r\nдва\r\nтри")));
}

QTEST_MAIN(TestPlannerInput)
#include "TestPlannerInput.moc"
