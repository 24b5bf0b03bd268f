// Moving a contact by dropping it on the tree, with drag events sent to the
// tree as the window system sends them: the node under the pointer is
// selected while the drag passes, the drop moves the contact and brings
// the list back; nothing else ever moves one.
#include "Application.h"
#include "MainWindowFixture.h"
#include "ModalAnswer.h"
#include "TempDatabase.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

namespace {

QPoint nodeCentre(const frmMain& w, qint64 group)
{
    GroupTreeView* tree = w.treeView();
    return tree->visualRect(tree->nodes()->indexOfKey(QStringLiteral("FLD%1").arg(group))).center();
}

// Below the last node of the tree.
QPoint emptySpace(const frmMain& w)
{
    return QPoint(20, w.treeView()->viewport()->height() - 5);
}

// Sends what the window system sends while a drag crosses the tree: an enter,
// moves over each point in turn, and optionally the drop at the last one.
// Returns whether the tree accepted the drag at its last move.
bool dragOver(frmMain& w, const QList<QPoint>& points, bool drop, const QMimeData* data)
{
    QWidget* viewport = w.treeView()->viewport();
    QDragEnterEvent enter(points.first(), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    bool accepted = enter.isAccepted();
    for (const QPoint& p : points) {
        QDragMoveEvent move(p, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        accepted = move.isAccepted();
    }
    if (drop) {
        QDropEvent event(points.last(), Qt::CopyAction, data, Qt::NoButton, {});
        QApplication::sendEvent(viewport, &event);
    }
    return accepted;
}

// The data the list itself puts on a drag of a row.
std::unique_ptr<QMimeData> listData(const frmMain& w)
{
    const QModelIndex index = w.listView()->model()->index(w.listView()->selectedPosition() - 1, 0);
    return std::unique_ptr<QMimeData>(w.listView()->model()->mimeData({index}));
}

qint64 parentOf(TempDatabase& db, qint64 contact)
{
    return db.value("SELECT IDPARENT FROM TBL_PRIVATE WHERE ID = ?", {contact}).toLongLong();
}

} // namespace

class TestDragDrop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dragOverSelectsTheNodeUnderThePointer();
    void dropMovesTheContact_data();
    void dropMovesTheContact();
    void dropInShowAllModeKeepsShowingAll();
    void groupRowStartsNoDrag();
    void abandonedDragLeavesNothingBehind();
    void foreignDataMovesNothing();
    void failedMoveIsReported();
    void contactWithAnIdBeyond32BitsIsMoved();

private:
    std::unique_ptr<TempDatabase> m_db;
    qint64 m_home = 0, m_work = 0, m_sub = 0, m_contact = 0;
};

void TestDragDrop::initTestCase()
{
    SetUpApplication(*qApp);
}

void TestDragDrop::init()
{
    m_db = std::make_unique<TempDatabase>();
    m_home = m_db->addGroup("Дом");
    m_work = m_db->addGroup("Работа");
    m_sub = m_db->addGroup("Отдел", m_work);
    m_contact = m_db->addContact(m_home, "Переезжающий", "2000-06-01");
    m_db->addContact(m_home, "Остающийся");
    m_db->addContact(m_work, "Коллега");
}

void TestDragDrop::cleanup()
{
    QCOMPARE(closeAllTopLevels(), 0);
    m_db.reset();
}

void TestDragDrop::dragOverSelectsTheNodeUnderThePointer()
{
    auto w = openMain();
    openGroup(*w, m_work);
    w->treeView()->expandAll();
    QVERIFY(chooseRow(*w, "Коллега"));
    w->ListView_OLEStartDrag();
    const auto data = listData(*w);
    QVERIFY(dragOver(*w, {nodeCentre(*w, m_home)}, false, data.get()));
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_home));
    QVERIFY(dragOver(*w, {nodeCentre(*w, m_sub), emptySpace(*w)}, false, data.get()));
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_sub)); // empty space changes nothing
    // Selecting from code opened nothing: the list still shows the source.
    QCOMPARE(texts(*w), (QStringList{"Отдел", "Коллега"}));
    QVERIFY(!w->bShowAll);
    w->ListView_OLECompleteDrag();
}

void TestDragDrop::dropMovesTheContact_data()
{
    QTest::addColumn<QString>("target"); // "root", "same", "work", "empty space", "empty space after work"
    QTest::addColumn<QString>("movedTo");
    QTest::newRow("onto another group") << "work"
                                        << "work";
    QTest::newRow("onto the root") << "root"
                                   << "root";
    QTest::newRow("onto its own group") << "same"
                                        << "home";
    QTest::newRow("empty space, no node passed") << "empty space"
                                                 << "home";
    QTest::newRow("empty space after a node") << "empty space after work"
                                              << "work";
}

void TestDragDrop::dropMovesTheContact()
{
    QFETCH(QString, target);
    QFETCH(QString, movedTo);
    auto w = openMain();
    openGroup(*w, m_home);
    QVERIFY(chooseRow(*w, "Переезжающий"));
    const QString detail = w->lblFull()->text();
    QVERIFY(w->listView()->rowDragging());
    w->ListView_OLEStartDrag();
    QCOMPARE(w->lDragContactID, m_contact);
    QCOMPARE(w->sDragSourceKey, QStringLiteral("FLD%1").arg(m_home));

    QList<QPoint> path;
    if (target == "root") {
        path << w->treeView()->visualRect(w->treeView()->nodes()->indexOfKey("FLD0")).center();
    } else if (target == "same") {
        path << nodeCentre(*w, m_home);
    } else if (target == "work") {
        path << nodeCentre(*w, m_work);
    } else if (target == "empty space") {
        path << emptySpace(*w);
    } else {
        path << nodeCentre(*w, m_work) << emptySpace(*w);
    }
    const auto data = listData(*w);
    QVERIFY(dragOver(*w, path, true, data.get()));
    w->ListView_OLECompleteDrag();

    const qint64 expected = movedTo == "root" ? 0 : movedTo == "work" ? m_work : m_home;
    QCOMPARE(parentOf(*m_db, m_contact), expected);
    QCOMPARE(w->lDragContactID, 0);
    QCOMPARE(w->sDragSourceKey, QString());
    // The source is selected again and listed anew; the detail line is left alone.
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_home));
    QCOMPARE(texts(*w), movedTo == "home" ? (QStringList{"Остающийся", "Переезжающий"}) : QStringList{"Остающийся"});
    QCOMPARE(w->lblFull()->text(), detail);
    QCOMPARE(w->focusWidget(), w->listView());
}

void TestDragDrop::dropInShowAllModeKeepsShowingAll()
{
    auto w = openMain();
    w->mnuMainShowAll_Click();
    QVERIFY(chooseRow(*w, "Переезжающий"));
    w->ListView_OLEStartDrag();
    const auto data = listData(*w);
    dragOver(*w, {nodeCentre(*w, m_work)}, true, data.get());
    w->ListView_OLECompleteDrag();
    QCOMPARE(parentOf(*m_db, m_contact), m_work);
    QVERIFY(w->bShowAll);
    QCOMPARE(texts(*w), (QStringList{"Коллега", "Остающийся", "Переезжающий"}));
}

void TestDragDrop::groupRowStartsNoDrag()
{
    auto w = openMain();
    QVERIFY(chooseRow(*w, "Дом"));
    QVERIFY(!w->listView()->rowDragging());
    QVERIFY(!w->treeView()->dropsAccepted());
    // Even if a drag began, it names no contact and the tree takes no drop.
    w->ListView_OLEStartDrag();
    QCOMPARE(w->lDragContactID, 0);
    const auto data = listData(*w);
    QVERIFY(!dragOver(*w, {nodeCentre(*w, m_work)}, true, data.get()));
    w->ListView_OLECompleteDrag();
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD0"));
    QCOMPARE(m_db->rows("SELECT IDPARENT FROM TBL_FOLDERS ORDER BY ID"),
             (QStringList{"0", "0", QString::number(m_work)}));
    QCOMPARE(parentOf(*m_db, m_contact), m_home);
}

void TestDragDrop::abandonedDragLeavesNothingBehind()
{
    auto w = openMain();
    openGroup(*w, m_home);
    QVERIFY(chooseRow(*w, "Переезжающий"));
    w->ListView_OLEStartDrag();
    const auto data = listData(*w);
    dragOver(*w, {nodeCentre(*w, m_work)}, false, data.get());
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_work)); // the node crossed last
    // The drag ends elsewhere (over the list, outside the window).
    w->ListView_OLECompleteDrag();
    QCOMPARE(w->lDragContactID, 0);
    QCOMPARE(w->sDragSourceKey, QString());
    // The tree shows the source again, as the list does.
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_home));
    QCOMPARE(texts(*w), (QStringList{"Остающийся", "Переезжающий"}));
    // A later drop of other data on the tree moves nothing.
    QMimeData foreign;
    foreign.setText("перетащено из другой программы");
    QVERIFY(!dragOver(*w, {nodeCentre(*w, m_work)}, true, &foreign));
    QCOMPARE(parentOf(*m_db, m_contact), m_home);
    // Nor does a drop with the list's own data once its drag is over.
    dragOver(*w, {nodeCentre(*w, m_work)}, true, data.get());
    QCOMPARE(parentOf(*m_db, m_contact), m_home);
}

void TestDragDrop::foreignDataMovesNothing()
{
    auto w = openMain();
    openGroup(*w, m_home);
    QVERIFY(chooseRow(*w, "Переезжающий")); // dropping is on, no drag began here
    QMimeData foreign;
    foreign.setUrls({QUrl::fromLocalFile("/tmp/file.txt")});
    QVERIFY(!dragOver(*w, {nodeCentre(*w, m_work)}, true, &foreign));
    QCOMPARE(parentOf(*m_db, m_contact), m_home);
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_home));
    QCOMPARE(texts(*w), (QStringList{"Остающийся", "Переезжающий"}));
}

void TestDragDrop::failedMoveIsReported()
{
    auto w = openMain();
    openGroup(*w, m_home);
    QVERIFY(chooseRow(*w, "Переезжающий"));
    w->ListView_OLEStartDrag();
    m_db->exec("DELETE FROM TBL_PRIVATE WHERE ID = ?", {m_contact}); // another program removes it
    const auto data = listData(*w);
    ModalAnswer report = answerNextModal(Qt::Key_Enter);
    dragOver(*w, {nodeCentre(*w, m_work)}, true, data.get());
    QVERIFY(report.wasShown());
    QCOMPARE(
        report.text(),
        QStringLiteral("12\nКонтакт не найден в базе данных: его удалила другая программа. Изменения не сохранены."));
    // The rest of the drop is skipped: the target stays selected, the list as it was.
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_work));
    QCOMPARE(texts(*w), (QStringList{"Остающийся", "Переезжающий"}));
    QCOMPARE(w->focusWidget(), w->listView());
    // Once the drag is over, the tree shows the source again, as the list does.
    w->ListView_OLECompleteDrag();
    QCOMPARE(w->lDragContactID, 0);
    QCOMPARE(w->treeView()->selectedKey(), QStringLiteral("FLD%1").arg(m_home));
}

void TestDragDrop::contactWithAnIdBeyond32BitsIsMoved()
{
    // IDs past 32 bits, and a group at the ID a cut to 32 bits would give.
    m_db->exec("INSERT INTO TBL_FOLDERS (ID, IDPARENT, FULLNAME) VALUES (5000000000, 0, 'Большая')");
    m_db->exec("INSERT INTO TBL_FOLDERS (ID, IDPARENT, FULLNAME) VALUES (705032704, 0, 'Ловушка')");
    m_db->exec("INSERT INTO TBL_PRIVATE (ID, IDPARENT, FULLNAME) VALUES (6000000001, ?, 'Далёкий')", {m_home});
    auto w = openMain();
    openGroup(*w, m_home);
    QVERIFY(chooseRow(*w, "Далёкий"));
    w->ListView_OLEStartDrag();
    QCOMPARE(w->lDragContactID, 6000000001);
    const auto data = listData(*w);
    ModalAnswer noReport = answerNextModal(Qt::Key_Enter);
    QVERIFY(dragOver(*w, {nodeCentre(*w, 5000000000)}, true, data.get()));
    w->ListView_OLECompleteDrag();
    noReport.stop();
    QVERIFY2(!noReport.wasShown(), qPrintable(noReport.text()));
    QCOMPARE(parentOf(*m_db, 6000000001), 5000000000);
    openGroup(*w, 5000000000);
    QCOMPARE(texts(*w), QStringList{"Далёкий"});
}

QTEST_MAIN(TestDragDrop)
#include "TestDragDrop.moc"
