// Real drags with the mouse, under an X server (the suite runs this test
// through xvfb-run): a contact row dragged from the list onto a group of the
// tree moves there, the tree's selection following the pointer on the way;
// a drag let go anywhere else moves nothing, leaves no drag behind and
// selects the source group in the tree again.
#include "Application.h"
#include "ContactListView.h"
#include "GroupTreeView.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"
#include "frmMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

QPoint rowCentre(const frmMain& w, int position)
{
    return w.listView()->visualRect(w.listView()->model()->index(position - 1, 0)).center();
}

QPoint nodeCentre(const frmMain& w, const QString& key)
{
    return w.treeView()->visualRect(w.treeView()->nodes()->indexOfKey(key)).center();
}

} // namespace

class TestVestrelDrag : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void draggingARowOntoAGroupMovesTheContact();
    void aDragLetGoElsewhereMovesNothing();
    void aDragAcrossTheTreeLetGoElsewhereSelectsTheSourceAgain();

private:
    std::unique_ptr<frmMain> openMain(TempDatabase& db);
    // Presses on the list at `from`, moves past the drag distance, then
    // through `path` (each point in the coordinates of `over`) and lets go
    // at its last point. Returns once the drag has ended. `during` runs just
    // before the release.
    void drag(frmMain& w, QPoint from, QWidget* over, const QList<QPoint>& path, std::function<void()> during);
};

void TestVestrelDrag::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == "xcb", "a real drag needs an X server");
    SetUpApplication(*qApp);
}

void TestVestrelDrag::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
}

std::unique_ptr<frmMain> TestVestrelDrag::openMain(TempDatabase& db)
{
    Q_UNUSED(db);
    auto w = std::make_unique<frmMain>();
    w->Form_Load();
    w->move(40, 40);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) {
        qWarning("the main window did not show");
    }
    return w;
}

void TestVestrelDrag::drag(frmMain& w, QPoint from, QWidget* over, const QList<QPoint>& path,
                           std::function<void()> during)
{
    QWidget* list = w.listView()->viewport();
    // QDrag::exec blocks inside the move that starts the drag: what follows
    // is queued first.
    int at = 150;
    for (const QPoint& p : path) {
        QTimer::singleShot(at, over, [over, p] { QTest::mouseMove(over, p); });
        at += 100;
    }
    QTimer::singleShot(at + 200, over, [over, p = path.last(), during] {
        during();
        QTest::mouseRelease(over, Qt::LeftButton, {}, p);
    });
    bool ended = false;
    const auto connection = connect(w.listView(), &ContactListView::dragFinished, this, [&ended] { ended = true; });
    const auto disconnectOnReturn = qScopeGuard([connection] { disconnect(connection); });
    QTest::mousePress(list, Qt::LeftButton, {}, from);
    QTest::mouseMove(list, from + QPoint(5, 0));
    QTest::mouseMove(list, from + QPoint(25, 0));
    QTRY_VERIFY(ended);
}

void TestVestrelDrag::draggingARowOntoAGroupMovesTheContact()
{
    TempDatabase db;
    const qint64 home = db.addGroup("Дом");
    const qint64 work = db.addGroup("Работа");
    const qint64 moving = db.addContact(home, "Переезжающий");
    db.addContact(home, "Остающийся");
    auto w = openMain(db);
    QVERIFY(w->treeView()->selectKey(QStringLiteral("FLD%1").arg(home)));
    w->TreeView_NodeClick(w->treeView()->selectedKey());
    QTest::mouseClick(w->listView()->viewport(), Qt::LeftButton, {}, rowCentre(*w, 2));
    QCOMPARE(w->listView()->selectedItem().text, QStringLiteral("Переезжающий"));
    QVERIFY(w->listView()->rowDragging());

    QWidget* tree = w->treeView()->viewport();
    const QPoint root = nodeCentre(*w, "FLD0");
    const QPoint target = nodeCentre(*w, QStringLiteral("FLD%1").arg(work));
    QStringList selectedOnTheWay;
    qint64 dragged = 0;
    connect(w->treeView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [&] { selectedOnTheWay << w->treeView()->selectedKey(); });
    drag(*w, rowCentre(*w, 2), tree, {root, target, target + QPoint(2, 1)}, [&] { dragged = w->lDragContactID; });

    QCOMPARE(dragged, moving);
    QVERIFY2(selectedOnTheWay.contains("FLD0"), qPrintable(selectedOnTheWay.join(',')));
    QVERIFY2(selectedOnTheWay.contains(QStringLiteral("FLD%1").arg(work)), qPrintable(selectedOnTheWay.join(',')));
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE ID = ?", {moving}).toLongLong(), work);
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(home));
    QCOMPARE(w->listView()->count(), 1);
    QCOMPARE(w->listView()->item(1).text, QStringLiteral("Остающийся"));
    QCOMPARE(w->lDragContactID, 0);
    QCOMPARE(w->sDragSourceKey, QString());
}

void TestVestrelDrag::aDragLetGoElsewhereMovesNothing()
{
    TempDatabase db;
    const qint64 home = db.addGroup("Дом");
    db.addGroup("Работа");
    const qint64 moving = db.addContact(0, "Переезжающий");
    auto w = openMain(db);
    QTest::mouseClick(w->listView()->viewport(), Qt::LeftButton, {}, rowCentre(*w, 3));
    QCOMPARE(w->listView()->selectedItem().text, QStringLiteral("Переезжающий"));
    qint64 dragged = 0;
    QWidget* list = w->listView()->viewport();
    const QPoint below = rowCentre(*w, 3) + QPoint(40, 60); // empty space of the list
    drag(*w, rowCentre(*w, 3), list, {below, below + QPoint(3, 3)}, [&] { dragged = w->lDragContactID; });
    QCOMPARE(dragged, moving); // the drag was under way
    QCOMPARE(w->lDragContactID, 0);
    QCOMPARE(w->sDragSourceKey, QString());
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE ID = ?", {moving}).toLongLong(), 0);
    QCOMPARE(w->listView()->count(), 3);
    Q_UNUSED(home);
}

void TestVestrelDrag::aDragAcrossTheTreeLetGoElsewhereSelectsTheSourceAgain()
{
    TempDatabase db;
    const qint64 home = db.addGroup("Дом");
    const qint64 work = db.addGroup("Работа");
    const qint64 moving = db.addContact(home, "Переезжающий");
    auto w = openMain(db);
    QVERIFY(w->treeView()->selectKey(QStringLiteral("FLD%1").arg(home)));
    w->TreeView_NodeClick(w->treeView()->selectedKey());
    QTest::mouseClick(w->listView()->viewport(), Qt::LeftButton, {}, rowCentre(*w, 1));
    QCOMPARE(w->listView()->selectedItem().text, QStringLiteral("Переезжающий"));

    // Over the group "Работа" of the tree, then back over the list, and let go there.
    QWidget* tree = w->treeView()->viewport();
    const QPoint target = nodeCentre(*w, QStringLiteral("FLD%1").arg(work));
    const QPoint list = tree->mapFromGlobal(w->listView()->viewport()->mapToGlobal(rowCentre(*w, 1) + QPoint(40, 80)));
    QString crossed;
    drag(*w, rowCentre(*w, 1), tree, {target, target + QPoint(2, 1), list, list + QPoint(3, 3)},
         [&] { crossed = w->treeView()->selectedKey(); });
    QCOMPARE(crossed, QStringLiteral("FLD%1").arg(work)); // the tree followed the pointer
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE ID = ?", {moving}).toLongLong(), home);
    // The tree and the list agree on the group shown.
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(home));
    QCOMPARE(w->listView()->count(), 1);

    // What is added next goes to that group.
    ModalAnswer dialog = answerNextModal([](QWidget* modal) {
        modal->findChild<QLineEdit*>("txtFullname")->setText("Новый");
        modal->findChild<QPushButton*>("cmdOK")->click();
    });
    w->mnuMainAddPrivate_Click();
    QVERIFY(dialog.wasShown());
    QCOMPARE(db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE FULLNAME = 'Новый'").toLongLong(), home);
    QCOMPARE(w->listView()->count(), 2);
}

QTEST_MAIN(TestVestrelDrag)
#include "TestVestrelDrag.moc"
