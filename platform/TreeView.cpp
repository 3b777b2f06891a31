#include "platform/TreeView.h"

#include <QHash>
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

// A node's item. Its key, text and image index are plain members, the key and text in one
// allocation, and its icon is looked up in the tree's image list when drawn, rather than held in
// the generic item's role lists: a tree of a million nodes then costs far fewer allocations and
// far less memory per node. It knows its tree only through the view it is in, so that it can be
// made apart from any tree (QvLooseNode). Its key never changes: the tree's key index asks the
// item for it.
class QvTreeView::Item : public QTreeWidgetItem {
public:
    Item(QStringView key, QStringView text, int image) : m_image(image) { store(key, text); }
    QStringView key() const { return {m_chars.get(), m_keyLength}; }
    QStringView text() const { return {m_chars.get() + m_keyLength, m_textLength}; }

    QVariant data(int column, int role) const override {
        if (column != 0) return QTreeWidgetItem::data(column, role);
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return text().toString();
            case KeyRole: return key().toString();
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
            store(key(), value.toString());
        } else if (column == 0 && role == KeyRole) {
            return;   // the key is fixed when the node is made
        } else if (column == 0 && role == ImageRole) {
            m_image = value.toInt();
        } else {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        emitDataChanged();
    }

private:
    void store(QStringView key, QStringView text) {
        auto chars = std::make_unique<char16_t[]>(size_t(key.size() + text.size()));
        std::copy(key.utf16(), key.utf16() + key.size(), chars.get());
        std::copy(text.utf16(), text.utf16() + text.size(), chars.get() + key.size());
        m_keyLength = int(key.size());
        m_textLength = int(text.size());
        m_chars = std::move(chars);
    }
    std::unique_ptr<char16_t[]> m_chars;   // the key, then the text
    int m_keyLength = 0;
    int m_textLength = 0;
    int m_image;
};

// The nodes by key: an open-addressed table of the items themselves (linear probing, at most
// half full), each asked for its key, so that a key is kept once, in its node, and an entry
// costs one pointer.
class QvTreeView::KeyIndex {
public:
    Item* find(QStringView key) const {
        if (m_slots.empty()) return nullptr;
        return m_slots[locate(key)];
    }
    // Adds item unless its key is already there; false then.
    bool insert(Item* item) {
        reserve(m_count + 1);
        Item*& slot = m_slots[locate(item->key())];
        if (slot) return false;
        slot = item;
        ++m_count;
        return true;
    }
    void remove(QStringView key) {
        if (m_slots.empty()) return;
        size_t hole = locate(key);
        if (!m_slots[hole]) return;
        m_slots[hole] = nullptr;
        --m_count;
        // Entries after the hole that could not sit at their own place move back into it, so
        // that every entry stays reachable from its own place without a gap.
        const size_t mask = m_slots.size() - 1;
        for (size_t j = (hole + 1) & mask; m_slots[j]; j = (j + 1) & mask) {
            const size_t home = place(m_slots[j]->key());
            const bool between = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (between) continue;
            m_slots[hole] = std::exchange(m_slots[j], nullptr);
            hole = j;
        }
    }
    void reserve(qsizetype count) {
        if (size_t(count) * 2 <= m_slots.size()) return;
        size_t capacity = 16;
        while (capacity < size_t(count) * 2) capacity *= 2;
        std::vector<Item*> old(capacity, nullptr);
        old.swap(m_slots);
        for (Item* item : old)
            if (item) m_slots[locate(item->key())] = item;
    }
    void clear() {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
    }

private:
    size_t place(QStringView key) const { return qHash(key, m_seed) & (m_slots.size() - 1); }
    // The slot holding key, or the empty slot where it would go.
    size_t locate(QStringView key) const {
        const size_t mask = m_slots.size() - 1;
        size_t i = place(key);
        while (m_slots[i] && m_slots[i]->key() != key) i = (i + 1) & mask;
        return i;
    }
    std::vector<Item*> m_slots;   // a power of two in size, or empty
    qsizetype m_count = 0;
    size_t m_seed = QHashSeed::globalSeed();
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
    if (m_tree->find(item->key())) return fail(QvErrKeyNotUnique, QStringLiteral("Key is not unique in collection"));
    QTreeWidgetItem* parent = nullptr;
    if (!relative.isEmpty()) {
        if (m_lastParent && relative == m_lastParentKey) {
            parent = m_lastParent;
        } else if ((parent = m_tree->find(relative)) && m_batch) {
            m_lastParentKey = relative;
            m_lastParent = parent;
        }
        if (!parent) return fail(QvErrNodeNotFound, QStringLiteral("Element not found"));
    }
    node.m_item = nullptr;   // the tree's from here on
    m_tree->m_byKey->insert(item);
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
    m_tree->m_byKey->reserve(qsizetype(m_tree->m_order.size()) + expected);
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
    m_tree->m_byKey->clear();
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

QvTreeView::QvTreeView(QWidget* parent)
    : QWidget(parent), Nodes(this), m_view(new View(this)), m_byKey(std::make_unique<KeyIndex>()) {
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

QTreeWidgetItem* QvTreeView::find(QStringView key) const { return m_byKey->find(key); }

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
        m_byKey->remove(static_cast<Item*>(it)->key());
        for (int i = 0; i < it->childCount(); ++i) stack.push_back(it->child(i));
    }
    std::erase_if(m_order, [&](QTreeWidgetItem* it) { return gone.contains(it); });
}
