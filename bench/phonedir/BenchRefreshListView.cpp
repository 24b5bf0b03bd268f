// The refill of the contact list on the root with 1,000, 10,000 and 100,000
// contacts, beside a plain walk of the same two queries reading the same
// columns. Prints the median of several runs of each and their ratio, for a
// refill that rewrites the rows in place and for one into an empty list.
//
// BenchRefreshListView GENDEMO   (run under QT_QPA_PLATFORM=offscreen)
#include "Application.h"
#include "ContactListView.h"
#include "ContactRows.h"
#include "DirectoryBench.h"
#include "DirectoryStore.h"
#include "GroupTreeView.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The queries of a refill on the root, walked once, every column read as the
// rows are built, and nothing kept.
qint64 plainWalk(const QString& orderBy)
{
    qint64 checksum = 0;
    for (const QString& sql :
         {QStringLiteral("SELECT * FROM TBL_FOLDERS WHERE IDPARENT = ? ORDER BY FULLNAME COLLATE RU"),
          QStringLiteral("SELECT * FROM TBL_PRIVATE WHERE IDPARENT = ? ORDER BY ") + ContactOrderBy(orderBy)}) {
        QSqlQuery query(dbConnection());
        query.setForwardOnly(true);
        query.prepare(sql);
        query.addBindValue(0);
        query.exec();
        QList<int> fields;
        for (const char* name :
             {"ID", "IDPARENT", "FULLNAME", "PHONE", "ADRESS", "WORKPHONE", "INTERNET", "KOMMENTARY", "BIRTHDAY"}) {
            const int field = query.record().indexOf(QLatin1String(name));
            if (field >= 0) {
                fields << field;
            }
        }
        while (query.next()) {
            for (int field : fields) {
                checksum += query.value(field).toString().size();
            }
        }
    }
    return checksum;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplication(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: BenchRefreshListView GENDEMO\n");
        return 2;
    }
    std::printf("RefreshListView on the root (offscreen), median of the runs, in ms\n");
    std::printf("%9s  %-22s %10s %10s %7s\n", "contacts", "refill", "refill", "walk", "ratio");
    bool ok = true;
    for (int contacts : {1000, 10000, 100000}) {
        QTemporaryDir dir;
        const QString base = dir.filePath("base.mdb");
        const std::unique_ptr<frmMain> opened = OpenDirectoryOnContacts(QString::fromLocal8Bit(argv[1]), base, contacts);
        if (!opened) {
            return 1;
        }
        frmMain& window = *opened;
        // An empty group to switch to, so that the root's list can start empty.
        window.treeView()->nodes()->addChild("FLD0", "FLD-1", "пусто", kImageGroup);

        const int runs = contacts >= 100000 ? 5 : 11;
        qint64 sink = 0;
        const double walk = MedianMs(runs, [&] { sink += plainWalk(window.sOrderBy); });
        const auto refill = [&] {
            window.RefreshListView(QString());
            QCoreApplication::processEvents(); // the repaint that follows belongs to it
        };
        const double inPlace = MedianMs(runs, refill, [&] { window.treeView()->selectKey("FLD0"); });
        const double intoEmpty = MedianMs(runs, refill, [&] {
            window.treeView()->selectKey("FLD-1");
            window.RefreshListView(QString());
            QCoreApplication::processEvents();
            window.treeView()->selectKey("FLD0");
        });
        if (window.listView()->count() != contacts) {
            std::fprintf(stderr, "the list shows %d rows, not %d\n", window.listView()->count(), contacts);
            ok = false;
        }
        std::printf("%9d  %-22s %10.1f %10.1f %7.2f\n", contacts, "rewritten in place", inPlace, walk, inPlace / walk);
        std::printf("%9d  %-22s %10.1f %10.1f %7.2f\n", contacts, "into an empty list", intoEmpty, walk,
                    intoEmpty / walk);
        std::fflush(stdout);
        if (sink < 0) {
            std::printf("%lld\n", static_cast<long long>(sink));
        }
        window.hide();
    }
    SetDatabasePathForTesting({});
    return ok ? 0 : 1;
}
