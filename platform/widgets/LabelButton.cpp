/*
 * Turns Qt's mouse events on a label into the Click, DblClick, MouseMove, MouseEnter and
 * MouseLeave signals the windows handle. A Click needs a left press and then a left release inside
 * the label: m_pressed records the press, and a double-click clears it. Mouse tracking makes moves
 * report with no button held.
 */
#include "platform/widgets/LabelButton.h"

#include <QMouseEvent>

#include "platform/system/MouseArgs.h"

QvLabelButton::QvLabelButton(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);   // a caption may be a stored text (PlainText.h)
}

QvLabelButton::QvLabelButton(const QString& caption, QWidget* parent) : QvLabelButton(parent) {
    setText(caption);
}

void QvLabelButton::setHover(bool on) {
    // The hover state is the font's underline itself, so nothing else is stored and an unchanged
    // state skips the font update.
    if (Hover() == on) return;
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void QvLabelButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_pressed = true;
    QLabel::mousePressEvent(e);
}

void QvLabelButton::mouseReleaseEvent(QMouseEvent* e) {
    // A left release outside the label, after dragging off it, raises no Click.
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) m_pressed = false;
    QLabel::mouseReleaseEvent(e);
    if (click) emit Click();
}

void QvLabelButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double-click raises the double-click, not a second click.
    m_pressed = false;
    if (e->button() == Qt::LeftButton) emit DblClick();
}

void QvLabelButton::mouseMoveEvent(QMouseEvent* e) {
    QLabel::mouseMoveEvent(e);
    emit MouseMove(QvMouse::buttons(e->buttons()), QvMouse::shift(e->modifiers()),
                   QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
}

void QvLabelButton::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    emit MouseEnter();
}

void QvLabelButton::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
    emit MouseLeave();
}
