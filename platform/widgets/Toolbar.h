#pragma once
// The toolbar: buttons by index (1-based, separators count too), each with caption, tooltip,
// enabled state and a picture from the toolbar's image list; a drop-down button carries a menu
// whose entries are counted from 1. A click on a button raises ButtonClick with its index, a
// picked menu entry ButtonMenuClick with the button's and the entry's index.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/picture/ImageList.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QvToolbar;

class QvButtonMenu {
public:
    QString Text() const;
    void setText(const QString& text);
    bool Enabled() const;
    void setEnabled(bool on);
    bool Visible() const;
    void setVisible(bool on);
    QAction* action() const { return m_action; }

private:
    friend class QvToolbar;
    friend class QvToolButton;
    explicit QvButtonMenu(QAction* action) : m_action(action) {}
    QAction* m_action;
};

class QvToolButton {
public:
    enum Style { Default, Separator, Dropdown };

    Style ButtonStyle() const { return m_style; }
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QString ToolTipText() const { return m_tip; }
    void setToolTipText(const QString& tip);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool Visible() const { return m_visible; }
    void setVisible(bool on);
    int Image() const { return m_image; }
    void setImage(int index);
    // The button's state: 1 shown pressed (while its command runs), 0 released. Any other
    // value counts as pressed.
    int Value() const { return m_value; }
    void setValue(int value);

    // The menu of a drop-down button, entries counted from 1. An index outside the menu is a
    // fault of the calling window: it gets an entry that is in no menu.
    int ButtonMenuCount() const { return int(m_menus.size()); }
    QvButtonMenu& ButtonMenus(int j);

    // The Qt button, for tests that click (none for a separator).
    QToolButton* widget() const { return m_widget; }

private:
    friend class QvToolbar;
    QvToolButton(QvToolbar* bar, Style style);
    void applyImage();

    QvToolbar* m_bar;
    Style m_style;
    QString m_caption, m_tip;
    bool m_enabled = true;
    bool m_visible = true;
    int m_image = 0;
    int m_value = 0;
    QToolButton* m_widget = nullptr;
    QAction* m_action = nullptr;   // the button's place in the Qt toolbar
    QMenu* m_menu = nullptr;
    std::vector<std::unique_ptr<QvButtonMenu>> m_menus;
    std::unique_ptr<QvButtonMenu> m_nowhere;
};

class QvToolbar : public QWidget {
    Q_OBJECT
public:
    explicit QvToolbar(QWidget* parent = nullptr);
    ~QvToolbar() override;

    // Appends a button and returns its index. Entries of a drop-down button's menu are added
    // with AddButtonMenu.
    int AddButton(const QString& caption = QString(), QvToolButton::Style style = QvToolButton::Default,
                  int image = 0, const QString& toolTip = QString());
    // Appends an entry to button i's menu and returns the entry's index (0 when i is no
    // drop-down button).
    int AddButtonMenu(int i, const QString& text);
    int ButtonCount() const { return int(m_buttons.size()); }
    // Button i (1-based); outside the toolbar, a button that is not shown (see ButtonMenus).
    QvToolButton& Buttons(int i);

    void setImageList(QvImageList* list);
    QvImageList* ImageList() const { return m_images; }
    QToolBar* widget() const { return m_bar; }

signals:
    void ButtonClick(int index);
    void ButtonMenuClick(int button, int item);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class QvToolButton;
    void refreshImages();

    QToolBar* m_bar;
    QPointer<QvImageList> m_images;
    std::vector<std::unique_ptr<QvToolButton>> m_buttons;
    std::unique_ptr<QvToolButton> m_nowhere;
};
