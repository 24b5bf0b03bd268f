// The search window's "Искать" over 100,000 contacts in the root for a text
// that no row holds, so that every row is looked at, beside the same look at
// the same texts held in a plain list of strings (the floor: what the search
// does without the list around it). Prints the medians and their ratio.
//
// BenchVestrelSearch GENDEMO   (run under QT_QPA_PLATFORM=offscreen)
#include "Application.h"
#include "ContactListView.h"
#include "DirectoryBench.h"
#include "frmSearch.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplication(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: BenchVestrelSearch GENDEMO\n");
        return 2;
    }
    constexpr int kContacts = 100000;
    QTemporaryDir dir;
    const QString base = dir.filePath("base.mdb");
    const std::unique_ptr<frmMain> opened = OpenDirectoryOnContacts(QString::fromLocal8Bit(argv[1]), base, kContacts);
    if (!opened) {
        return 1;
    }
    frmMain& window = *opened;
    ContactListView* list = window.listView();
    if (list->count() != kContacts) {
        std::fprintf(stderr, "the list shows %d rows, not %d\n", list->count(), kContacts);
        return 1;
    }

    const QString searched = QStringLiteral("такого текста нет нигде");
    // The floor: the texts "Искать" looks at (the first column and the next
    // five), in a plain list, looked at the same way.
    QList<QString> texts;
    texts.reserve(qsizetype(kContacts) * 6);
    for (int i = 1; i <= list->count(); ++i) {
        const ListRow& row = list->item(i);
        texts << row.text;
        for (int sub = 0; sub < 5 && sub < row.cells.size(); ++sub) {
            texts << row.cells.at(sub).text;
        }
    }
    int found = 0;
    const double floor = MedianMs(11, [&] {
        for (const QString& text : texts) {
            found += SearchMatches(text, searched) ? 1 : 0;
        }
    });

    // The window as the menu opens it, shown here without its modal loop.
    auto* search = new frmSearch(&window, &window);
    search->show();
    search->txtFind->setText(searched);
    const int selected = list->selectedPosition();
    const double click = MedianMs(11, [&] {
        search->cmdSearsh->click();
        QCoreApplication::processEvents();
    });
    if (found != 0 || list->selectedPosition() != selected) {
        std::fprintf(stderr, "the search found a row\n");
        return 1;
    }
    std::printf("\"Искать\" over %d contacts, found in none (offscreen), median of 11, in ms\n", kContacts);
    std::printf("%-34s %10s %10s %7s\n", "", "search", "floor", "ratio");
    std::printf("%-34s %10.1f %10.1f %7.2f\n", "every row looked at", click, floor, click / floor);
    search->hide();
    window.hide();
    SetDatabasePathForTesting({});
    return 0;
}
