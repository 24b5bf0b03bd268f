#include "ContactListView.h"

#include <QScrollBar>

ContactListView::ContactListView(QList<ListColumn> columns, QWidget* parent) : RowListView(std::move(columns), parent)
{
    setDragDropMode(QAbstractItemView::DragOnly);
    setRowDragging(false);
}

void ContactListView::setRowDragging(bool enabled)
{
    rows()->setDragEnabled(enabled);
    setDragEnabled(enabled);
}

void ContactListView::startDrag(Qt::DropActions supportedActions)
{
    emit dragStarting();
    // Runs the drag to its end: the drop, if any, has been handled on return.
    RowListView::startDrag(supportedActions);
    emit dragFinished();
}

ContactListView::RowIdentity ContactListView::rowAt(int position) const
{
    if (!ListItemExists(position)) {
        return {};
    }
    return {rows()->itemId(position), rows()->itemTag(position).toString()};
}

int ContactListView::positionOf(const RowIdentity& row) const
{
    if (row.tag.isEmpty()) {
        return 0;
    }
    // By the ID first: reading it makes nothing, and a tag is made only for the one or two rows of that ID.
    const RowListModel* model = rows();
    const int n = count();
    for (int position = 1; position <= n; ++position) {
        if (model->itemId(position) == row.id && model->itemTag(position).toString() == row.tag) {
            return position;
        }
    }
    return 0;
}

int ContactListView::topPosition() const
{
    const QModelIndex top = indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() + 1 : (count() > 0 ? 1 : 0);
}

void ContactListView::scrollToTop(int position)
{
    if (ListItemExists(position)) {
        scrollTo(rows()->index(position - 1, 0), QAbstractItemView::PositionAtTop);
    }
}
