// Long texts in Dolmira. The start (process start to the painted task
// window) with one task of 20,000 characters, of 1 MB and of 5 MB, against
// the same start with that task's text short; then a paste of 1 MB into each
// text box of the dialogs followed by OK and the action's own store call and
// refresh, against the same paste of a short text; and opening a 1 MB task
// for editing and pressing OK; choosing the row of a task of 1 MB and of
// 5 MB in the task window (its text read by the task's ID and shown whole)
// against choosing a short one, and how long after the window's first paint
// at the start the whole text of such a task is in its box. Prints the
// median of several runs of each and their ratio. Texts come in two kinds: words with spaces, and one unbroken
// run of letters, the worst case for breaking lines.
//
// BenchPlannerLongTexts
#include "Application.h"
#include "Database.h"
#include "MaskEdit.h"
#include "ModalAnswer.h"
#include "PlannerModule.h"
#include "TaskListModel.h"
#include "TempDatabase.h"
#include "TextBox.h"
#include "frmDates.h"
#include "frmProblem.h"
#include "frmProblems.h"
#include "frmRedaktDates.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRuns = 5;
constexpr int kStartRuns = 11;

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// `length` characters: Cyrillic words of six letters and a space, or the
// same letters with no space at all.
QString longText(qsizetype length, bool words)
{
    static const QString word = QStringLiteral("Задача");
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        text += word;
        if (words) {
            text += QLatin1Char(' ');
        }
    }
    text.truncate(length);
    return text;
}

// Lets the window show and paint what it holds.
void paint(QWidget* window)
{
    QApplication::processEvents();
    window->repaint();
}

void closeWindow(QWidget* window)
{
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// One start in a process of its own, as the program starts: the
// application set up, Main() up to the painted task window.
int startOnce(int argc, char** argv, const QString& base)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Dolmira"));
    SetUpApplication(app);
    app.setQuitOnLastWindowClosed(false);
    SetDatabasePathForTesting(base);
    frmProblems* window = Main();
    paint(window);
    delete window;
    return 0;
}

// One whole start (process start to end) on the file `base`, in ms.
double startMs(const QString& self, const QString& base)
{
    QElapsedTimer t;
    t.start();
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(self, {QStringLiteral("--start"), base});
    if (!start.waitForFinished(600000) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
        std::fprintf(stderr, "the start failed\n");
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// The median times of whole starts on files holding one task with each of
// `texts`, the starts on the files taken in turn, so that a change in the
// machine's load weighs on all of them alike.
QList<double> medianStartsMs(const QString& self, const QStringList& texts)
{
    QTemporaryDir dir;
    QStringList bases;
    for (const QString& text : texts) {
        TempDatabase db;
        db.addTask(QStringLiteral("2020-01-01 10:00:00"), text);
        bases << dir.filePath(QStringLiteral("%1.mdb").arg(bases.size()));
        if (!QFile::copy(db.path(), bases.last())) {
            std::fprintf(stderr, "cannot copy the file\n");
            std::exit(1);
        }
    }
    QList<QList<double>> times(texts.size());
    for (int i = 0; i <= kStartRuns; ++i) {
        for (qsizetype j = 0; j < bases.size(); ++j) {
            const double ms = startMs(self, bases.at(j));
            if (i > 0) { // the first round only brings the libraries and files into memory
                times[j] << ms;
            }
        }
    }
    QList<double> medians;
    for (const QList<double>& each : times) {
        medians << median(each);
    }
    return medians;
}

// Runs `action`, which opens a modal dialog; once it shows, `fill` fills it
// (and starts the clock), then OK is clicked. The time runs from the start
// of the paste to the painted window after the action's end.
double dialogActionMs(const std::function<void()>& action, const std::function<void(QWidget*)>& fill, QWidget* window)
{
    QElapsedTimer t;
    ModalAnswer answer = answerNextModal(
        [&](QWidget* modal) {
            fill(modal);
            t.start();
            if (auto* problem = qobject_cast<frmProblem*>(modal)) {
                problem->txtProblem->paste();
                QApplication::processEvents();
                problem->cmdOK->click();
            } else if (auto* date = qobject_cast<frmRedaktDates*>(modal)) {
                date->txtFullname->paste();
                QApplication::processEvents();
                date->cmdOK->click();
            }
        },
        60000);
    action();
    paint(window);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!answer.wasShown()) {
        std::fprintf(stderr, "the dialog did not show\n");
        std::exit(1);
    }
    return ms;
}

double medianPasteMs(frmProblems* window, frmDates* dates, const QString& box, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        if (box == QLatin1String("txtProblem")) {
            times << dialogActionMs([window] { window->NewTask(); }, [](QWidget*) {}, window);
        } else {
            times << dialogActionMs([dates] { dates->AddNew(); },
                                    [](QWidget* modal) {
                                        qobject_cast<frmRedaktDates*>(modal)->mskDATES->setMaskedText(
                                            QStringLiteral("05.03"));
                                    },
                                    dates);
        }
    }
    return median(times);
}

// Opens the first task for editing and presses OK unchanged.
double medianEditMs(frmProblems* window)
{
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        ModalAnswer answer = answerNextModal(
            [](QWidget* modal) {
                QApplication::processEvents();
                qobject_cast<frmProblem*>(modal)->cmdOK->click();
            },
            60000);
        window->EditTask();
        paint(window);
        times << double(t.nsecsElapsed()) / 1e6;
    }
    return median(times);
}

// Chooses row `position` of the task list with the arrow key, as the user
// does, to the painted window.
double chooseMs(frmProblems* window, int position)
{
    RowListView* list = window->ListView();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(list, position > list->selectedPosition() ? Qt::Key_Down : Qt::Key_Up);
    paint(window);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (list->selectedPosition() != position) {
        std::fprintf(stderr, "the row was not chosen\n");
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--start") == 0) {
        return startOnce(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString shortText = QStringLiteral("Позвонить в банк");

    const QString self = QCoreApplication::applicationFilePath();
    std::printf("Start with one task (process start to painted window), median of %d interleaved starts\n", kStartRuns);
    std::printf("%-26s %12s %12s %8s\n", "task text", "short ms", "long ms", "ratio");
    // 20,000 characters are what the task window's box shows of any longer
    // text: that start lays out as much text as the longest one does.
    QStringList texts{shortText}, names;
    for (const qsizetype length : {20'000, 1'000'000, 5'000'000}) {
        for (bool words : {true, false}) {
            texts << longText(length, words);
            const QString size =
                length < 1'000'000 ? QStringLiteral("20,000 chars") : QStringLiteral("%1 MB").arg(length / 1'000'000);
            names << QStringLiteral("%1 %2").arg(size, words ? "of words" : "unbroken");
        }
    }
    const QList<double> starts = medianStartsMs(self, texts);
    for (qsizetype j = 0; j < names.size(); ++j) {
        std::printf("%-26s %12.1f %12.1f %8.2f\n", qPrintable(names.at(j)), starts.at(0), starts.at(j + 1),
                    starts.at(j + 1) / starts.at(0));
    }
    std::fflush(stdout);

    std::printf("\nPaste into a dialog's text box, then OK (store and refresh), median of %d\n", kRuns);
    std::printf("%-34s %12s %12s %8s\n", "box, pasted text", "short ms", "1 MB ms", "ratio");
    for (const char* box : {"txtProblem", "frmRedaktDates.txtFullname"}) {
        for (bool words : {true, false}) {
            TempDatabase db;
            frmProblems* window = Main();
            paint(window);
            window->ShowDates();
            frmDates* dates = window->datesWindow();
            const QString name = QString::fromLatin1(box).section(QLatin1Char('.'), -1);
            const double shortMs = medianPasteMs(window, dates, name, shortText);
            const double longMs = medianPasteMs(window, dates, name, longText(1'000'000, words));
            std::printf("%-34s %12.1f %12.1f %8.2f\n",
                        qPrintable(QString::fromLatin1(box) +
                                   (words ? QStringLiteral(", words") : QStringLiteral(", unbroken"))),
                        shortMs, longMs, longMs / shortMs);
            std::fflush(stdout);
            closeWindow(window);
        }
    }

    std::printf("\nOpen the first task for editing and press OK, median of %d\n", kRuns);
    std::printf("%-26s %12s %12s %8s\n", "task text", "short ms", "1 MB ms", "ratio");
    for (bool words : {true, false}) {
        double ms[2] = {};
        for (int i = 0; i < 2; ++i) {
            TempDatabase db;
            db.addTask(QStringLiteral("2020-01-01 10:00:00"), i == 0 ? shortText : longText(1'000'000, words));
            frmProblems* window = Main();
            paint(window);
            ms[i] = medianEditMs(window);
            closeWindow(window);
        }
        std::printf("%-26s %12.1f %12.1f %8.2f\n", words ? "1 MB of words" : "1 MB unbroken", ms[0], ms[1],
                    ms[1] / ms[0]);
        std::fflush(stdout);
    }

    std::printf("\nChoose the row of a long task against a short one (to the painted window), median of %d;\n"
                "at the start, the whole text in the box after the window's first paint\n",
                kRuns);
    std::printf("%-26s %12s %12s %8s %14s\n", "task text", "short ms", "long ms", "ratio", "after paint ms");
    for (const qsizetype length : {1'000'000, 5'000'000}) {
        for (bool words : {true, false}) {
            TempDatabase db;
            const QString text = longText(length, words);
            db.addTask(QStringLiteral("2020-01-01 10:00:00"), text);
            db.addTask(QStringLiteral("2020-01-01 09:00:00"), shortText);
            QElapsedTimer t;
            frmProblems* window = Main();
            paint(window);
            t.start();
            while (window->txtCurrentProblem()->document()->characterCount() <= text.size()) {
                if (t.elapsed() > 60000) {
                    std::fprintf(stderr, "the whole text did not come\n");
                    return 1;
                }
                QApplication::processEvents();
            }
            window->repaint();
            const double afterPaint = double(t.nsecsElapsed()) / 1e6;
            QList<double> shortTimes, longTimes;
            for (int i = 0; i < kRuns; ++i) {
                shortTimes << chooseMs(window, 2);
                longTimes << chooseMs(window, 1);
            }
            if (BoxText(window->txtCurrentProblem()) != text) {
                std::fprintf(stderr, "the box does not hold the whole text\n");
                return 1;
            }
            const QString name =
                QStringLiteral("%1 MB %2").arg(length / 1'000'000).arg(words ? "of words" : "unbroken");
            std::printf("%-26s %12.1f %12.1f %8.2f %14.1f\n", qPrintable(name), median(shortTimes), median(longTimes),
                        median(longTimes) / median(shortTimes), afterPaint);
            std::fflush(stdout);
            closeWindow(window);
        }
    }
    return 0;
}
