#pragma once
// The keyed tree: nodes found by their key, added under a parent named by its key, each with a
// text and an image index into the tree's image list. A duplicate key or a parent that is not
// in the tree is refused and reported to the caller; nothing is thrown.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/picture/ImageList.h"

class QTreeWidget;
class QTreeWidgetItem;
class QvTreeView;

// Why the last Nodes.Add or Nodes.Remove failed, with the numbers and texts the error log keeps.
struct QvTreeError {
    qint64 number = 0;   // 0: no error
    QString description;
};
inline constexpr qint64 QvErrNodeNotFound = 35601;   // "Element not found"
inline constexpr qint64 QvErrKeyNotUnique = 35602;   // "Key is not unique in collection"
inline constexpr qint64 QvErrInvalidKey = 35603;     // "Invalid key"

// A node, reached through its key. A node that is not (or no longer) in the tree reads as
// empty and ignores writes, so a stale handle can never reach freed memory.
class QvNode {
public:
    QvNode() = default;
    explicit operator bool() const { return item() != nullptr; }
    bool Exists() const { return item() != nullptr; }

    QString Key() const { return item() ? m_key : QString(); }
    QString Text() const;
    void setText(const QString& text);
    int Image() const;
    void setImage(int index);
    int Children() const;
    QvNode Child(int i) const;   // 1-based, in the order shown
    QvNode Parent() const;       // empty for a top-level node
    bool Expanded() const;
    void setExpanded(bool on);
    // Selecting by code makes the node the tree's selected node and raises no NodeClick.
    bool Selected() const;
    void setSelected(bool on);
    // Expands the node's ancestors and scrolls the tree so that the node is in view.
    void EnsureVisible();

private:
    friend class QvTreeView;
    friend class QvNodes;
    QvNode(const QvTreeView* tree, const QString& key);
    QTreeWidgetItem* item() const;
    QPointer<QvTreeView> m_tree;
    QString m_key;
};

// A node made apart from any tree, with its key, text and image: a caller building a large tree
// can make its nodes on another thread and hand them to Nodes.Put on the tree's. One never put
// is discarded with its holder.
class QvLooseNode {
public:
    QvLooseNode() = default;
    QvLooseNode(const QString& key, const QString& text, int image = 0);
    // The same from Latin-1 texts, without a QString of their own.
    QvLooseNode(QLatin1StringView key, QLatin1StringView text, int image = 0);
    QvLooseNode(QvLooseNode&& other) noexcept;
    QvLooseNode& operator=(QvLooseNode&& other) noexcept;
    ~QvLooseNode();

private:
    friend class QvNodes;
    QTreeWidgetItem* m_item = nullptr;
    size_t m_hash = 0;   // its key's, worked out where it was made
};

// The tree's node collection, in the order the nodes were added.
class QvNodes {
public:
    // Adds a node under the node keyed relative (top level when relative is empty). Returns the
    // new node, or an empty one when key is empty or already in the tree or relative is not;
    // LastError() then says which.
    QvNode Add(const QString& relative, const QString& key, const QString& text, int image = 0);
    // Add of a node made beforehand, without the node handed back, for a caller adding many
    // nodes: the same node, order and errors; false when it failed, the node then left with the
    // caller.
    bool Put(const QString& relative, QvLooseNode&& node);
    // A caller putting very many nodes names a node a few puts ahead, so that its place in the
    // key table is being fetched from memory meanwhile. Nothing else changes.
    void Prefetch(const QvLooseNode& node) const;
    // Removes the node and everything under it; false when there is no such node.
    bool Remove(const QString& key);
    void Clear();
    int Count() const;
    QvNode operator()(const QString& key) const;   // empty when there is no such node
    QvNode operator()(int index) const;            // 1-based, in the order added
    QvTreeError LastError() const { return m_error; }
    // A batch of Adds (a whole tree's first build): nodes added from BeginBatch to EndBatch under
    // a node not yet in the view are made apart from it and joined to it in one step at
    // EndBatch, instead of one model change each; the key table and the order are reserved for
    // about `expected` more nodes. Keys, parents, texts, images, order and errors are those of
    // single Adds. Until EndBatch, the batch's top-level nodes and everything under them can
    // be found by key but are neither drawn nor expanded, selected or scrolled to.
    void BeginBatch(qsizetype expected = 0);
    void EndBatch();

    QvNodes(const QvNodes&) = delete;
    QvNodes& operator=(const QvNodes&) = delete;

private:
    friend class QvTreeView;
    explicit QvNodes(QvTreeView* tree) : m_tree(tree) {}
    bool fail(qint64 number, const QString& text);
    void forgetLastParent();
    QvTreeView* m_tree;
    QvTreeError m_error;
    bool m_batch = false;
    QList<QTreeWidgetItem*> m_pendingTop;   // the batch's top-level nodes, in the order added
    // Within a batch, the parent of the last Put: a build adds the nodes of one parent in a row.
    QString m_lastParentKey;
    QTreeWidgetItem* m_lastParent = nullptr;
};

class QvTreeView : public QWidget {
    Q_OBJECT
public:
    explicit QvTreeView(QWidget* parent = nullptr);
    ~QvTreeView() override;

    QvNodes Nodes;
    QvNode Node(const QString& key) const { return Nodes(key); }
    // The selected node; empty when none is.
    QvNode SelectedItem() const;

    // Node images are indexes into this list (1-based; 0 or an index outside it draws none).
    void setImageList(QvImageList* list);
    QvImageList* ImageList() const { return m_images; }
    // The state image list: kept for the windows that install one. No node carries a state
    // image index, so nothing of it is drawn.
    void setStateImageList(QvImageList* list) { m_stateImages = list; }
    QvImageList* StateImageList() const { return m_stateImages; }

    // The Qt widget inside, for layout details (indentation, fonts) and for tests that click.
    QTreeWidget* widget() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

signals:
    // The user clicked a node (also the node already selected) or moved the selection with
    // the keyboard.
    void NodeClick(const QString& key);
    // Mouse arguments as the windows take them (see QvImageView).
    void MouseDown(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);

private:
    friend class QvNode;
    friend class QvNodes;
    friend class QvLooseNode;
    class View;
    class Item;
    class KeyIndex;
    QTreeWidgetItem* find(QStringView key) const;
    void refreshImages();
    void userMoved(QTreeWidgetItem* item);
    void forget(QTreeWidgetItem* item);

    View* m_view;
    QPointer<QvImageList> m_images;
    QPointer<QvImageList> m_stateImages;
    std::unique_ptr<KeyIndex> m_byKey;
    std::vector<QTreeWidgetItem*> m_order;
};
