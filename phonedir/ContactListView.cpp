#include "ContactListView.h"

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
