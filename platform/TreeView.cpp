#include "platform/TreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

#include "platform/ImageList.h"
#include "platform/MouseArgs.h"

namespace {
constexpr int KeyRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;
}  // namespace

// A node's item. Its key, text and image index are plain members and its icon is looked up in
// the tree's image list when drawn, rather than held in the generic item's role lists: a large
// tree then costs a third fewer allocations and far less memory per node. It knows its tree only
// through the view it is in, so that it can be made apart from any tree (QvLooseNode).
class QvTreeView::Item : public QTreeWidgetItem {
public:
    Item(const QString& key, const QString& text, int image) : m_key(key), m_text(text), m_image(image) {}
    const QString& key() const { return m_key; }

    QVariant data(int column, int role) const override {
        if (column != 0) return QTreeWidgetItem::data(column, role);
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return m_text;
            case KeyRole: return m_key;
            case ImageRole: return m_image;
            case Qt::DecorationRole: {
                // Only a view draws icons, and the tree owns its view.
                const QTreeWidget* view = treeWidget();
                const QvImageList* images = view ? static_cast<const QvTreeView*>(view->parent())->m_images : nullptr;
                return images ? images->Icon(m_image) : QIcon();
            }
            default: return QTreeWidgetItem::data(column, role);
        }
    }
    void setData(int column, int role, const QVariant& value) override {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            m_text = value.toString();
        } else if (column == 0 && role == KeyRole) {
            m_key = value.toString();
        } else if (column == 0 && role == ImageRole) {
            m_image = value.toInt();
        } else {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        emitDataChanged();
    }

private:
    QString m_key;
    QString m_text;
    int m_image;
};

// The Qt tree inside: it reports keyboard moves and the right button, which must not move the
// selection (the tree's pop-up menu belongs to the node last selected, not the one under the
// pointer).
class QvTreeView::View : public QTreeWidget {
public:
    explicit View(QvTreeView* owner) : QTreeWidget(owner), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        QTreeWidgetItem* before = currentItem();
        QTreeWidget::keyPressEvent(e);
        QTreeWidgetItem* after = currentItem();
        if (after && after != before && after->isSelected()) m_owner->userMoved(after);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::RightButton) QTreeWidget::mousePressEvent(e);
        emit m_owner->MouseDown(QvMouse::buttons(e->button()), QvMouse::shift(e->modifiers()),
                                QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::RightButton) QTreeWidget::mouseReleaseEvent(e);
        emit m_owner->MouseUp(QvMouse::buttons(e->button()), QvMouse::shift(e->modifiers()),
                              QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
    }

private:
    QvTreeView* m_owner;
};

// ---- QvNode ----

QvNode::QvNode(const QvTreeView* tree, const QString& key)
    : m_tree(const_cast<QvTreeView*>(tree)), m_key(key) {}

QTreeWidgetItem* QvNode::item() const { return m_tree ? m_tree->find(m_key) : nullptr; }

QString QvNode::Text() const {
    auto* it = item();
    return it ? it->text(0) : QString();
}

void QvNode::setText(const QString& text) {
    if (auto* it = item()) it->setText(0, text);
}

int QvNode::Image() const {
    auto* it = item();
    return it ? it->data(0, ImageRole).toInt() : 0;
}

void QvNode::setImage(int index) {
    if (auto* it = item()) {
        it->setData(0, ImageRole, index);
    }
}

int QvNode::Children() const {
    auto* it = item();
    return it ? it->childCount() : 0;
}

QvNode QvNode::Child(int i) const {
    auto* it = item();
    if (!it || i < 1 || i > it->childCount()) return {};
    return QvNode(m_tree, it->child(i - 1)->data(0, KeyRole).toString());
}

QvNode QvNode::Parent() const {
    auto* it = item();
    if (!it || !it->parent()) return {};
    return QvNode(m_tree, it->parent()->data(0, KeyRole).toString());
}

bool QvNode::Expanded() const {
    auto* it = item();
    return it && it->isExpanded();
}

void QvNode::setExpanded(bool on) {
    if (auto* it = item()) it->setExpanded(on);
}

bool QvNode::Selected() const {
    auto* it = item();
    return it && it->isSelected();
}

void QvNode::setSelected(bool on) {
    auto* it = item();
    if (!it) return;
    QTreeWidget* view = m_tree->widget();
    if (on) {
        view->setCurrentItem(it);   // single selection: this also selects it alone
        it->setSelected(true);
    } else {
        it->setSelected(false);
    }
}

void QvNode::EnsureVisible() {
    auto* it = item();
    if (!it) return;
    for (QTreeWidgetItem* p = it->parent(); p; p = p->parent()) p->setExpanded(true);
    m_tree->widget()->scrollToItem(it);
}

// ---- QvLooseNode ----

QvLooseNode::QvLooseNode(const QString& key, const QString& text, int image)
    : m_item(new QvTreeView::Item(key, text, image)) {}

QvLooseNode::QvLooseNode(QvLooseNode&& other) noexcept : m_item(std::exchange(other.m_item, nullptr)) {}

QvLooseNode& QvLooseNode::operator=(QvLooseNode&& other) noexcept {
    if (this != &other) {
        delete m_item;
        m_item = std::exchange(other.m_item, nullptr);
    }
    return *this;
}

QvLooseNode::~QvLooseNode() { delete m_item; }

// ---- QvNodes ----

bool QvNodes::fail(qint64 number, const QString& text) {
    m_error = {number, text};
    return false;
}

void QvNodes::forgetLastParent() {
    m_lastParent = nullptr;
    m_lastParentKey.clear();
}

QvNode QvNodes::Add(const QString& relative, const QString& key, const QString& text, int image) {
    return Put(relative, QvLooseNode(key, text, image)) ? QvNode(m_tree, key) : QvNode();
}

bool QvNodes::Put(const QString& relative, QvLooseNode&& node) {
    m_error = {};
    auto* item = static_cast<QvTreeView::Item*>(node.m_item);
    if (!item || item->key().isEmpty()) return fail(QvErrInvalidKey, QStringLiteral("Invalid key"));
    // One look-up of the key both refuses a duplicate and takes its place in the table.
    QTreeWidgetItem*& slot = m_tree->m_byKey[item->key()];
    if (slot) return fail(QvErrKeyNotUnique, QStringLiteral("Key is not unique in collection"));
    QTreeWidgetItem* parent = nullptr;
    if (!relative.isEmpty()) {
        if (m_lastParent && relative == m_lastParentKey) {
            parent = m_lastParent;
        } else if ((parent = m_tree->find(relative)) && m_batch) {
            m_lastParentKey = relative;
            m_lastParent = parent;
        }
        if (!parent) {
            m_tree->m_byKey.remove(item->key());
            return fail(QvErrNodeNotFound, QStringLiteral("Element not found"));
        }
    }
    node.m_item = nullptr;   // the tree's from here on
    slot = item;
    // Filled before it joins the tree, so the view hears of it once.
    if (parent)
        parent->addChild(item);
    else if (m_batch)
        m_pendingTop.append(item);
    else
        m_tree->m_view->addTopLevelItem(item);
    m_tree->m_order.push_back(item);
    return true;
}

bool QvNodes::Remove(const QString& key) {
    m_error = {};
    QTreeWidgetItem* item = m_tree->find(key);
    if (!item) {
        return fail(QvErrNodeNotFound, QStringLiteral("Element not found"));
    }
    forgetLastParent();
    m_tree->forget(item);
    m_pendingTop.removeOne(item);
    delete item;   // takes its children with it
    return true;
}

void QvNodes::BeginBatch(qsizetype expected) {
    EndBatch();
    m_batch = true;
    forgetLastParent();
    m_tree->m_byKey.reserve(m_tree->m_byKey.size() + expected);
    m_tree->m_order.reserve(m_tree->m_order.size() + size_t(expected));
}

void QvNodes::EndBatch() {
    m_batch = false;
    forgetLastParent();
    if (m_pendingTop.isEmpty()) return;
    m_tree->m_view->addTopLevelItems(m_pendingTop);
    m_pendingTop.clear();
}

void QvNodes::Clear() {
    m_error = {};
    forgetLastParent();
    qDeleteAll(m_pendingTop);   // not yet the view's to delete
    m_pendingTop.clear();
    m_tree->m_byKey.clear();
    m_tree->m_order.clear();
    m_tree->m_view->clear();
}

int QvNodes::Count() const { return int(m_tree->m_order.size()); }

QvNode QvNodes::operator()(const QString& key) const {
    return m_tree->find(key) ? QvNode(m_tree, key) : QvNode();
}

QvNode QvNodes::operator()(int index) const {
    if (index < 1 || index > Count()) return {};
    return QvNode(m_tree, m_tree->m_order[size_t(index - 1)]->data(0, KeyRole).toString());
}

// ---- QvTreeView ----

QvTreeView::QvTreeView(QWidget* parent) : QWidget(parent), Nodes(this), m_view(new View(this)) {
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setColumnCount(1);
    m_view->header()->hide();
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformRowHeights(true);
    setFocusProxy(m_view);
    connect(m_view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { userMoved(item); });
}

QvTreeView::~QvTreeView() { qDeleteAll(Nodes.m_pendingTop); }

QTreeWidget* QvTreeView::widget() const { return m_view; }

void QvTreeView::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }

QvNode QvTreeView::SelectedItem() const {
    const QList<QTreeWidgetItem*> sel = m_view->selectedItems();
    if (sel.isEmpty()) return {};
    return QvNode(this, sel.first()->data(0, KeyRole).toString());
}

void QvTreeView::setImageList(QvImageList* list) {
    if (m_images) disconnect(m_images, nullptr, this, nullptr);
    m_images = list;
    if (list) {
        m_view->setIconSize(QSize(list->ImageWidth(), list->ImageHeight()));
        connect(list, &QvImageList::Changed, this, &QvTreeView::refreshImages);
    }
    refreshImages();
}

void QvTreeView::refreshImages() {
    // Items take their icons from the list when drawn: a changed list only needs a repaint.
    m_view->viewport()->update();
}

void QvTreeView::userMoved(QTreeWidgetItem* item) {
    if (item) emit NodeClick(item->data(0, KeyRole).toString());
}

void QvTreeView::forget(QTreeWidgetItem* item) {
    QSet<QTreeWidgetItem*> gone;
    std::vector<QTreeWidgetItem*> stack{item};
    while (!stack.empty()) {
        QTreeWidgetItem* it = stack.back();
        stack.pop_back();
        gone.insert(it);
        m_byKey.remove(it->data(0, KeyRole).toString());
        for (int i = 0; i < it->childCount(); ++i) stack.push_back(it->child(i));
    }
    std::erase_if(m_order, [&](QTreeWidgetItem* it) { return gone.contains(it); });
}
