/*
 * Shows the group tree and tells the user's moves apart from those made by code, using two flags.
 * A press that changes the current node emits nodeClicked from currentChanged, and
 * m_changedByPress makes the clicked handler pass over the click that follows; a click on the node
 * that was already current is emitted by that handler instead. Drag events reach the listeners as
 * signals and stay refused unless a listener accepts them.
 */
#include "GroupTreeView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>

GroupTreeView::GroupTreeView(QWidget* parent) : QTreeView(parent), m_model(new GroupTreeModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDropsAccepted(false);
    // A click on the node that is already selected counts as a click on it.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (m_changedByPress) {
            m_changedByPress = false;
        } else if (index.isValid() && index == currentIndex()) {
            emit nodeClicked(m_model->keyOf(index));
        }
    });
}

QString GroupTreeView::selectedKey() const
{
    return m_model->keyOf(currentIndex());
}

bool GroupTreeView::selectKey(const QString& key)
{
    const QModelIndex index = m_model->indexOfKey(key);
    if (!index.isValid()) {
        return false;
    }
    // setCurrentIndex runs currentChanged before it returns, so the flag must be up for the whole
    // call or the selection would be emitted as a click.
    m_selectingFromCode = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
    m_selectingFromCode = false;
    return true;
}

QString GroupTreeView::keyAt(const QPoint& viewportPoint) const
{
    return m_model->keyOf(indexAt(viewportPoint));
}

QStringList GroupTreeView::expandedKeys() const
{
    QStringList keys;
    // The invalid index stands for the level above the top nodes, so the walk starts with the
    // root. A key is listed before those of the nodes beneath it.
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex child = m_model->index(row, 0, parent);
            if (isExpanded(child)) {
                keys << m_model->keyOf(child);
            }
            // Also under a collapsed node: the tree shows them expanded again when it opens.
            pending << child;
        }
    }
    return keys;
}

void GroupTreeView::expandKeys(const QStringList& keys)
{
    for (const QString& key : keys) {
        const QModelIndex index = m_model->indexOfKey(key);
        if (index.isValid()) {
            expand(index);
        }
    }
}

void GroupTreeView::setDropsAccepted(bool accepted)
{
    // dropsAccepted reads the viewport's flag, so both widgets are set together and cannot
    // disagree.
    setAcceptDrops(accepted);
    viewport()->setAcceptDrops(accepted);
}

bool GroupTreeView::dropsAccepted() const
{
    return viewport()->acceptDrops();
}

void GroupTreeView::mousePressEvent(QMouseEvent* event)
{
    m_changedByPress = false;
    const QModelIndex before = currentIndex();
    QTreeView::mousePressEvent(event);
    // Compared after the base class has handled the press, since currentChanged has emitted by
    // then if the node changed.
    m_changedByPress = currentIndex() != before;
}

void GroupTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (!m_selectingFromCode && current.isValid() && current != previous) {
        emit nodeClicked(m_model->keyOf(current));
    }
}

// The tree's own drop handling (indicators, moving items) is left out: the
// listeners decide what a drag over the tree means.
void GroupTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignored before the signal: a listener that accepts does so during the emit, and ignoring
    // afterwards would undo its answer.
    event->ignore();
    emit dragEntered(event);
}

void GroupTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
    emit dragMoved(event);
}

void GroupTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void GroupTreeView::dropEvent(QDropEvent* event)
{
    event->ignore();
    emit dropped(event);
}
