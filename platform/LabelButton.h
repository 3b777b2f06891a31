#pragma once
// A label used as a button: a click runs its command, and the window switches its hover style
// (one font attribute, underline here) as the pointer moves over it.
#include <QLabel>
#include <functional>

class QvLabelButton : public QLabel {
    Q_OBJECT
public:
    explicit QvLabelButton(const QString& caption = QString(), QWidget* parent = nullptr);
    void setHover(bool on);
    bool hover() const;
signals:
    void Click();
    void DblClick();
    void MouseMove();   // the pointer moved over the label
protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
};
