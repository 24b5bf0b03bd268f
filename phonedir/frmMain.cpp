/*
 * Runs the main window, where a group tree, a contact list and a detail line are kept in step with
 * the store. The tree's selection, bShowAll and sOrderBy decide what RefreshListView reads, so
 * they must be set before it is called. ListView_ItemClick then fills the detail line and moves
 * the tree to the group of the row. Edits, deletions and drops go through stored, which reports an
 * SqlError, and a refill follows when they succeed. m_listedKey, m_listedAll and m_listedFilter
 * remember what the list shows, for going back after a failed read and for refreshes caused by
 * another writer.
 */
#include "frmMain.h"

#include "ConnectDatabase.h"
#include "ContactExchangeDialogs.h"
#include "ContactListView.h"
#include "ContactRows.h"
#include "DatabaseWatcher.h"
#include "GroupTree.h"
#include "GroupTreeView.h"
#include "Icons.h"
#include "ReportError.h"
#include "ShownText.h"
#include "SqlError.h"
#include "Twips.h"
#include "frmFolder.h"
#include "frmPrivate.h"
#include "frmSearch.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>

namespace {

// The same key that groupKey(0) gives, so a row whose idParent is 0 leads to the root without a
// special case.
const QString kRootKey = QStringLiteral("FLD0");

// The layout counts in outer window sizes, frame included. Window managers
// draw frames of their own sizes (and none at all without one), so the
// frame is counted as the same fixed 6 by 26 pixels as the alert window's,
// which keeps the margins the same everywhere.
constexpr int kFrameWidthTwips = 90;
constexpr int kFrameHeightTwips = 390;

// Designed places and sizes (twips) of what the resize leaves alone.
constexpr int kTreeLeft = 120, kTreeTop = 120, kTreeWidth = 2775, kTreeHeight = 7455;
constexpr int kListLeft = 3000, kListTop = 120, kListWidth = 7575, kListHeight = 6615;
constexpr int kFullLeft = 3000, kFullTop = 6840, kFullWidth = 7575, kFullHeight = 735;
constexpr int kDesignWidth = 10635, kDesignHeight = 7665;

QString groupKey(qint64 id)
{
    return QStringLiteral("FLD") + QString::number(id);
}

// Yes is the default button, so Enter confirms; an answer other than Yes counts as a refusal.
bool askYesNo(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QStringLiteral("Удаление!!!"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

} // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Вестрел"));
    setWindowIcon(ThemedIcon(QStringLiteral("org.morvane.Vestrel")));

    m_tree = new GroupTreeView(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setAccessibleName(QStringLiteral("Группы"));
    m_tree->nodes()->setImages(VestrelImages());
    m_tree->setGeometry(Twips(kTreeLeft), Twips(kTreeTop), Twips(kTreeWidth), Twips(kTreeHeight));

    m_list = new ContactListView(this);
    m_list->setObjectName(QStringLiteral("ListView"));
    m_list->setAccessibleName(QStringLiteral("Контакты"));
    m_list->rows()->setImages(VestrelImages());
    m_list->setGeometry(Twips(kListLeft), Twips(kListTop), Twips(kListWidth), Twips(kListHeight));
    m_list->header()->setSectionsClickable(true);

    m_lblFull = new QLabel(this);
    m_lblFull->setObjectName(QStringLiteral("lblFull"));
    m_lblFull->setTextFormat(Qt::PlainText);
    m_lblFull->setFrameShape(QFrame::Box);
    m_lblFull->setFrameShadow(QFrame::Plain);
    m_lblFull->setWordWrap(true);
    m_lblFull->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblFull->setForegroundRole(QPalette::WindowText);
    m_lblFull->setGeometry(Twips(kFullLeft), Twips(kFullTop), Twips(kFullWidth), Twips(kFullHeight));

    m_mnuMain = new QMenu(QStringLiteral("Главное"), this);
    m_mnuMain->setObjectName(QStringLiteral("mnuMain"));
    // Ties a menu line to a member function: `name` becomes the action's object name, and the
    // click calls `action` on this window.
    const auto entry = [this](const char* name, const QString& caption, void (frmMain::*action)()) {
        QAction* a = m_mnuMain->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, action] { (this->*action)(); });
    };
    const auto separator = [this](const char* name) { m_mnuMain->addSeparator()->setObjectName(QLatin1String(name)); };
    entry("mnuMainRedakt", QStringLiteral("Изменить"), &frmMain::mnuMainRedakt_Click);
    separator("Sep3");
    entry("mnuMainSearch", QStringLiteral("Поиск"), &frmMain::mnuMainSearch_Click);
    separator("Sep1");
    entry("mnuMainShowAll", QStringLiteral("Показать все"), &frmMain::mnuMainShowAll_Click);
    separator("Sep4");
    entry("mnuMainAddPrivate", QStringLiteral("Добавить контакт"), &frmMain::mnuMainAddPrivate_Click);
    entry("mnuMainAddFolder", QStringLiteral("Добавить группу"), &frmMain::mnuMainAddFolder_Click);
    separator("Sep2");
    entry("mnuMainRemove", QStringLiteral("Удалить"), &frmMain::mnuMainRemove_Click);
    separator("SepExchange");
    entry("mnuMainImport", QStringLiteral("Импорт контактов..."), &frmMain::mnuMainImport_Click);
    entry("mnuMainExport", QStringLiteral("Экспорт контактов..."), &frmMain::mnuMainExport_Click);
    entry("mnuMainBackup", QStringLiteral("Резервная копия..."), &frmMain::mnuMainBackup_Click);

    connect(m_tree, &GroupTreeView::nodeClicked, this, &frmMain::TreeView_NodeClick);
    connect(m_tree, &GroupTreeView::dragEntered, this, &frmMain::TreeView_OLEDragEnter);
    connect(m_tree, &GroupTreeView::dragMoved, this, &frmMain::TreeView_OLEDragOver);
    connect(m_tree, &GroupTreeView::dropped, this, &frmMain::TreeView_OLEDragDrop);
    connect(m_list, &RowListView::itemClicked, this, &frmMain::ListView_ItemClick);
    connect(m_list, &RowListView::doubleClicked, this, &frmMain::ListView_DblClick);
    connect(m_list, &RowListView::keyPressed, this, &frmMain::onListKey);
    connect(
        m_list, &RowListView::mouseReleased, this,
        [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint position) { onListMouseUp(button, position); });
    // The header reports a section number, while the sort order is kept as a column key; the range
    // check guards the lookup between the two.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto& columns = m_list->rows()->columns();
        if (section >= 0 && section < columns.size()) {
            ListView_ColumnClick(columns.at(section).key);
        }
    });
    connect(m_list, &ContactListView::dragStarting, this, &frmMain::ListView_OLEStartDrag);
    connect(m_list, &ContactListView::dragFinished, this, &frmMain::ListView_OLECompleteDrag);

    m_watcher = new DatabaseWatcher(this);
    // Answers true from ListView_OLEStartDrag to ListView_OLECompleteDrag. A refresh in between
    // would rebuild the tree under the pointer and change the selection that serves as the drop
    // target.
    m_watcher->setHeldBack([this] { return m_dragUnderWay; });
    connect(m_watcher, &DatabaseWatcher::changedElsewhere, this, &frmMain::refreshAfterOtherWriter);

    // The designed size is that of the inside of the window, as the controls' places are.
    resize(Twips(kDesignWidth), Twips(kDesignHeight));
}

frmMain::~frmMain() = default;

// The order matters: RefreshListView hands sOrderBy to the store, and openRoot reads from the
// database that ConnectDatabase opens. The watcher starts last, once there is a filled window to
// refresh.
void frmMain::Form_Load(const std::function<void()>& beforeFailureReport)
{
    sOrderBy = QStringLiteral("FULLNAME");
    ConnectDatabase(beforeFailureReport);
    setWindowTitle(MainWindowTitle(QStringLiteral("Вестрел")));
    openRoot(true);
    m_watcher->start();
}

// Reloads tree and list while keeping the user's place. What has to survive is held as keys, a row
// identity and scroll values, because RefreshTreeView replaces the nodes. Unlike the refills after
// the user's own changes, this one passes m_listedFilter, so a filtered list stays filtered, and
// bShowAll is left alone.
void frmMain::refreshAfterOtherWriter()
{
    const QString node = m_tree->selectedKey();
    const QStringList expanded = m_tree->expandedKeys();
    const int treeScroll = m_tree->verticalScrollBar()->value();
    const ContactListView::RowIdentity top = m_list->rowAt(m_list->topPosition());
    const int listScroll = m_list->verticalScrollBar()->value();
    RefreshTreeView();
    m_tree->expandKeys(expanded);
    if (!m_tree->selectKey(node)) {
        m_tree->selectKey(kRootKey); // its group is gone: the root's content instead
    }
    RefreshListView(m_listedFilter);
    if (m_list->count() > 0) {
        ListView_ItemClick(m_list->selectedPosition());
    } else {
        m_lblFull->setText(QString());
    }
    // The rows that were at the top stay there, whatever came or went above them.
    const int topNow = m_list->positionOf(top);
    // Positions count from 1, so a result above 0 means the former top row is still listed;
    // otherwise the plain scroll value is the nearest substitute.
    if (topNow > 0) {
        m_list->scrollToTop(topNow);
    } else {
        m_list->verticalScrollBar()->setValue(listScroll);
    }
    // Comes last because selectKey, called above and again inside ListView_ItemClick, scrolls the
    // tree to the selected node.
    m_tree->verticalScrollBar()->setValue(treeScroll);
}

// Rebuilds the nodes from the store. If the groups can't be read, the tree is left with the root
// alone. The former nodes are gone either way, so openRoot and refreshAfterOtherWriter select one
// by key afterwards.
void frmMain::RefreshTreeView()
{
    GroupTreeModel* nodes = m_tree->nodes();
    nodes->clear();
    nodes->addRoot(kRootKey, QStringLiteral("Телефоны"), kImageRoot);
    QList<GroupRecord> groups;
    try {
        groups = m_store.groups();
    } catch (const SqlError& e) {
        ReportError(e);
        return;
    }
    // addChild refuses a node whose parent is not in the tree, and its answer is not looked at
    // here, so ArrangeGroups has to give a parent before its children.
    for (const PlacedGroup& placed : ArrangeGroups(groups)) {
        nodes->addChild(groupKey(placed.shownUnder), groupKey(placed.group.id), placed.group.fullName, kImageGroup);
    }
}

// selectKey is silent, so the click handler is called by hand to fill the list. With `reloadTree`
// false the nodes are kept, which is enough for mere navigation by Backspace or Alt+Left.
void frmMain::openRoot(bool reloadTree)
{
    if (reloadTree) {
        RefreshTreeView();
    }
    m_tree->selectKey(kRootKey);
    TreeView_NodeClick(m_tree->selectedKey());
}

// "FLD12" gives 12. The root gives 0, and so does a tree without a selection, so callers can't
// tell these two apart.
qint64 frmMain::selectedGroupId() const
{
    return IdOfKey(m_tree->selectedKey()).value_or(0);
}

// `key` only names the node to expand: RefreshListView reads the tree's own selection, so the node
// must already be selected when this is called directly. bShowAll is cleared before the refill, or
// all contacts would be listed instead of the group's.
void frmMain::TreeView_NodeClick(const QString& key)
{
    m_tree->expand(m_tree->nodes()->indexOfKey(key));
    bShowAll = false;
    RefreshListView(QString());
    if (m_list->count() > 0) {
        ListView_ItemClick(m_list->selectedPosition());
    } else {
        m_lblFull->setText(QString());
    }
    m_list->setFocus();
}

// Fills the list from the store: first the subgroups of the selected group, then its contacts in
// the order of sOrderBy. With bShowAll set, groups are left out and the contacts of every group
// are read. Rows are written over the old ones from position 1 on, between beginRefill and
// endRefill. An empty `sFilter` lists everything.
void frmMain::RefreshListView(const QString& sFilter)
{
    // Row by row into the list as the store reads them: a long list is never
    // held twice, and each row keeps the bytes the walk read.
    ContactListModel& rows = *m_list->contacts();
    const auto keep = [&rows, &sFilter](ContactListRow row) {
        if (RowPassesFilter(row, sFilter)) {
            rows.putRow(std::move(row));
        }
    };
    const qint64 groupId = selectedGroupId();
    // The highlight stays on its row, wherever the new order puts it: the
    // next action (Ctrl+Delete) works on the row the user chose.
    const ContactListView::RowIdentity chosen = m_list->rowAt(m_list->selectedPosition());
    // The chosen row is identified before this point, since the refill overwrites the rows that
    // the selected position refers to.
    m_list->beginRefill();
    try {
        if (!bShowAll) {
            const auto group = [&](const GroupRecord& record) {
                // The place this group takes if the filter keeps it: with 4 rows refilled so far,
                // position 5. The row still there from the last fill is copied, as GroupRow needs
                // its birthday tag while the new row is being made.
                const int position = rows.refilledCount() + 1;
                if (rows.ListItemExists(position)) {
                    const ContactListRow previous = rows.rowAt(position);
                    keep(GroupRow(record, &previous));
                } else {
                    keep(GroupRow(record, nullptr));
                }
            };
            // The root lists what the tree shows under it, groups whose parent is gone included.
            if (groupId == 0) {
                m_store.forEachGroupUnderRoot(group);
            } else {
                m_store.forEachSubgroup(groupId, group);
            }
        }
        // Unfiltered, each contact is written straight over the row it replaces.
        const bool all = sFilter.isEmpty();
        // A filtered contact is built as a row of its own first, because the filter has to see its
        // texts before it may take a place in the list.
        const auto contact = [&](const ContactRecord& record) {
            if (all) {
                rows.putRowWith([&record](ContactListRow& row) { return WriteContactRow(row, record); });
            } else {
                keep(ContactRow(record));
            }
        };
        if (bShowAll) {
            m_store.forEachContact(sOrderBy, contact, true);
        } else {
            m_store.forEachContact(groupId, sOrderBy, contact, true);
        }
    } catch (const SqlError& e) {
        // The rows read so far replace the first ones; the rest stay as they were.
        m_list->endRefill(false);
        ReportError(e);
        // The list still shows what it showed: so does the tree, so that what is added goes there.
        if (!m_listedKey.isEmpty() && m_tree->selectKey(m_listedKey)) {
            bShowAll = m_listedAll;
        }
        return;
    }
    m_list->endRefill(true);
    // Not above 0 when the chosen row is no longer listed; the selection is then left to the list.
    const int chosenNow = m_list->positionOf(chosen);
    if (chosenNow > 0 && chosenNow != m_list->selectedPosition()) {
        m_list->selectPosition(chosenNow);
    }
    // Recorded only after a complete read, so the error path above finds the state that belongs to
    // the rows on screen.
    m_listedKey = m_tree->selectedKey();
    m_listedAll = bShowAll;
    m_listedFilter = sFilter;
}

// Brings the rest of the window in line with the row at `position`, counted from 1; a position
// without a row changes nothing. A contact of group 5 puts the tree on "FLD5", so in the list of
// all contacts the tree follows the highlight while bShowAll stays set. If that group has no node,
// the tree stays where it is.
void frmMain::ListView_ItemClick(int position)
{
    if (!m_list->ListItemExists(position)) {
        return;
    }
    const ContactListRow row = m_list->contacts()->rowAt(position);
    m_lblFull->setText(ShownText(DetailLine(row))); // the row keeps the whole texts
    if (m_tree->selectKey(QStringLiteral("FLD") + QString::number(row.idParent))) {
        m_listedKey = m_tree->selectedKey();
    }
    // Only contacts can be dragged into another group, so a group row switches off both the
    // dragging and the tree's drops.
    const bool contact = !row.group;
    m_list->setRowDragging(contact);
    m_tree->setDropsAccepted(contact);
    lDragContactID = 0;
}

// Opens a group as if its node had been clicked, or edits a contact. The row's tag has the same
// form as a node key, so it finds the node directly.
void frmMain::ListView_DblClick()
{
    if (m_list->count() == 0) {
        return;
    }
    const ContactListRow row = m_list->selectedRow();
    if (row.group) {
        if (m_tree->selectKey(row.tag())) {
            TreeView_NodeClick(m_tree->selectedKey());
        }
    } else {
        mnuMainRedakt_Click();
    }
}

void frmMain::ListView_ColumnClick(const QString& key)
{
    // Clicking the same header switches direction: "PHONE", then "PHONE DESC", then "PHONE" again,
    // since the key no longer equals the order with its suffix. The refill drops a filter but
    // keeps bShowAll.
    if (key != sOrderBy) {
        sOrderBy = key;
    } else {
        sOrderBy += QStringLiteral(" DESC");
    }
    RefreshListView(QString());
}

void frmMain::onListKey(QKeyEvent* event, bool& handled)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift counts 1, Ctrl 2 and Alt 4, and the cases compare the sum exactly: Ctrl+Delete is 2
    // and removes, while Ctrl+Shift+Delete is 3 and is left to the list.
    const int mask =
        (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) | (mods & Qt::AltModifier ? 4 : 0);
    // Set ahead of the switch so that each case that acts can simply return; a case that breaks
    // out reaches the end, where the key is handed back.
    handled = true;
    // The letters count by their key, as on a Latin layout: with the Russian
    // layout on, the keys of A and F give Ф and А.
    int key = event->key();
    if (key == 0x0424) {
        key = Qt::Key_A;
    } else if (key == 0x0410) {
        key = Qt::Key_F;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mask == 4) {
            // A minimised, maximised or full-screen window goes back to normal; only a normal one
            // is maximised.
            if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
                showNormal();
            } else {
                showMaximized();
            }
        } else {
            ListView_DblClick();
        }
        return;
    case Qt::Key_Backspace:
        openRoot(false);
        return;
    case Qt::Key_Left:
        if (mask == 4) {
            openRoot(false);
            return;
        }
        break;
    case Qt::Key_Insert:
        // Shift alone adds a group; Insert with other modifiers, or with none, adds a contact.
        if (mask == 1) {
            mnuMainAddFolder_Click();
        } else {
            mnuMainAddPrivate_Click();
        }
        return;
    case Qt::Key_Delete:
        if (mask == 2) {
            mnuMainRemove_Click();
            return;
        }
        break;
    case Qt::Key_A:
        if (mask == 2) {
            mnuMainShowAll_Click();
            return;
        }
        break;
    case Qt::Key_F:
        if (mask == 2) {
            mnuMainSearch_Click();
            return;
        }
        break;
    default:
        break;
    }
    handled = false;
}

void frmMain::onListMouseUp(Qt::MouseButton button, QPoint position)
{
    if (button == Qt::RightButton) {
        m_mnuMain->exec(m_list->viewport()->mapToGlobal(position));
    }
}

void frmMain::ListView_OLEStartDrag()
{
    // Set for a dragged group too, which keeps refreshes away; lDragContactID stays 0 then, so
    // contactDragUnderWay refuses the drop.
    m_dragUnderWay = true;
    if (m_list->count() > 0 && !m_list->selectedRow().group) {
        lDragContactID = m_list->selectedRow().id;
        // Dragging over the tree moves its selection, so the group the contact came from has to be
        // remembered here.
        sDragSourceKey = m_tree->selectedKey();
    } else {
        lDragContactID = 0;
    }
}

void frmMain::ListView_OLECompleteDrag()
{
    // A drag that ended without a drop on the tree leaves nothing behind: a
    // later drop of other data must not move the contact of this one, and
    // the tree shows the source again, as the list does, so that what is
    // added next goes to the group on the screen.
    m_dragUnderWay = false;
    lDragContactID = 0;
    // Already empty after a successful drop, which restores the source itself. After a failed or
    // cancelled one the tree is put back here.
    if (!sDragSourceKey.isEmpty()) {
        m_tree->selectKey(sDragSourceKey);
        sDragSourceKey.clear();
    }
}

// The test shared by the three drag handlers: data dragged in from elsewhere fails it, because
// only a drag begun in this list sets the flag and the ID.
bool frmMain::contactDragUnderWay() const
{
    return m_dragUnderWay && lDragContactID != 0 && m_tree->dropsAccepted();
}

void frmMain::TreeView_OLEDragEnter(QDragEnterEvent* event)
{
    if (contactDragUnderWay()) {
        event->acceptProposedAction();
    }
}

void frmMain::TreeView_OLEDragOver(QDragMoveEvent* event)
{
    if (!contactDragUnderWay()) {
        return;
    }
    const QString key = m_tree->keyAt(event->position().toPoint());
    // The node under the pointer becomes the selected one, and that selection is the target of the
    // drop. Over empty space the last node passed remains the target.
    if (!key.isEmpty()) {
        m_tree->selectKey(key);
    }
    event->acceptProposedAction();
}

void frmMain::TreeView_OLEDragDrop(QDropEvent* event)
{
    if (!contactDragUnderWay()) {
        return;
    }
    event->acceptProposedAction();
    // The move must come before the source is selected again, since selectedGroupId reads the
    // target from the tree. On failure the drag fields are left for ListView_OLECompleteDrag to
    // clear.
    if (!stored([this] { m_store.moveContact(lDragContactID, selectedGroupId()); })) {
        return;
    }
    lDragContactID = 0;
    m_tree->selectKey(sDragSourceKey);
    sDragSourceKey.clear();
    RefreshListView(QString());
    m_list->setFocus();
}

void frmMain::returnToList()
{
    m_list->setFocus();
    if (m_list->count() > 0) {
        ListView_ItemClick(m_list->selectedPosition());
    }
}

// Made on first need and owned by m_folder until runDialogAction resets it; privateDialog works
// the same way with m_private.
frmFolder* frmMain::folderDialog()
{
    if (!m_folder) {
        m_folder = std::make_unique<frmFolder>(this);
    }
    return m_folder.get();
}

frmPrivate* frmMain::privateDialog()
{
    if (!m_private) {
        m_private = std::make_unique<frmPrivate>(this);
    }
    return m_private.get();
}

// Runs one call to the store and turns an SqlError into a report and false; other exceptions pass
// through. Callers stop on false, so nothing is refreshed after a failed change.
bool frmMain::stored(const std::function<void()>& storeCall)
{
    try {
        storeCall();
        return true;
    } catch (const SqlError& e) {
        ReportError(e);
        m_list->setFocus();
        return false;
    }
}

// Shows the dialog, stores what was entered, then refreshes. `storeCall` reads the dialog's
// fields, so the dialog is destroyed only after that call has succeeded. If storing fails, it is
// kept with its contents; if the user cancels, it is dropped. returnToList comes after `refresh`
// because it reads the new selection.
template <class Dialog>
void frmMain::runDialogAction(std::unique_ptr<Dialog>& dialog, const std::function<void()>& storeCall,
                              const std::function<void()>& refresh)
{
    // A dialog kept from a failed attempt still has OK true, which would make a later cancel look
    // like a confirmation.
    dialog->OK = false;
    dialog->exec();
    if (!dialog->OK) {
        dialog.reset();
        m_list->setFocus();
        return;
    }
    if (!stored(storeCall)) {
        return;
    }
    dialog.reset();
    refresh();
    returnToList();
}

// The store gets a name and no parent, and the reload at the root makes the new group appear in
// both tree and list.
void frmMain::mnuMainAddFolder_Click()
{
    frmFolder* dialog = folderDialog();
    dialog->setWindowTitle(QStringLiteral("Новая группа"));
    dialog->txtFullname->setText(QStringLiteral("Новая группа"));
    runDialogAction(
        m_folder, [&] { m_store.insertGroup(dialog->txtFullname->text()); }, [this] { openRoot(true); });
}

void frmMain::mnuMainAddPrivate_Click()
{
    frmPrivate* dialog = privateDialog();
    dialog->setWindowTitle(QStringLiteral("Новый контакт"));
    // The target group is read when the store call runs, after the dialog has closed, not when it
    // opens.
    runDialogAction(
        m_private, [&] { m_store.insertContact(selectedGroupId(), dialog->fields()); },
        [this] { RefreshListView(QString()); });
}

// Edits the selected row, group or contact. The stored record is read before a dialog is made, so
// a failed read opens none.
void frmMain::mnuMainRedakt_Click()
{
    if (m_list->count() == 0) {
        return;
    }
    const ContactListRow row = m_list->selectedRow();
    const QString tag = row.tag();
    // The dialog starts from the row as stored now, not as listed: another
    // program may have changed it since, and what the user leaves unchanged
    // is written back.
    if (row.group) {
        GroupRecord group;
        if (!stored([&] { group = m_store.storedGroup(row.id); })) {
            return;
        }
        frmFolder* dialog = folderDialog();
        dialog->txtFullname->setText(group.fullName);
        dialog->setWindowTitle(ShownText(group.fullName));
        runDialogAction(
            m_folder,
            [&] {
                // The caption changes after renameGroup returns; if that throws, the node keeps
                // its old name.
                const QString name = dialog->txtFullname->text();
                m_store.renameGroup(row.id, name);
                // In place: the node keeps its place among its siblings until the next reload.
                m_tree->nodes()->setCaption(tag, name);
            },
            [this] { RefreshListView(QString()); });
    } else {
        ContactRecord contact;
        if (!stored([&] { contact = m_store.storedContact(row.id); })) {
            return;
        }
        frmPrivate* dialog = privateDialog();
        dialog->setFields(contact.fields);
        dialog->setWindowTitle(ShownText(contact.fields.fullName));
        runDialogAction(
            m_private, [&] { m_store.updateContact(row.id, dialog->fields()); },
            [this] { RefreshListView(QString()); });
    }
}

void frmMain::mnuMainRemove_Click()
{
    if (m_list->count() == 0) {
        return;
    }
    // Copied before the question is asked: the watcher is held back only during drags, so the list
    // may be refilled while the question is open, and the ID must remain that of the row the user
    // chose.
    const ContactListRow selected = m_list->selectedRow();
    const qint64 id = selected.id;
    if (selected.group) {
        if (askYesNo(this, QStringLiteral("Действительно удалить группу?\nВсе контакты в группе будут потеряны!!!"))) {
            if (!stored([&] { m_store.deleteGroup(id); })) {
                return;
            }
            // A deleted group needs the tree reloaded and a new place to stand, so the root is
            // opened; for a contact, refilling the list is enough.
            openRoot(true);
        }
    } else if (askYesNo(this, QStringLiteral("Действительно удалить контакт?"))) {
        if (!stored([&] { m_store.deleteContact(id); })) {
            return;
        }
        RefreshListView(QString());
    }
    returnToList();
}

void frmMain::mnuMainShowAll_Click()
{
    // Stays set through sorting and editing until TreeView_NodeClick clears it.
    bShowAll = true;
    RefreshListView(QString());
}

void frmMain::mnuMainSearch_Click()
{
    if (!m_search) {
        m_search = new frmSearch(this, this);
    }
    m_search->exec();
    // The search window is kept for the next search unless it reports itself discarded.
    if (m_search && m_search->discarded()) {
        delete m_search;
    }
}

void frmMain::mnuMainImport_Click()
{
    if (RunContactImport(this)) {
        openRoot(true); // new groups may have come with the contacts
    }
    m_list->setFocus();
}

void frmMain::importContactFile(const QString& path)
{
    if (ImportContactFile(this, path)) {
        openRoot(true);
    }
    m_list->setFocus();
}

void frmMain::mnuMainExport_Click()
{
    // The selected group with its subgroups; everything from the root or the list of all.
    const qint64 group = selectedGroupId();
    // bShowAll is tested apart from the group because ListView_ItemClick moves the tree to the
    // row's group even in the list of all contacts; going by the tree alone would export just that
    // group.
    RunContactExport(this, bShowAll || group == 0 ? std::nullopt : std::optional<qint64>(group));
    m_list->setFocus();
}

void frmMain::mnuMainBackup_Click()
{
    RunBackup(this);
    m_list->setFocus();
}

// At the designed inner size of 10635 by 7665 this gives 10725 by 8055, the figures layoutFor
// works with.
QSize frmMain::outerSizeTwips() const
{
    return {PixelsToTwips(width()) + kFrameWidthTwips, PixelsToTwips(height()) + kFrameHeightTwips};
}

// Takes the outer size in twips. For 10725 by 8055 the list becomes 7425 wide and 6500 high and
// the tree 7285 high. The label's top is then 6670, and with its 735 it ends at 7405, level with
// the tree's 120 + 7285.
void frmMain::layoutFor(int w, int h)
{
    // Each step on its own: one that would give a negative size is skipped
    // and leaves that control as it was.
    const int listWidth = w - kListLeft - 300;
    if (listWidth >= 0) {
        m_list->resize(Twips(listWidth), m_list->height());
    }
    const int fullWidth = w - kFullLeft - 300;
    if (fullWidth >= 0) {
        m_lblFull->resize(Twips(fullWidth), m_lblFull->height());
    }
    const int listHeight = h - kListTop - kFullHeight - 700;
    if (listHeight >= 0) {
        m_list->resize(m_list->width(), Twips(listHeight));
        // Kept in twips because the label is placed from it below, also when this step is skipped
        // and the list keeps its former height.
        m_listHeightTwips = listHeight;
    }
    const int treeHeight = h - kTreeTop - 650;
    if (treeHeight >= 0) {
        m_tree->resize(m_tree->width(), Twips(treeHeight));
    }
    m_lblFull->move(m_lblFull->x(), Twips(m_listHeightTwips + kListTop + 50));
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize outer = outerSizeTwips();
    layoutFor(outer.width(), outer.height());
}

void frmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Emitted while the window still exists, so directly connected listeners can still use it;
    // with WA_DeleteOnClose it is deleted after this handler.
    emit unloaded();
}

frmSearch* frmMain::searchWindow() const
{
    return m_search;
}
