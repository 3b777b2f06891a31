/*
 * Wraps a QToolBar in per-button records that keep their own caption, tip, image, enabled and
 * pressed state. Each change is mirrored onto the Qt button when there is one; a separator has
 * only its QAction. Buttons and drop-down entries are numbered from 1 in order of adding, and
 * their click lambdas capture that number. Icons are looked up in the image list when applied, so
 * setting or changing the list reapplies them to every button.
 */
#include "platform/widgets/Toolbar.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

// ---- button menu entries ----

QString QvButtonMenu::Text() const { return m_action->text(); }
void QvButtonMenu::setText(const QString& text) { m_action->setText(text); }
bool QvButtonMenu::Enabled() const { return m_action->isEnabled(); }
void QvButtonMenu::setEnabled(bool on) { m_action->setEnabled(on); }
bool QvButtonMenu::Visible() const { return m_action->isVisible(); }
void QvButtonMenu::setVisible(bool on) { m_action->setVisible(on); }

// ---- buttons ----

QvToolButton::QvToolButton(QvToolbar* bar, Style style) : m_bar(bar), m_style(style) {}

void QvToolButton::setCaption(const QString& caption) {
    m_caption = caption;
    if (m_widget) m_widget->setText(caption);
}

void QvToolButton::setToolTipText(const QString& tip) {
    m_tip = tip;
    if (m_widget) m_widget->setToolTip(tip);
}

void QvToolButton::setEnabled(bool on) {
    m_enabled = on;
    if (m_widget) m_widget->setEnabled(on);
}

// Shown or hidden through the button's action rather than its widget, which also covers
// separators, whose only handle is the action.
void QvToolButton::setVisible(bool on) {
    m_visible = on;
    if (m_action) m_action->setVisible(on);
}

void QvToolButton::setValue(int value) {
    m_value = value ? 1 : 0;
    // Drawn sunken until released; the click that set it has already let go of the button.
    if (m_widget) m_widget->setDown(m_value == 1);
}

void QvToolButton::setImage(int index) {
    m_image = index;
    applyImage();
}

void QvToolButton::applyImage() {
    // m_images is a QPointer, so a deleted list reads as null here and the button gets no icon.
    if (m_widget) m_widget->setIcon(m_bar->m_images ? m_bar->m_images->Icon(m_image) : QIcon());
}

QvButtonMenu& QvToolButton::ButtonMenus(int j) {
    if (j < 1 || j > ButtonMenuCount()) {
        qWarning("toolbar %s: button \"%s\" has no menu entry %d", qPrintable(m_bar->objectName()),
                 qPrintable(m_caption), j);
        // Made on the first bad index and then reused. Its action is owned by the toolbar but
        // added to no menu, so nothing done to it is seen.
        if (!m_nowhere) m_nowhere.reset(new QvButtonMenu(new QAction(m_bar)));
        return *m_nowhere;
    }
    return *m_menus[size_t(j - 1)];
}

// ---- toolbar ----

QvToolbar::QvToolbar(QWidget* parent) : QWidget(parent), m_bar(new QToolBar(this)) {
    m_bar->setObjectName(QStringLiteral("bar"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_bar->setMovable(false);
    m_bar->setFloatable(false);
    // The spare button is a separator with neither widget nor action, so each of its setters only
    // stores the value.
    m_nowhere.reset(new QvToolButton(this, QvToolButton::Separator));
}

QvToolbar::~QvToolbar() = default;

void QvToolbar::resizeEvent(QResizeEvent*) { m_bar->setGeometry(rect()); }

int QvToolbar::AddButton(const QString& caption, QvToolButton::Style style, int image, const QString& toolTip) {
    std::unique_ptr<QvToolButton> b(new QvToolButton(this, style));
    // Taken before the push_back, so it equals the new size. Nothing here removes buttons, so the
    // number the click lambda captures stays the button's own.
    const int index = int(m_buttons.size()) + 1;
    if (style == QvToolButton::Separator) {
        b->m_action = m_bar->addSeparator();
    } else {
        b->m_widget = new QToolButton(m_bar);
        b->m_widget->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->m_widget->setAutoRaise(true);
        connect(b->m_widget, &QToolButton::clicked, this, [this, index] { emit ButtonClick(index); });
        if (style == QvToolButton::Dropdown) {
            b->m_menu = new QMenu(b->m_widget);
            b->m_widget->setMenu(b->m_menu);
            b->m_widget->setPopupMode(QToolButton::MenuButtonPopup);
        }
        b->m_action = m_bar->addWidget(b->m_widget);
    }
    b->m_caption = caption;
    b->m_tip = toolTip;
    b->m_image = image;
    if (b->m_widget) {
        b->m_widget->setText(caption);
        b->m_widget->setToolTip(toolTip);
        b->applyImage();
    }
    m_buttons.push_back(std::move(b));
    return index;
}

int QvToolbar::AddButtonMenu(int i, const QString& text) {
    // Returns 0 for an index outside the toolbar, or for a button with no menu (a Default button
    // or a separator), e.g. AddButtonMenu(2, "x") when button 2 is Default.
    if (i < 1 || i > ButtonCount()) return 0;
    QvToolButton& b = *m_buttons[size_t(i - 1)];
    if (!b.m_menu) return 0;
    QAction* action = b.m_menu->addAction(text);
    b.m_menus.push_back(std::unique_ptr<QvButtonMenu>(new QvButtonMenu(action)));
    // The new entry's 1-based number, e.g. the third entry added gets 3, and its trigger emits
    // ButtonMenuClick(i, 3).
    const int item = b.ButtonMenuCount();
    connect(action, &QAction::triggered, this, [this, i, item] { emit ButtonMenuClick(i, item); });
    return item;
}

QvToolButton& QvToolbar::Buttons(int i) {
    if (i < 1 || i > ButtonCount()) {
        qWarning("toolbar %s: no button %d", qPrintable(objectName()), i);
        return *m_nowhere;
    }
    return *m_buttons[size_t(i - 1)];
}

void QvToolbar::setImageList(QvImageList* list) {
    // Cuts every connection from the old list to this toolbar, so its Changed signal stops
    // refreshing these buttons.
    if (m_images) disconnect(m_images, nullptr, this, nullptr);
    m_images = list;
    if (list) {
        m_bar->setIconSize(QSize(list->ImageWidth(), list->ImageHeight()));
        connect(list, &QvImageList::Changed, this, &QvToolbar::refreshImages);
    }
    refreshImages();
}

void QvToolbar::refreshImages() {
    for (auto& b : m_buttons) b->applyImage();
}
