#include "RowListView.h"

#include "Twips.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

RowListView::RowListView(RowListModel* model, QWidget* parent) : QTreeView(parent), m_model(model)
{
    m_model->setParent(this);
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // one dataChanged over 100,000 rows costs minutes without it
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    const QList<ListColumn>& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, Twips(columns.at(i).widthTwips));
    }
    // A click on the row that is already selected chooses it again.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (m_changedByPress) {
            m_changedByPress = false;
        } else if (index.isValid() && index.row() + 1 == selectedPosition()) {
            emit itemClicked(index.row() + 1);
        }
    });
}

int RowListView::selectedPosition() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void RowListView::selectPosition(int position)
{
    if (!ListItemExists(position)) {
        return;
    }
    m_selectingFromCode = true;
    const QModelIndex index = m_model->index(position - 1, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    m_selectingFromCode = false;
}

void RowListView::beginRefill()
{
    m_selectedBeforeRefill = selectedPosition();
    m_rowsHeldBeforeRefill = holdRowsDrawing();
    m_model->beginRefill();
}

void RowListView::endRefill(bool trimSurplus)
{
    m_selectingFromCode = true;
    m_model->endRefill(trimSurplus);
    ensureSelection(m_selectedBeforeRefill);
    m_selectingFromCode = false;
    layOutRowsNow();
    releaseRowsDrawing(m_rowsHeldBeforeRefill);
}

bool RowListView::holdRowsDrawing()
{
    // Only the rows' area: the header and the scroll bars show nothing of
    // the rows being rewritten, and drawn again with them they would cost
    // every refill a paint of their own.
    const bool held = viewport()->testAttribute(Qt::WA_ForceUpdatesDisabled);
    viewport()->setUpdatesEnabled(false);
    return held;
}

void RowListView::releaseRowsDrawing(bool heldBefore)
{
    // Drawn again unless someone else had held them; a window that holds its
    // own drawing meanwhile still decides for the rows.
    if (!heldBefore) {
        viewport()->setUpdatesEnabled(true);
    }
}

void RowListView::layOutRowsNow()
{
    // The tree view lays out changed rows at the next turn of the event loop,
    // or in its paint when the window paints before that (the task window
    // repaints its status line at once); laid out in the paint, it asks for
    // another, and the list is painted twice. Laid out here, it is painted
    // once. A hidden list waits until it is shown.
    if (isVisible()) {
        executeDelayedItemsLayout();
    }
}

void RowListView::ensureSelection(int preferred)
{
    if (count() == 0) {
        return;
    }
    const int position = ListItemExists(preferred) ? preferred : 1;
    const QModelIndex index = m_model->index(position - 1, 0);
    if (currentIndex() != index || !selectionModel()->isRowSelected(position - 1, {})) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void RowListView::keepCurrentSelected()
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && !selectionModel()->isRowSelected(current.row(), {})) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    emit keyPressed(event, handled);
    if (!handled) {
        QTreeView::keyPressEvent(event);
        keepCurrentSelected();
    }
}

void RowListView::mousePressEvent(QMouseEvent* event)
{
    m_changedByPress = false;
    const int before = selectedPosition();
    QTreeView::mousePressEvent(event);
    m_changedByPress = selectedPosition() != before;
    keepCurrentSelected();
}

void RowListView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    keepCurrentSelected();
}

void RowListView::mouseReleaseEvent(QMouseEvent* event)
{
    m_lastReleased = event->button();
    QTreeView::mouseReleaseEvent(event);
    keepCurrentSelected();
    emit mouseReleased(event->button(), event->modifiers(), event->position().toPoint());
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (!m_selectingFromCode && current.isValid() && current.row() != previous.row()) {
        emit itemClicked(current.row() + 1);
    }
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Only the rows on screen need drawing again. Handed the whole range of a
    // long refill, the tree view measures every row of it, one by one, to find
    // what to repaint; rows off screen are drawn from the model when they come
    // into view, and in a flat list of uniform rows nothing else of them changes.
    const int rows = bottomRight.row() - topLeft.row() + 1;
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid() || rows <= 1) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (topLeft.row() == 0) {
        // The first row sets the height of all.
        QTreeView::dataChanged(topLeft, m_model->index(0, bottomRight.column()), roles);
    }
    const QModelIndex firstShown = indexAt(QPoint(0, 0));
    const int top = std::max(topLeft.row(), firstShown.isValid() ? firstShown.row() : 0);
    const QModelIndex lastShown = indexAt(QPoint(0, viewport()->height() - 1));
    const int bottom = std::min(bottomRight.row(), lastShown.isValid() ? lastShown.row() : count() - 1);
    if (top <= bottom) {
        QTreeView::dataChanged(m_model->index(top, topLeft.column()), m_model->index(bottom, bottomRight.column()),
                               roles);
    }
}
