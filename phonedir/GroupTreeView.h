#pragma once
#include "GroupTreeModel.h"

#include <QTreeView>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// The group tree. A node the user clicks (also the selected one again) or
// moves to with the keyboard raises nodeClicked; selecting from code does not.
// Drags that pass over it are handed to whoever listens.
class GroupTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit GroupTreeView(QWidget* parent = nullptr);

    GroupTreeModel* nodes() const { return m_model; }

    // Key of the selected node; empty when none is selected.
    QString selectedKey() const;
    // Selects the node of `key` from code, showing it; false when there is none.
    bool selectKey(const QString& key);
    // Key of the node under `viewportPoint`; empty when there is none.
    QString keyAt(const QPoint& viewportPoint) const;
    // Keys of the nodes shown expanded, and their putting back after a
    // reload (keys no longer there are passed over).
    QStringList expandedKeys() const;
    void expandKeys(const QStringList& keys);
    // Whether drag-over and drop reach the listeners at all.
    void setDropsAccepted(bool accepted);
    bool dropsAccepted() const;

signals:
    void nodeClicked(const QString& key);
    void dragEntered(QDragEnterEvent* event);
    void dragMoved(QDragMoveEvent* event);
    void dropped(QDropEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    GroupTreeModel* m_model;
    bool m_selectingFromCode = false;
    bool m_changedByPress = false;
};
