// Long texts in Vestrel: a paste of 1 MB into each text box of the contact
// and group dialogs followed by ОК and the action's own store call, list
// refill and detail line, against the same paste of a short text; opening a
// contact that holds 1 MB in one field for editing and pressing ОК; and one
// key typed into a box that holds 1 MB. Prints the median of several runs of
// each and their ratio. Texts come in two kinds: words with spaces, and one
// unbroken run of letters, the worst case for breaking lines.
//
// BenchVestrelLongTexts   (run under QT_QPA_PLATFORM=offscreen)
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "frmFolder.h"
#include "frmMain.h"
#include "frmPrivate.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kRuns = 5;

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// `length` characters: Cyrillic words of six letters and a space, or the
// same letters with no space at all.
QString longText(qsizetype length, bool words)
{
    static const QString word = QStringLiteral("Иванов");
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

void paint(QWidget* window)
{
    QApplication::processEvents();
    window->repaint();
}

std::unique_ptr<frmMain> openMain()
{
    auto window = std::make_unique<frmMain>();
    window->Form_Load();
    window->show();
    paint(window.get());
    return window;
}

// Pastes the clipboard into the box `box` of the modal dialog and clicks its
// ОК; `action` opens the dialog. The time runs from the paste to the painted
// main window after the action's end.
double pasteAndOkMs(frmMain* window, const std::function<void()>& action, const QString& box)
{
    QElapsedTimer t;
    ModalAnswer answer = answerNextModal(
        [&](QWidget* modal) {
            QWidget* target = modal->findChild<QWidget*>(box);
            target->setFocus();
            t.start();
            if (auto* line = qobject_cast<QLineEdit*>(target)) {
                line->selectAll();
                line->paste();
            } else {
                qobject_cast<QPlainTextEdit*>(target)->paste();
            }
            QApplication::processEvents();
            modal->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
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

double medianPasteMs(const QString& dialog, const QString& box, const QString& text)
{
    TempDatabase db;
    auto window = openMain();
    QApplication::clipboard()->setText(text);
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        frmMain* w = window.get();
        if (dialog == QLatin1String("frmFolder")) {
            times << pasteAndOkMs(
                w, [w] { w->mnuMainAddFolder_Click(); }, box);
        } else {
            times << pasteAndOkMs(
                w, [w] { w->mnuMainAddPrivate_Click(); }, box);
        }
    }
    return median(times);
}

// Opens the only contact for editing and presses ОК unchanged.
double medianEditMs(const QString& comment)
{
    TempDatabase db;
    db.addContact(0, QStringLiteral("Иванов"), {}, {QString(), QString(), QString(), QString(), comment});
    auto window = openMain();
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        ModalAnswer answer = answerNextModal(
            [](QWidget* modal) {
                QApplication::processEvents();
                modal->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            },
            60000);
        window->mnuMainRedakt_Click();
        paint(window.get());
        times << double(t.nsecsElapsed()) / 1e6;
    }
    return median(times);
}

// One key typed at the end of a comment box that holds `text`.
double medianKeyMs(const QString& text)
{
    frmPrivate dialog;
    frmPrivate::setText(dialog.txtKOMMENTARY, text);
    dialog.show();
    paint(&dialog);
    dialog.txtKOMMENTARY->setFocus();
    dialog.txtKOMMENTARY->moveCursor(QTextCursor::End);
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(dialog.txtKOMMENTARY, Qt::Key_A);
        paint(&dialog);
        times << double(t.nsecsElapsed()) / 1e6;
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString shortText = QStringLiteral("Иванов Иван");

    std::printf("Paste into a dialog's text box, then ОК (store, refill, detail line), median of %d\n", kRuns);
    std::printf("%-38s %10s %10s %8s\n", "box, pasted text", "short ms", "1 MB ms", "ratio");
    const struct
    {
        const char* dialog;
        const char* box;
    } boxes[] = {{"frmPrivate", "txtFullname"}, {"frmPrivate", "txtPHONE"},    {"frmPrivate", "txtADRESS"},
                 {"frmPrivate", "txtWORK"},     {"frmPrivate", "txtINTERNET"}, {"frmPrivate", "txtKOMMENTARY"},
                 {"frmFolder", "txtFullname"}};
    for (const auto& b : boxes) {
        for (bool words : {true, false}) {
            const QString dialog = QString::fromLatin1(b.dialog);
            const QString box = QString::fromLatin1(b.box);
            const double shortMs = medianPasteMs(dialog, box, shortText);
            const double longMs = medianPasteMs(dialog, box, longText(1'000'000, words));
            std::printf("%-38s %10.1f %10.1f %8.2f\n",
                        qPrintable(dialog + QLatin1Char('.') + box +
                                   (words ? QStringLiteral(", words") : QStringLiteral(", unbroken"))),
                        shortMs, longMs, longMs / shortMs);
            std::fflush(stdout);
        }
    }

    std::printf("\nOpen a contact for editing and press ОК, median of %d\n", kRuns);
    std::printf("%-38s %10s %10s %8s\n", "comment", "short ms", "1 MB ms", "ratio");
    for (bool words : {true, false}) {
        const double shortMs = medianEditMs(shortText);
        const double longMs = medianEditMs(longText(1'000'000, words));
        std::printf("%-38s %10.1f %10.1f %8.2f\n", words ? "1 MB of words" : "1 MB unbroken", shortMs, longMs,
                    longMs / shortMs);
        std::fflush(stdout);
    }

    std::printf("\nOne key typed at the end of the comment box, median of %d\n", kRuns);
    std::printf("%-38s %10s %10s %8s\n", "the box holds", "short ms", "1 MB ms", "ratio");
    for (bool words : {true, false}) {
        const double shortMs = medianKeyMs(shortText);
        const double longMs = medianKeyMs(longText(1'000'000, words));
        std::printf("%-38s %10.1f %10.1f %8.2f\n", words ? "1 MB of words" : "1 MB unbroken", shortMs, longMs,
                    longMs / shortMs);
        std::fflush(stdout);
    }
    return 0;
}
