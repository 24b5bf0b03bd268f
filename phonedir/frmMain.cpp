#include "frmMain.h"

#include "ContactListView.h"
#include "ContactRows.h"
#include "ConnectDatabase.h"
#include "Database.h"
#include "DayMonth.h"
#include "GroupTree.h"
#include "GroupTreeView.h"
#include "Icons.h"
#include "MaskEdit.h"
#include "ReportError.h"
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
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>

namespace {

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

// After a walk of `query`: throws the failure that ended it early, if any.
void throwIfWalkFailed(const QSqlQuery& query)
{
    if (query.lastError().isValid()) {
        throw SqlError::from(query.lastError());
    }
}

// Reported when an update or delete by ID finds no row: another program
// removed it meanwhile, and the user's change was not saved. The number is
// the engine's own code for "not found".
constexpr qint32 kRowGone = 12; // SQLITE_NOTFOUND

void requireRow(const QSqlQuery& query, const QString& description)
{
    if (query.numRowsAffected() == 0) {
        throw SqlError(kRowGone, description);
    }
}

const QString kContactGone = QStringLiteral("Контакт не найден в базе данных: его удалила другая программа. "
                                            "Изменения не сохранены.");
const QString kGroupGone = QStringLiteral("Группа не найдена в базе данных: её удалила другая программа. "
                                          "Изменения не сохранены.");

// Null when the field shows no birthday; the date text otherwise.
QVariant birthdayValue(const MaskEdit* field)
{
    const auto date = ParseTypedDayMonth(field->maskedText());
    return date ? QVariant(StoredDateText(*date)) : QVariant(QMetaType(QMetaType::QString));
}

// Binds what the contact dialog holds, in the column order FULLNAME, PHONE,
// ADRESS, WORKPHONE, INTERNET, KOMMENTARY, BIRTHDAY.
void bindContactFields(QSqlQuery& query, const frmPrivate& dialog)
{
    query.addBindValue(dialog.txtFullname->text());
    query.addBindValue(frmPrivate::text(dialog.txtPHONE));
    query.addBindValue(frmPrivate::text(dialog.txtADRESS));
    query.addBindValue(frmPrivate::text(dialog.txtWORK));
    query.addBindValue(frmPrivate::text(dialog.txtINTERNET));
    query.addBindValue(frmPrivate::text(dialog.txtKOMMENTARY));
    query.addBindValue(birthdayValue(dialog.mskBIRTHDAY));
}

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
    setWindowIcon(ThemedIcon(QStringLiteral("x-office-address-book")));

    m_tree = new GroupTreeView(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->nodes()->setImages(VestrelImages());
    m_tree->setGeometry(Twips(kTreeLeft), Twips(kTreeTop), Twips(kTreeWidth), Twips(kTreeHeight));

    m_list = new ContactListView(ContactListColumns(), this);
    m_list->setObjectName(QStringLiteral("ListView"));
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
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto& columns = m_list->rows()->columns();
        if (section >= 0 && section < columns.size()) {
            ListView_ColumnClick(columns.at(section).key);
        }
    });
    connect(m_list, &ContactListView::dragStarting, this, &frmMain::ListView_OLEStartDrag);
    connect(m_list, &ContactListView::dragFinished, this, &frmMain::ListView_OLECompleteDrag);

    // The designed size is that of the inside of the window, as the controls' places are.
    resize(Twips(kDesignWidth), Twips(kDesignHeight));
}

frmMain::~frmMain() = default;

void frmMain::Form_Load()
{
    sOrderBy = QStringLiteral("FULLNAME");
    ConnectDatabase();
    RefreshTreeView();
    m_tree->selectKey(kRootKey);
    TreeView_NodeClick(m_tree->selectedKey());
}

void frmMain::RefreshTreeView()
{
    GroupTreeModel* nodes = m_tree->nodes();
    nodes->clear();
    nodes->addRoot(kRootKey, QStringLiteral("Телефоны"), kImageRoot);
    QList<GroupRecord> groups;
    try {
        QSqlQuery query(dbConnection());
        query.setForwardOnly(true);
        Prepare(query, QStringLiteral("SELECT * FROM TBL_FOLDERS ORDER BY FULLNAME COLLATE %1")
                           .arg(QLatin1String(kRussianCollation)));
        Exec(query);
        const RowFields fields(query);
        while (query.next()) {
            const QVariant name = query.value(fields.fullName);
            groups.append(GroupRecord{query.value(fields.id).toLongLong(), query.value(fields.idParent).toLongLong(),
                                      name.isNull() ? QString() : name.toString()});
        }
        throwIfWalkFailed(query);
    } catch (const SqlError& e) {
        ReportError(e);
        return;
    }
    for (const PlacedGroup& placed : ArrangeGroups(groups)) {
        nodes->addChild(groupKey(placed.shownUnder), groupKey(placed.group.id), placed.group.fullName, kImageGroup);
    }
}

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

void frmMain::RefreshListView(const QString& sFilter)
{
    QList<ListRow> rows;
    const qint32 groupId = IdOfKey(m_tree->selectedKey()).value_or(0);
    const QString collate = QStringLiteral(" COLLATE ") + QLatin1String(kRussianCollation);
    try {
        int n = 0;
        if (!bShowAll) {
            QSqlQuery groups(dbConnection());
            groups.setForwardOnly(true);
            Prepare(groups, QStringLiteral("SELECT * FROM TBL_FOLDERS WHERE IDPARENT = ? ORDER BY FULLNAME") + collate);
            groups.addBindValue(groupId);
            Exec(groups);
            const RowFields fields(groups);
            while (groups.next()) {
                ++n;
                ListRow row = GroupRow(n, groups, fields, m_list->ListItemExists(n) ? &m_list->item(n) : nullptr);
                if (RowPassesFilter(row, sFilter)) {
                    rows.append(std::move(row));
                } else {
                    --n;
                }
            }
            throwIfWalkFailed(groups);
        }
        QSqlQuery contacts(dbConnection());
        contacts.setForwardOnly(true);
        if (bShowAll) {
            Prepare(contacts, QStringLiteral("SELECT * FROM TBL_PRIVATE ORDER BY ") + ContactOrderBy(sOrderBy));
        } else {
            Prepare(contacts, QStringLiteral("SELECT * FROM TBL_PRIVATE WHERE IDPARENT = ? ORDER BY ") +
                                  ContactOrderBy(sOrderBy));
            contacts.addBindValue(groupId);
        }
        Exec(contacts);
        const RowFields fields(contacts);
        while (contacts.next()) {
            ++n;
            ListRow row = ContactRow(n, contacts, fields);
            if (RowPassesFilter(row, sFilter)) {
                rows.append(std::move(row));
            } else {
                --n;
            }
        }
        throwIfWalkFailed(contacts);
    } catch (const SqlError& e) {
        // The rows read so far replace the first ones; the rest stay as they were.
        m_list->refill(std::move(rows), false);
        ReportError(e);
        return;
    }
    m_list->refill(std::move(rows), true);
}

void frmMain::ListView_ItemClick(int position)
{
    if (!m_list->ListItemExists(position)) {
        return;
    }
    const ListRow& row = m_list->item(position);
    m_lblFull->setText(DetailLine(row));
    if (!row.cells.isEmpty()) {
        m_tree->selectKey(row.cells.at(0).tag.toString());
    }
    const bool contact = row.tag.toString().startsWith(QLatin1String("PVT"));
    m_list->setRowDragging(contact);
    m_tree->setDropsAccepted(contact);
    lDragContactID = 0;
}

void frmMain::ListView_DblClick()
{
    if (m_list->count() == 0) {
        return;
    }
    const QString tag = m_list->selectedItem().tag.toString();
    if (tag.startsWith(QLatin1String("FLD"))) {
        if (m_tree->selectKey(tag)) {
            TreeView_NodeClick(m_tree->selectedKey());
        }
    } else {
        mnuMainRedakt_Click();
    }
}

void frmMain::ListView_ColumnClick(const QString& key)
{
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
    const int mask =
        (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) | (mods & Qt::AltModifier ? 4 : 0);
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
        m_tree->selectKey(kRootKey);
        TreeView_NodeClick(m_tree->selectedKey());
        return;
    case Qt::Key_Left:
        if (mask == 4) {
            m_tree->selectKey(kRootKey);
            TreeView_NodeClick(m_tree->selectedKey());
            return;
        }
        break;
    case Qt::Key_Insert:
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
    m_dragUnderWay = true;
    if (m_list->count() > 0 && m_list->selectedItem().tag.toString().startsWith(QLatin1String("PVT"))) {
        lDragContactID = IdOfKey(m_list->selectedItem().tag.toString()).value_or(0);
        sDragSourceKey = m_tree->selectedKey();
    } else {
        lDragContactID = 0;
    }
}

void frmMain::ListView_OLECompleteDrag()
{
    // A drag that ended without a drop on the tree leaves nothing behind: a
    // later drop of other data must not move the contact of this one.
    m_dragUnderWay = false;
    lDragContactID = 0;
    sDragSourceKey.clear();
}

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
    try {
        const qint32 target = IdOfKey(m_tree->selectedKey()).value_or(0);
        QSqlQuery query(dbConnection());
        Prepare(query, QStringLiteral("UPDATE TBL_PRIVATE SET IDPARENT = ? WHERE ID = ?"));
        query.addBindValue(target);
        query.addBindValue(lDragContactID);
        Exec(query);
        requireRow(query, kContactGone);
        lDragContactID = 0;
        m_tree->selectKey(sDragSourceKey);
        sDragSourceKey.clear();
        RefreshListView(QString());
        m_list->setFocus();
    } catch (const SqlError& e) {
        ReportError(e);
        m_list->setFocus();
    }
}

void frmMain::returnToList()
{
    m_list->setFocus();
    if (m_list->count() > 0) {
        ListView_ItemClick(m_list->selectedPosition());
    }
}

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

void frmMain::mnuMainAddFolder_Click()
{
    frmFolder* dialog = folderDialog();
    dialog->setWindowTitle(QStringLiteral("Новая группа"));
    dialog->txtFullname->setText(QStringLiteral("Новая группа"));
    dialog->OK = false;
    dialog->exec();
    if (!dialog->OK) {
        m_folder.reset();
        m_list->setFocus();
        return;
    }
    try {
        QSqlQuery query(dbConnection());
        Prepare(query, QStringLiteral("INSERT INTO TBL_FOLDERS (FULLNAME) VALUES (?)"));
        query.addBindValue(dialog->txtFullname->text());
        Exec(query);
    } catch (const SqlError& e) {
        ReportError(e);
        m_list->setFocus();
        return;
    }
    m_folder.reset();
    RefreshTreeView();
    m_tree->selectKey(kRootKey);
    TreeView_NodeClick(m_tree->selectedKey());
    returnToList();
}

void frmMain::mnuMainAddPrivate_Click()
{
    frmPrivate* dialog = privateDialog();
    dialog->setWindowTitle(QStringLiteral("Новый контакт"));
    dialog->OK = false;
    dialog->exec();
    if (!dialog->OK) {
        m_private.reset();
        m_list->setFocus();
        return;
    }
    try {
        const qint32 groupId = IdOfKey(m_tree->selectedKey()).value_or(0);
        QSqlQuery query(dbConnection());
        Prepare(query, QStringLiteral("INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, PHONE, ADRESS, WORKPHONE, "
                                      "INTERNET, KOMMENTARY, BIRTHDAY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        query.addBindValue(groupId);
        bindContactFields(query, *dialog);
        Exec(query);
    } catch (const SqlError& e) {
        ReportError(e);
        m_list->setFocus();
        return;
    }
    m_private.reset();
    RefreshListView(QString());
    returnToList();
}

void frmMain::mnuMainRedakt_Click()
{
    if (m_list->count() == 0) {
        return;
    }
    const ListRow row = m_list->selectedItem();
    const QString tag = row.tag.toString();
    const qint32 id = IdOfKey(tag).value_or(0);
    if (tag.startsWith(QLatin1String("FLD"))) {
        frmFolder* dialog = folderDialog();
        dialog->txtFullname->setText(row.text);
        dialog->setWindowTitle(row.text);
        dialog->OK = false;
        dialog->exec();
        if (!dialog->OK) {
            m_folder.reset();
            m_list->setFocus();
            return;
        }
        try {
            const QString name = dialog->txtFullname->text();
            QSqlQuery query(dbConnection());
            Prepare(query, QStringLiteral("UPDATE TBL_FOLDERS SET FULLNAME = ? WHERE ID = ?"));
            query.addBindValue(name);
            query.addBindValue(id);
            Exec(query);
            requireRow(query, kGroupGone);
            m_tree->nodes()->setCaption(tag, name);
        } catch (const SqlError& e) {
            ReportError(e);
            m_list->setFocus();
            return;
        }
        m_folder.reset();
    } else {
        frmPrivate* dialog = privateDialog();
        dialog->txtFullname->setText(row.text);
        frmPrivate::setText(dialog->txtPHONE, row.cells.value(0).text);
        frmPrivate::setText(dialog->txtADRESS, row.cells.value(1).text);
        frmPrivate::setText(dialog->txtWORK, row.cells.value(2).text);
        frmPrivate::setText(dialog->txtINTERNET, row.cells.value(3).text);
        frmPrivate::setText(dialog->txtKOMMENTARY, row.cells.value(4).text);
        const QVariant birthday = row.cells.value(5).tag;
        if (birthday.typeId() == QMetaType::QDate) {
            dialog->mskBIRTHDAY->setMaskedText(TypedDayMonthText(birthday.toDate()));
        } else {
            dialog->mskBIRTHDAY->setMaskedText(dialog->mskBIRTHDAY->emptyText());
        }
        dialog->setWindowTitle(row.text);
        dialog->OK = false;
        dialog->exec();
        if (!dialog->OK) {
            m_private.reset();
            m_list->setFocus();
            return;
        }
        try {
            QSqlQuery query(dbConnection());
            Prepare(query, QStringLiteral("UPDATE TBL_PRIVATE SET FULLNAME = ?, PHONE = ?, ADRESS = ?, WORKPHONE = ?, "
                                          "INTERNET = ?, KOMMENTARY = ?, BIRTHDAY = ? WHERE ID = ?"));
            bindContactFields(query, *dialog);
            query.addBindValue(id);
            Exec(query);
            requireRow(query, kContactGone);
        } catch (const SqlError& e) {
            ReportError(e);
            m_list->setFocus();
            return;
        }
        m_private.reset();
    }
    RefreshListView(QString());
    returnToList();
}

void frmMain::mnuMainRemove_Click()
{
    if (m_list->count() == 0) {
        return;
    }
    const QString tag = m_list->selectedItem().tag.toString();
    const qint32 id = IdOfKey(tag).value_or(0);
    try {
        if (tag.startsWith(QLatin1String("FLD"))) {
            if (askYesNo(this,
                         QStringLiteral("Действительно удалить группу?\nВсе контакты в группе будут потеряны!!!"))) {
                // Both or neither: the contacts never go while their group stays.
                WriteTransaction transaction;
                QSqlQuery contacts(dbConnection());
                Prepare(contacts, QStringLiteral("DELETE FROM TBL_PRIVATE WHERE IDPARENT = ?"));
                contacts.addBindValue(id);
                Exec(contacts);
                QSqlQuery group(dbConnection());
                Prepare(group, QStringLiteral("DELETE FROM TBL_FOLDERS WHERE ID = ?"));
                group.addBindValue(id);
                Exec(group);
                requireRow(group, kGroupGone);
                transaction.commit();
                RefreshTreeView();
                m_tree->selectKey(kRootKey);
                TreeView_NodeClick(m_tree->selectedKey());
            }
        } else if (askYesNo(this, QStringLiteral("Действительно удалить контакт?"))) {
            QSqlQuery query(dbConnection());
            Prepare(query, QStringLiteral("DELETE FROM TBL_PRIVATE WHERE ID = ?"));
            query.addBindValue(id);
            Exec(query);
            requireRow(query, kContactGone);
            RefreshListView(QString());
        }
    } catch (const SqlError& e) {
        ReportError(e);
        m_list->setFocus();
        return;
    }
    returnToList();
}

void frmMain::mnuMainShowAll_Click()
{
    bShowAll = true;
    RefreshListView(QString());
}

void frmMain::mnuMainSearch_Click()
{
    if (!m_search) {
        m_search = new frmSearch(this, this);
    }
    m_search->exec();
    if (m_search && m_search->discarded()) {
        delete m_search;
    }
}

QSize frmMain::outerSizeTwips() const
{
    return {PixelsToTwips(width()) + kFrameWidthTwips, PixelsToTwips(height()) + kFrameHeightTwips};
}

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
    emit unloaded();
}

frmSearch* frmMain::searchWindow() const
{
    return m_search;
}
