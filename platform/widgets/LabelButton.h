#pragma once
// A label (text or picture) that acts as a button: it raises Click, reports the mouse entering,
// moving over and leaving it, and has a hover style the windows switch on while the mouse is
// over it. Disabled, it shows greyed and raises nothing.
#include <QLabel>

class QvLabelButton : public QLabel {
    Q_OBJECT
public:
    explicit QvLabelButton(QWidget* parent = nullptr);
    explicit QvLabelButton(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    bool Enabled() const { return isEnabled(); }

    // The hover style: the caption underlined. Only the windows switch it.
    bool Hover() const { return font().underline(); }
    void setHover(bool on);

signals:
    void Click();
    void DblClick();
    void MouseEnter();
    void MouseLeave();
    // Mouse arguments as the windows take them (see QvImageView).
    void MouseMove(int button, int shift, float x, float y);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool m_pressed = false;
};
