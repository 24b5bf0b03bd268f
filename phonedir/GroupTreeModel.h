#pragma once
#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <memory>
#include <vector>

// The nodes of the group tree, each with a key ("FLD0" for the root, "FLD"
// and the group's ID for a group), a caption and a 1-based image.
class GroupTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
    };

    explicit GroupTreeModel(QObject* parent = nullptr);
    ~GroupTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setImages(QList<QIcon> images);

    // Removes all nodes.
    void clear();
    // Adds a top-level node; false when the key is taken.
    bool addRoot(const QString& key, const QString& caption, int image);
    // Adds a node as the last child of the node keyed `parentKey`; false when
    // there is no such node or the key is taken.
    bool addChild(const QString& parentKey, const QString& key, const QString& caption, int image);

    // The node of `key`; invalid when there is none.
    QModelIndex indexOfKey(const QString& key) const;
    QString keyOf(const QModelIndex& index) const;
    QString captionOf(const QString& key) const;
    bool setCaption(const QString& key, const QString& caption);
    int nodeCount() const { return int(m_byKey.size()); }

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(Node* node) const;

    std::vector<std::unique_ptr<Node>> m_nodes;
    QList<Node*> m_topLevel;
    QHash<QString, Node*> m_byKey;
    QList<QIcon> m_images;
};
