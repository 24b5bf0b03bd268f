#pragma once
#include "DirectoryStore.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ContactListView;
class DatabaseWatcher;
class GroupTreeView;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMenu;
class frmFolder;
class frmPrivate;
class frmSearch;

// The main window "Вестрел": the group tree on the left, the contact list on
// the right with the detail line lblFull under it, and the pop-up menu
// mnuMain of the list. It owns the list state the other windows share.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The window's loading: connects to base.mdb (ending the program when
    // that fails, after `beforeFailureReport`), fills the tree, selects the
    // root and lists its content.
    void Form_Load(const std::function<void()>& beforeFailureReport = {});

    // Imports the contacts of `path` as the menu's import does, without
    // asking for the file: for a file given to the program.
    void importContactFile(const QString& path);

    // Window state shared by the list, the dialogs and the drag.
    bool bShowAll = false;     // true: every contact of every group, no group rows
    QString sOrderBy;          // "FULLNAME", "PHONE DESC", ...
    qint64 lDragContactID = 0; // contact of the drag under way; 0 = none
    QString sDragSourceKey;    // tree node selected when that drag began

    // Refills the list in place for the selected tree node (or for all
    // contacts when bShowAll), keeping the rows that pass `sFilter`.
    void RefreshListView(const QString& sFilter);
    // Shows the row at 1-based `position` in lblFull, selects its group in
    // the tree and lets a contact row be dragged.
    void ListView_ItemClick(int position);
    // Opens the node: expands it and lists its content.
    void TreeView_NodeClick(const QString& key);
    // Reloads the tree from the store's groups (selects no node).
    void RefreshTreeView();
    // After another program changed the file: the tree and the list read
    // again, with the same nodes open, the same node and row chosen (by
    // their IDs) and both scrolled as they were.
    void refreshAfterOtherWriter();

    // The entries of mnuMain.
    void mnuMainRedakt_Click();
    void mnuMainSearch_Click();
    void mnuMainShowAll_Click();
    void mnuMainAddPrivate_Click();
    void mnuMainAddFolder_Click();
    void mnuMainRemove_Click();
    // After them: contacts in and out, and the backup.
    void mnuMainImport_Click();
    void mnuMainExport_Click();
    void mnuMainBackup_Click();

    // The list's column click with the column's key.
    void ListView_ColumnClick(const QString& key);
    void ListView_DblClick();
    // The list's drag start and end.
    void ListView_OLEStartDrag();
    void ListView_OLECompleteDrag();

    GroupTreeView* treeView() const { return m_tree; }
    ContactListView* listView() const { return m_list; }
    QLabel* lblFull() const { return m_lblFull; }
    QMenu* mnuMain() const { return m_mnuMain; }
    // What tells the window that another program changed the file.
    DatabaseWatcher* databaseWatcher() const { return m_watcher; }
    // The search window while it exists (from the first "Поиск" until its close box).
    frmSearch* searchWindow() const;

    // Outer width and height of the window in twips, as the layout counts them.
    QSize outerSizeTwips() const;
    // Places the controls for an outer size in twips.
    void layoutFor(int widthTwips, int heightTwips);

signals:
    // The window was closed: the program ends.
    void unloaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onListKey(QKeyEvent* event, bool& handled);
    void onListMouseUp(Qt::MouseButton button, QPoint position);
    void TreeView_OLEDragEnter(QDragEnterEvent* event);
    void TreeView_OLEDragOver(QDragMoveEvent* event);
    void TreeView_OLEDragDrop(QDropEvent* event);
    bool contactDragUnderWay() const;
    // The group of the tree's selected node; 0 for the root.
    qint64 selectedGroupId() const;
    // Selects the root and opens it; with `reloadTree`, reloads the tree first.
    void openRoot(bool reloadTree);
    void returnToList();
    frmFolder* folderDialog();
    frmPrivate* privateDialog();

    // Runs one store call; when it fails, reports the failure and gives the
    // list the focus. True when it succeeded.
    bool stored(const std::function<void()>& storeCall);
    // What every dialog action does once it has filled its dialog: shows the
    // dialog; refused, discards it and gives the list the focus. Accepted,
    // makes `storeCall`; after a failure the dialog stays, hidden, with its
    // entries for the next opening, and nothing is refreshed. Otherwise
    // discards the dialog, runs `refresh` and returns to the list.
    template <class Dialog>
    void runDialogAction(std::unique_ptr<Dialog>& dialog, const std::function<void()>& storeCall,
                         const std::function<void()>& refresh);

    DirectoryStore m_store;
    GroupTreeView* m_tree;
    ContactListView* m_list;
    QLabel* m_lblFull;
    QMenu* m_mnuMain;
    bool m_dragUnderWay = false;
    // A dialog lives from the action that opens it until that action has
    // read it; after a failed statement it stays, hidden, with its entries.
    std::unique_ptr<frmFolder> m_folder;
    std::unique_ptr<frmPrivate> m_private;
    QPointer<frmSearch> m_search;
    DatabaseWatcher* m_watcher;
    // What the list last showed after a refill that succeeded: the tree's
    // node then (or the one a row chose since), show-all, and the filter.
    QString m_listedKey;
    bool m_listedAll = false;
    QString m_listedFilter;
    int m_listHeightTwips = 6615; // the list's height as the layout last set it
};
