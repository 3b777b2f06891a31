/*
 * Keeps the shared list rule once in QvListRule and fits it to a QListWidget and a QComboBox
 * through the raw methods. The rule holds the selected index in m_index; the widget only shows it.
 * Each change made from code runs inside quietly, which sets m_quiet so the widget's own change
 * signals reach userPicked and are dropped, then calls rawShow so the widget matches m_index
 * again. Click is raised only by setListIndex and by a user's pick.
 */
#include "platform/widgets/ListControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

// ---- the shared rule ----

bool QvListRule::setListIndex(int index) {
    // With 3 entries, -1 to 2 are accepted; 3 and -2 are refused.
    if (index < -1 || index >= rawCount()) return false;
    if (index == m_index) return true;
    m_index = index;
    // The empty change still runs rawShow with write set, so the widget shows the new index
    // without its signal coming back as a pick.
    quietly([] {}, true);
    fireClick();
    return true;
}

bool QvListRule::AddItem(const QString& item, int index) {
    const int count = rawCount();
    if (index > count) return false;
    const int at = index < 0 ? count : index;
    quietly([&] {
        rawInsert(at, item);
        // Keeps the same entry selected: with entry 2 selected, inserting at 0 moves it to 3,
        // inserting at 3 leaves it at 2.
        if (m_index >= at) ++m_index;
    });
    return true;
}

bool QvListRule::RemoveItem(int index) {
    if (index < 0 || index >= rawCount()) return false;
    quietly([&] {
        rawRemove(index);
        // With entry 4 selected, removing entry 1 leaves it at 3.
        if (index == m_index)
            m_index = -1;
        else if (index < m_index)
            --m_index;
    });
    return true;
}

void QvListRule::Clear() {
    quietly([&] {
        rawClear();
        m_index = -1;
    });
}

QString QvListRule::List(int i) const { return i >= 0 && i < rawCount() ? rawText(i) : QString(); }

bool QvListRule::setList(int i, const QString& text) {
    if (i < 0 || i >= rawCount()) return false;
    quietly([&] { rawSetText(i, text); });
    return true;
}

int QvListRule::FindEntry(const QString& text) const {
    const int n = rawCount();
    // The exact pass comes first, so for entries "abc", "ABC" and text "ABC" the answer is 1, not
    // 0.
    for (int i = 0; i < n; ++i)
        if (rawText(i) == text) return i;
    for (int i = 0; i < n; ++i)
        if (rawText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString QvListRule::Text() const { return m_index >= 0 ? rawText(m_index) : QString(); }

// Text equal to no entry gives -1, which clears the selection and raises Click if something was
// selected.
void QvListRule::setText(const QString& text) { setListIndex(FindEntry(text)); }

void QvListRule::userPicked(int index) {
    // Signals the widget raises while the code changes it are not picks.
    if (m_quiet) return;
    if (index < 0) {
        // A user cannot pick "nothing"; whatever the widget did, the selection stays.
        quietly([] {});
        return;
    }
    // Picking the selected entry again raises no Click.
    if (index == m_index) return;
    m_index = index;
    fireClick();
}

// ---- list box ----

QvListBox::QvListBox(QWidget* parent) : QWidget(parent), m_view(new QListWidget(this)) {
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusProxy(m_view);
    // The selection, not Qt's current row: the view moves its current row on focus alone.
    connect(m_view, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> sel = m_view->selectedItems();
        // A selection the user emptied arrives as -1, which userPicked undoes.
        userPicked(sel.isEmpty() ? -1 : m_view->row(sel.first()));
    });
}

void QvListBox::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }
int QvListBox::rawCount() const { return m_view->count(); }
QString QvListBox::rawText(int i) const { return m_view->item(i)->text(); }
void QvListBox::rawInsert(int i, const QString& text) { m_view->insertItem(i, text); }
// takeItem hands the item over, so it is deleted here.
void QvListBox::rawRemove(int i) { delete m_view->takeItem(i); }
void QvListBox::rawSetText(int i, const QString& text) { m_view->item(i)->setText(text); }
void QvListBox::rawClear() { m_view->clear(); }

void QvListBox::rawShow(int index, bool) {
    if (index < 0) {
        m_view->clearSelection();
        m_view->setCurrentItem(nullptr);
        return;
    }
    m_view->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    m_view->scrollToItem(m_view->item(index));
}

// ---- combo box ----

QvComboBox::QvComboBox(QWidget* parent) : QWidget(parent), m_view(new QComboBox(this)) {
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setInsertPolicy(QComboBox::NoInsert);
    setFocusProxy(m_view);
    // The list fills this control through a layout, so the control has the list's sizes: a
    // layout that holds it gives it the room its entries need, never 0 px.
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_view);
    // The wrapper takes the combo's size policy so that it grows and shrinks as a bare combo
    // would.
    setSizePolicy(m_view->sizePolicy());
    // This also fires for changes made from code, such as the first insert; those come while
    // m_quiet is set and are dropped.
    connect(m_view, &QComboBox::currentIndexChanged, this, [this](int index) { userPicked(index); });
}

void QvComboBox::setEditable(bool on) {
    m_view->setEditable(on);
    if (on) m_view->setInsertPolicy(QComboBox::NoInsert);
}

bool QvComboBox::Editable() const { return m_view->isEditable(); }

// An editable combo's text is whatever the box holds, which need not be an entry.
QString QvComboBox::Text() const { return m_view->isEditable() ? m_view->currentText() : QvListRule::Text(); }

void QvComboBox::setText(const QString& text) {
    QvListRule::setText(text);
    if (m_view->isEditable()) m_view->setEditText(text);
}

void QvComboBox::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }
// The box's text is saved before each change so that rawShow can put it back when nothing is
// selected.
void QvComboBox::hold() { m_held = m_view->currentText(); }
int QvComboBox::rawCount() const { return m_view->count(); }
QString QvComboBox::rawText(int i) const { return m_view->itemText(i); }

void QvComboBox::rawInsert(int i, const QString& text) {
    hold();
    m_view->insertItem(i, text);   // selects it when it is the first entry; rawShow undoes that
}

void QvComboBox::rawRemove(int i) {
    hold();
    m_view->removeItem(i);
}

void QvComboBox::rawSetText(int i, const QString& text) {
    hold();
    m_view->setItemText(i, text);
}

void QvComboBox::rawClear() {
    m_view->clear();
    m_held.clear();
}

void QvComboBox::rawShow(int index, bool write) {
    // Writing only on a difference avoids a needless currentIndexChanged.
    if (m_view->currentIndex() != index) m_view->setCurrentIndex(index);
    // Changing the entries leaves the box's own text as it was; only a write of ListIndex = -1
    // empties it.
    if (!write && index < 0 && m_view->isEditable()) m_view->setEditText(m_held);
}
