#include "ContactListView.h"

#include <QScrollBar>

ContactListView::ContactListView(QWidget* parent) : ContactListView(new ContactListModel, parent) {}

ContactListView::ContactListView(ContactListModel* contacts, QWidget* parent)
    : RowListView(contacts, parent), m_contacts(contacts)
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
    return {rows()->itemId(position), m_contacts->rowAt(position).tag()};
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
