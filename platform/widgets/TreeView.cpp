#include "platform/widgets/TreeView.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>

#include "platform/picture/ImageList.h"
#include "platform/system/MouseArgs.h"

// Under the address sanitizer the nodes' items are allocations of their own (see NodeMemory).
#if defined(__SANITIZE_ADDRESS__)
#define QV_NODE_MEMORY_OFF
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_NODE_MEMORY_OFF
#endif
#endif

namespace {
constexpr int KeyRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;
}  // namespace

// Memory for the nodes' items, carved from blocks taken from the system a few at a time
// rather than one allocation a node. A block serves items of one size (in steps of 8 bytes);
// its pages are filled in at once, as large pages where the system gives them, instead of one
// page fault at a time as the items are first written. Freed items go to their size's free
// list and are used again; blocks stay with the process. Under the address sanitizer every
// item is an allocation of its own, so that a use after free is still seen.
class NodeMemory {
public:
    static void* take(size_t bytes) {
#ifndef QV_NODE_MEMORY_OFF
        const size_t unit = (bytes + Step - 1) / Step * Step;
        if (unit / Step < Sizes) {
            NodeMemory& pool = instance();
            std::lock_guard lock(pool.m);
            if (void* p = pool.takeLocked(unit / Step)) return p;
        }
#endif
        return ::operator new(bytes);
    }
    static void give(void* p) {
#ifndef QV_NODE_MEMORY_OFF
        NodeMemory& pool = instance();
        {
            std::lock_guard lock(pool.m);
            if (pool.giveLocked(p)) return;
        }
#endif
        ::operator delete(p);
    }

private:
    static constexpr size_t Step = 8;
    static constexpr size_t Sizes = 128;                 // items up to 1,016 bytes
    static constexpr size_t FirstBlock = 64 * 1024;
    static constexpr size_t LargestBlock = 2 * 1024 * 1024;
    struct Block {
        char* begin;
        char* end;
        size_t size;   // of its items, in steps
    };
    struct Size {
        void* freed = nullptr;    // freed items, each holding the next one's address
        char* next = nullptr;     // the rest of the size's newest block
        char* end = nullptr;
        size_t blockBytes = FirstBlock;
    };

    static NodeMemory& instance() {
        static NodeMemory* pool = new NodeMemory;   // items may outlive every static object
        return *pool;
    }
    void* takeLocked(size_t size) {
        Size& s = sizes[size];
        if (void* p = s.freed) {
            s.freed = *static_cast<void**>(p);
            return p;
        }
        const size_t unit = size * Step;
        if (size_t(s.end - s.next) < unit) {
            void* b = mmap(nullptr, s.blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (b == MAP_FAILED) return nullptr;
            char* begin = static_cast<char*>(b);
            if (s.blockBytes >= LargestBlock) madvise(b, s.blockBytes, MADV_HUGEPAGE);
            madvise(b, s.blockBytes, MADV_POPULATE_WRITE);   // a kernel without it faults them in later
            const Block block{begin, begin + s.blockBytes, size};
            blocks.insert(std::upper_bound(blocks.begin(), blocks.end(), begin,
                                           [](char* at, const Block& bl) { return at < bl.begin; }),
                          block);
            s.next = begin;
            s.end = block.end;
            s.blockBytes = std::min(s.blockBytes * 2, LargestBlock);
        }
        void* p = s.next;
        s.next += unit;
        return p;
    }
    bool giveLocked(void* p) {
        char* at = static_cast<char*>(p);
        auto it = std::upper_bound(blocks.begin(), blocks.end(), at, [](char* a, const Block& bl) { return a < bl.begin; });
        if (it == blocks.begin() || at >= (--it)->end) return false;
        Size& s = sizes[it->size];
        *static_cast<void**>(p) = s.freed;
        s.freed = p;
        return true;
    }

    std::mutex m;
    std::vector<Block> blocks;   // by address
    std::array<Size, Sizes> sizes{};
};

// A node's item. Its key and text are kept in the item's own allocation, after its members,
// one byte a character when both are Latin-1 (keys and serial numbers always are), else two;
// its icon is looked up in the tree's image list when drawn, rather than held in the generic
// item's role lists. A tree of a million nodes then costs one allocation a node besides the
// one Qt makes for every item, and far less memory. A text written after the node was made is
// kept by the generic item. It knows its tree only through the view it is in, so that it can
// be made apart from any tree (QvLooseNode). Its key never changes: the tree's key index asks
// the item for it.
class QvTreeView::Item : public QTreeWidgetItem {
public:
    static Item* make(QStringView key, QStringView text, int image) {
        const bool wide = !isLatin1(key) || !isLatin1(text);
        const size_t units = size_t(key.size() + text.size());
        void* memory = NodeMemory::take(sizeof(Item) + units * (wide ? sizeof(char16_t) : 1));
        return ::new (memory) Item(key, text, image, wide);
    }
    static Item* make(QLatin1StringView key, QLatin1StringView text, int image) {
        void* memory = NodeMemory::take(sizeof(Item) + size_t(key.size() + text.size()));
        return ::new (memory) Item(key, text, image);
    }
    // Qt deletes items through the base; the memory is the one make() took.
    static void operator delete(void* memory) { NodeMemory::give(memory); }

    bool keyEquals(QStringView other) const {
        return m_wide ? wideChars(0, m_keyLength) == other : latin1Chars(0, m_keyLength) == other;
    }
    bool keyEquals(const Item& other) const {
        return other.m_wide ? keyEquals(other.wideChars(0, other.m_keyLength))
                            : (m_wide ? wideChars(0, m_keyLength) == other.latin1Chars(0, other.m_keyLength)
                                      : latin1Chars(0, m_keyLength) == other.latin1Chars(0, other.m_keyLength));
    }
    bool keyIsEmpty() const { return m_keyLength == 0; }
    size_t keyHash(size_t seed) const {
        return m_wide ? hashOf(wideChars(0, m_keyLength), seed) : hashOf(latin1Chars(0, m_keyLength), seed);
    }
    QString key() const { return chars(0, m_keyLength); }

    // The key's hash, the same whichever way the key is kept.
    template <class View> static size_t hashOf(View key, size_t seed) {
        size_t h = seed ^ 0xcbf29ce484222325ULL;
        for (qsizetype i = 0; i < key.size(); ++i) h = (h ^ unit(key, i)) * 0x100000001b3ULL;
        // The low bits pick the slot and the high ones tell entries apart: both must depend on
        // every character.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

    QVariant data(int column, int role) const override {
        if (column != 0) return QTreeWidgetItem::data(column, role);
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return m_textWritten ? QTreeWidgetItem::data(column, Qt::DisplayRole)
                                     : QVariant(chars(m_keyLength, m_textLength));
            case KeyRole: return key();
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
            // The text made with the node stays where it is; the new one is the generic item's,
            // which tells the view itself.
            const QString text = value.toString();
            if (!m_textWritten && text == chars(m_keyLength, m_textLength)) return;
            m_textWritten = true;
            QTreeWidgetItem::setData(column, Qt::DisplayRole, text);
            return;
        }
        if (column == 0 && role == KeyRole) return;   // the key is fixed when the node is made
        if (column == 0 && role == ImageRole) {
            m_image = value.toInt();
            emitDataChanged();
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    Item(QStringView key, QStringView text, int image, bool wide)
        : m_image(image), m_keyLength(uint32_t(key.size())), m_textLength(uint32_t(text.size())), m_wide(wide), m_textWritten(false) {
        if (wide) {
            char16_t* out = reinterpret_cast<char16_t*>(this + 1);
            out = std::copy(key.utf16(), key.utf16() + key.size(), out);
            std::copy(text.utf16(), text.utf16() + text.size(), out);
        } else {
            char* out = reinterpret_cast<char*>(this + 1);
            for (QChar c : key) *out++ = char(c.unicode());
            for (QChar c : text) *out++ = char(c.unicode());
        }
    }
    Item(QLatin1StringView key, QLatin1StringView text, int image)
        : m_image(image), m_keyLength(uint32_t(key.size())), m_textLength(uint32_t(text.size())), m_wide(false), m_textWritten(false) {
        char* out = std::copy(key.begin(), key.end(), reinterpret_cast<char*>(this + 1));
        std::copy(text.begin(), text.end(), out);
    }
    static bool isLatin1(QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
    }
    static uint unit(QStringView s, qsizetype i) { return s[i].unicode(); }
    static uint unit(QLatin1StringView s, qsizetype i) { return uchar(s[i].toLatin1()); }
    QLatin1StringView latin1Chars(uint32_t from, uint32_t length) const {
        return {reinterpret_cast<const char*>(this + 1) + from, qsizetype(length)};
    }
    QStringView wideChars(uint32_t from, uint32_t length) const {
        return {reinterpret_cast<const char16_t*>(this + 1) + from, qsizetype(length)};
    }
    QString chars(uint32_t from, uint32_t length) const {
        return m_wide ? wideChars(from, length).toString() : QString(latin1Chars(from, length));
    }

    int m_image;
    uint32_t m_keyLength;
    uint32_t m_textLength : 30;
    uint32_t m_wide : 1;          // two bytes a character
    uint32_t m_textWritten : 1;   // the text is the generic item's
};
static_assert(alignof(QTreeWidgetItem) >= alignof(char16_t));

// Room for a large table, in large pages where the system gives them: a table of a million
// nodes' keys is written at random places, one page fault and one address translation miss a
// write on small pages.
template <class T> struct LargePages {
    using value_type = T;
    static constexpr size_t Large = 2 * 1024 * 1024;
    LargePages() = default;
    template <class U> LargePages(const LargePages<U>&) {}
    static size_t mapped(size_t n) { return (n * sizeof(T) + Large - 1) / Large * Large; }
    T* allocate(size_t n) {
        if (n * sizeof(T) < Large) return static_cast<T*>(::operator new(n * sizeof(T)));
        void* p = mmap(nullptr, mapped(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        madvise(p, mapped(n), MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < Large)
            ::operator delete(p);
        else
            munmap(p, mapped(n));
    }
    template <class U> bool operator==(const LargePages<U>&) const { return true; }
};

// The seed of the key tables' hashes: one for the process, so that a node made on another
// thread brings its key's hash with it.
size_t keySeed() {
    static const size_t seed = QHashSeed::globalSeed();
    return seed;
}

// The nodes by key: an open-addressed table of the items themselves (linear probing, at most
// three quarters full), each asked for its key, so that a key is kept once, in its node. An
// entry is one pointer whose lowest bits, always 0 in an item's address, hold three bits of its
// key's hash: a probe reads an item only when they match.
class QvTreeView::KeyIndex {
public:
    Item* find(QStringView key) const {
        if (m_slots.empty()) return nullptr;
        return itemAt(m_slots[locate(key, Item::hashOf(key, m_seed))]);
    }
    static size_t hashOf(const Item& item) { return item.keyHash(keySeed()); }
    // Where item, whose key's hash is hash, would go: after reserving room for it, the empty
    // slot for its key, or None when its key is already there. Valid until the table next
    // changes.
    static constexpr size_t None = ~size_t(0);
    size_t slotFor(const Item& item, size_t hash) {
        reserve(m_count + 1);
        const size_t i = locate(item, hash);
        return m_slots[i] ? None : i;
    }
    void insertAt(size_t slot, Item* item, size_t hash) {
        m_slots[slot] = entry(item, hash);
        ++m_count;
    }
    void prefetch(size_t hash) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }
    void remove(const Item& item) {
        if (m_slots.empty()) return;
        size_t hole = locate(item, item.keyHash(m_seed));
        if (!m_slots[hole]) return;
        m_slots[hole] = 0;
        --m_count;
        // Entries after the hole that could not sit at their own place move back into it, so
        // that every entry stays reachable from its own place without a gap.
        const size_t mask = m_slots.size() - 1;
        for (size_t j = (hole + 1) & mask; m_slots[j]; j = (j + 1) & mask) {
            const size_t home = itemAt(m_slots[j])->keyHash(m_seed) & mask;
            const bool between = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (between) continue;
            m_slots[hole] = std::exchange(m_slots[j], 0);
            hole = j;
        }
    }
    void reserve(qsizetype count) {
        if (size_t(count) * 4 <= m_slots.size() * 3) return;
        size_t capacity = 16;
        while (capacity * 3 < size_t(count) * 4) capacity *= 2;
        Slots old(capacity, 0);
        old.swap(m_slots);
        for (uintptr_t e : old) {
            if (!e) continue;
            Item* item = itemAt(e);
            m_slots[locate(*item, item->keyHash(m_seed))] = e;
        }
    }
    void clear() {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
    }

private:
    static constexpr uintptr_t TagBits = 0x7;
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ > TagBits && alignof(Item) > TagBits);
    static uintptr_t tag(size_t hash) { return uintptr_t(hash >> 61) & TagBits; }
    static uintptr_t entry(Item* item, size_t hash) { return reinterpret_cast<uintptr_t>(item) | tag(hash); }
    static Item* itemAt(uintptr_t e) { return reinterpret_cast<Item*>(e & ~TagBits); }
    // The slot holding key, or the empty slot where it would go.
    template <class Key> size_t locate(const Key& key, size_t hash) const {
        const size_t mask = m_slots.size() - 1;
        const uintptr_t t = tag(hash);
        size_t i = hash & mask;
        while (m_slots[i] && ((m_slots[i] & TagBits) != t || !itemAt(m_slots[i])->keyEquals(key))) i = (i + 1) & mask;
        return i;
    }
    using Slots = std::vector<uintptr_t, LargePages<uintptr_t>>;
    Slots m_slots;   // a power of two in size, or empty
    qsizetype m_count = 0;
    const size_t m_seed = keySeed();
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
    : m_item(QvTreeView::Item::make(key, text, image)),
      m_hash(QvTreeView::KeyIndex::hashOf(*static_cast<QvTreeView::Item*>(m_item))) {}

QvLooseNode::QvLooseNode(QLatin1StringView key, QLatin1StringView text, int image)
    : m_item(QvTreeView::Item::make(key, text, image)),
      m_hash(QvTreeView::KeyIndex::hashOf(*static_cast<QvTreeView::Item*>(m_item))) {}

QvLooseNode::QvLooseNode(QvLooseNode&& other) noexcept
    : m_item(std::exchange(other.m_item, nullptr)), m_hash(other.m_hash) {}

QvLooseNode& QvLooseNode::operator=(QvLooseNode&& other) noexcept {
    if (this != &other) {
        delete m_item;
        m_item = std::exchange(other.m_item, nullptr);
        m_hash = other.m_hash;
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
    if (!item || item->keyIsEmpty()) return fail(QvErrInvalidKey, QStringLiteral("Invalid key"));
    // The key is looked up once: the slot found for it is where it goes.
    const size_t slot = m_tree->m_byKey->slotFor(*item, node.m_hash);
    if (slot == QvTreeView::KeyIndex::None)
        return fail(QvErrKeyNotUnique, QStringLiteral("Key is not unique in collection"));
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
    m_tree->m_byKey->insertAt(slot, item, node.m_hash);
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

void QvNodes::Prefetch(const QvLooseNode& node) const {
    if (node.m_item) m_tree->m_byKey->prefetch(node.m_hash);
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
        m_byKey->remove(*static_cast<Item*>(it));
        for (int i = 0; i < it->childCount(); ++i) stack.push_back(it->child(i));
    }
    std::erase_if(m_order, [&](QTreeWidgetItem* it) { return gone.contains(it); });
}
