/*
 * Serves the group tree to Qt views as a one-column model whose nodes are found by key. m_nodes
 * owns the nodes; the top-level list, the child lists and the key map hold plain pointers to them,
 * and each model index carries its node's pointer. A parent has to be added before its children,
 * and nodes are only appended or cleared all together.
 */
#include "GroupTreeModel.h"

#include "ShownText.h"

struct GroupTreeModel::Node
{
    QString key;
    QString caption;
    int image = 0;
    Node* parent = nullptr;
    // Set once on insertion; it stays right because siblings are only appended, never reordered or
    // removed singly.
    int row = 0; // position among its siblings
    QList<Node*> children;
};

GroupTreeModel::GroupTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Defined here, where Node is complete, because destroying the owning pointers needs its full
// definition.
GroupTreeModel::~GroupTreeModel() = default;

GroupTreeModel::Node* GroupTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex GroupTreeModel::indexOfNode(Node* node) const
{
    return node ? createIndex(node->row, 0, node) : QModelIndex();
}

QModelIndex GroupTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) {
        return {};
    }
    const QList<Node*>& siblings = parent.isValid() ? nodeOf(parent)->children : m_topLevel;
    return row < siblings.size() ? createIndex(row, 0, siblings.at(row)) : QModelIndex();
}

QModelIndex GroupTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    return node ? indexOfNode(node->parent) : QModelIndex();
}

int GroupTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) {
        return 0;
    }
    return int(parent.isValid() ? nodeOf(parent)->children.size() : m_topLevel.size());
}

int GroupTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant GroupTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    if (!node) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return ShownText(node->caption); // the node keeps the whole name
    case Qt::DecorationRole:
        // Image numbers start at 1: image 1 takes m_images[0], while 0 or a number past the list
        // shows no icon.
        return node->image >= 1 && node->image <= m_images.size() ? QVariant(m_images.at(node->image - 1)) : QVariant();
    case KeyRole:
        return node->key;
    default:
        return {};
    }
}

void GroupTreeModel::setImages(QList<QIcon> images)
{
    // A full reset makes views fetch the icons anew, but also costs them their selection and
    // expanded nodes.
    beginResetModel();
    m_images = std::move(images);
    endResetModel();
}

void GroupTreeModel::clear()
{
    beginResetModel();
    m_topLevel.clear();
    m_byKey.clear();
    m_nodes.clear();
    endResetModel();
}

bool GroupTreeModel::addRoot(const QString& key, const QString& caption, int image)
{
    if (m_byKey.contains(key)) {
        return false;
    }
    auto node = std::make_unique<Node>(Node{key, caption, image, nullptr, int(m_topLevel.size()), {}});
    beginInsertRows({}, node->row, node->row);
    m_topLevel.append(node.get());
    m_byKey.insert(key, node.get());
    m_nodes.push_back(std::move(node));
    endInsertRows();
    return true;
}

bool GroupTreeModel::addChild(const QString& parentKey, const QString& key, const QString& caption, int image)
{
    Node* parent = m_byKey.value(parentKey);
    if (!parent || m_byKey.contains(key)) {
        return false;
    }
    auto node = std::make_unique<Node>(Node{key, caption, image, parent, int(parent->children.size()), {}});
    // Views must be told the parent and row before the child list changes, so the append has to
    // stay between the begin and end calls.
    beginInsertRows(indexOfNode(parent), node->row, node->row);
    parent->children.append(node.get());
    m_byKey.insert(key, node.get());
    m_nodes.push_back(std::move(node));
    endInsertRows();
    return true;
}

QModelIndex GroupTreeModel::indexOfKey(const QString& key) const
{
    // An unknown key gives a null node and so an invalid index.
    return indexOfNode(m_byKey.value(key));
}

QString GroupTreeModel::keyOf(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node ? node->key : QString();
}

QString GroupTreeModel::captionOf(const QString& key) const
{
    const Node* node = m_byKey.value(key);
    return node ? node->caption : QString();
}

// The node keeps its place among its siblings even if the new caption would sort elsewhere; only a
// refill in name order moves it.
bool GroupTreeModel::setCaption(const QString& key, const QString& caption)
{
    Node* node = m_byKey.value(key);
    if (!node) {
        return false;
    }
    node->caption = caption;
    const QModelIndex index = indexOfNode(node);
    emit dataChanged(index, index);
    return true;
}
