// The error report, the Russian standard buttons and the masked field.
#include "Application.h"
#include "MaskEdit.h"
#include "ModalAnswer.h"
#include "ReportError.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// What the code run by `action` writes to stderr.
QByteArray stderrOf(const std::function<void()>& action)
{
    // The capture works on descriptor 2 itself, so it catches C stream output and direct writes
    // alike. While it is in place, the test framework's own messages to stderr would land in the
    // file too.
    QTemporaryFile capture;
    if (!capture.open()) {
        return "cannot capture";
    }
    // Text still buffered from before must leave first, or it would be counted as output of the
    // action.
    std::fflush(stderr);
    // This duplicate keeps the original target alive while descriptor 2 points at the file;
    // without it stderr could not be put back.
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    action();
    // This flush has to come before the original descriptor returns, otherwise buffered output
    // would go to the real stderr and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its offset with the capture, which now stands at the end of
    // the text. A second QFile opened by name starts at byte 0.
    QFile written(capture.fileName());
    written.open(QIODevice::ReadOnly);
    return written.readAll();
}

} // namespace

// Qt Test runs the private slots in turn: initTestCase once, a _data slot before its test to
// supply rows, and cleanup after every row.
class TestCoreWidgets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void reportShowsNumberLineBreakAndDescription_data();
    void reportShowsNumberLineBreakAndDescription();
    void reportWritesOneLineToStderr_data();
    void reportWritesOneLineToStderr();
    void standardButtonsSpeakRussian();
    void maskedFieldText_data();
    void maskedFieldText();
};

void TestCoreWidgets::initTestCase()
{
    // QTEST_MAIN has built the application object by now, so qApp is valid, and all tests below
    // run with the same setup.
    SetUpApplication(*qApp);
}

void TestCoreWidgets::cleanup()
{
    // This is checked after each row, so a window left open fails the row that left it instead of
    // disturbing the next one.
    QCOMPARE(closeAllTopLevels(), 0);
}

void TestCoreWidgets::reportShowsNumberLineBreakAndDescription_data()
{
    // The values streamed into each row must follow the column order and types declared here;
    // QFETCH then finds them by name and type.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");
    QTest::newRow("engine code") << 5 << "database is locked"
                                 << "5\ndatabase is locked";
    QTest::newRow("negative") << -2147467259 << "Ошибка диска"
                              << "-2147467259\nОшибка диска";
    // The line break stays even with nothing after it, so number 0 gives "0" and a newline.
    QTest::newRow("empty description") << 0 << ""
                                       << "0\n";
}

void TestCoreWidgets::reportShowsNumberLineBreakAndDescription()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, text);
    // The answer must be arranged before the call, because ReportError blocks in the modal box and
    // nothing after it runs until then.
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    ReportError(number, description); // returns once the box is answered
    QVERIFY(box.wasShown());
    QCOMPARE(box.title(), QStringLiteral("Ошибка"));
    QCOMPARE(box.icon(), QMessageBox::Critical);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.buttons().size(), 1);
}

void TestCoreWidgets::reportWritesOneLineToStderr_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("line");
    QTest::newRow("engine code") << 5 << "database is locked"
                                 << "TestCoreWidgets: ошибка 5: database is locked\n";
    // Each line break becomes one space, and "\r\n" counts as a single break: "open\r\ndatabase"
    // is expected as "open database". The newline at the end is then the sole one in the output.
    QTest::newRow("several lines") << 14 << "Не удалось открыть файл «a».\nunable to open\r\ndatabase file"
                                   << "TestCoreWidgets: ошибка 14: Не удалось открыть файл «a». unable to open "
                                      "database file\n";
    QTest::newRow("negative") << -2147467259 << "Ошибка диска"
                              << "TestCoreWidgets: ошибка -2147467259: Ошибка диска\n";
}

void TestCoreWidgets::reportWritesOneLineToStderr()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, line);
    ModalAnswer box = answerNextModal(Qt::Key_Enter);
    // The lambda may capture by reference because stderrOf runs it before returning. The box is
    // answered while stderr is redirected, so any extra message in that time would break the exact
    // comparison below.
    const QByteArray written = stderrOf([&] { ReportError(number, description); });
    QVERIFY(box.wasShown()); // and the box all the same
    QCOMPARE(QString::fromUtf8(written), line);
}

void TestCoreWidgets::standardButtonsSpeakRussian()
{
    // Yes is the default button below, so getting No back shows that the answer came from the
    // simulated choice and not from the default.
    ModalAnswer box = answerNextMessageBox(QMessageBox::No);
    const auto answer = QMessageBox::question(nullptr, "Вопрос", "Действительно?", QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::Yes);
    QCOMPARE(answer, QMessageBox::No);
    QStringList texts = box.buttons();
    // Button texts may carry "&" shortcut marks and their order depends on the platform style, so
    // marks are dropped and the list is sorted; "Да" sorts before "Нет".
    for (QString& t : texts) {
        t.remove('&');
    }
    texts.sort();
    QCOMPARE(texts, (QStringList{"Да", "Нет"}));

    // Here just the label matters, so the returned button is ignored and the joined texts are
    // searched wherever Cancel stands.
    ModalAnswer cancel = answerNextModal(Qt::Key_Escape);
    QMessageBox::information(nullptr, "Ошибка", "Сообщение", QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY(cancel.buttons().join(',').remove('&').contains("Отмена"));
}

void TestCoreWidgets::maskedFieldText_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("set");   // set from code first ("" = nothing)
    QTest::addColumn<QString>("typed"); // then typed at the start of the field
    QTest::addColumn<QString>("text");
    const QString dm = "##.##";
    const QString dt = "##.##.#### ##:##:##";
    QTest::newRow("empty day-month") << dm << ""
                                     << ""
                                     << "__.__";
    QTest::newRow("typed day-month") << dm << ""
                                     << "0503"
                                     << "05.03";
    // A typed "_" leaves the field as empty as the letters and the hyphen do.
    QTest::newRow("letters refused") << dm << ""
                                     << "ab-_"
                                     << "__.__";
    QTest::newRow("half filled from code") << dm << "1_.0_"
                                           << ""
                                           << "1_.0_";
    // Found by fuzz_maskedit: a blank in front of a digit once let the digit
    // slide into the blank's place ("_2.__" showed "2_.__").
    QTest::newRow("blank before a digit from code") << dm << "_2.__"
                                                    << ""
                                                    << "_2.__";
    QTest::newRow("blanks between digits from code") << dt << "_1.__.2_0_ _9:__:_7"
                                                     << ""
                                                     << "_1.__.2_0_ _9:__:_7";
    QTest::newRow("set full") << dm << "29.02"
                              << ""
                              << "29.02";
    QTest::newRow("set garbage") << dm << "ab.cd"
                                 << ""
                                 << "__.__";
    QTest::newRow("empty date-time") << dt << ""
                                     << ""
                                     << "__.__.____ __:__:__";
    // Fourteen digits are typed without separators; the cursor has to step over the dots, the
    // space and the colons by itself.
    QTest::newRow("typed date-time") << dt << ""
                                     << "10022006090507"
                                     << "10.02.2006 09:05:07";
    QTest::newRow("half date-time") << dt << ""
                                    << "1002"
                                    << "10.02.____ __:__:__";
    QTest::newRow("set date-time") << dt << "31.12.2026 23:59:59"
                                   << ""
                                   << "31.12.2026 23:59:59";
}

void TestCoreWidgets::maskedFieldText()
{
    QFETCH(QString, mask);
    QFETCH(QString, set);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    MaskEdit field(mask);
    // The empty text has one character per mask character: "##.##" and "__.__" are both five long.
    QCOMPARE(field.emptyText().size(), mask.size());
    QCOMPARE(field.maskedText(), field.emptyText());
    if (!set.isEmpty()) {
        field.setMaskedText(set);
    }
    if (!typed.isEmpty()) {
        field.show();
        field.setFocus();
        // The cursor is placed after focus is given, since gaining focus can move it, and typing
        // has to begin at the first digit place.
        field.setCursorPosition(0);
        QTest::keyClicks(&field, typed);
        field.hide();
    }
    QCOMPARE(field.maskedText(), text);
}

QTEST_MAIN(TestCoreWidgets)
#include "TestCoreWidgets.moc"
