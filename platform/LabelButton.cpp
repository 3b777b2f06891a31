/*
 * A label that acts as a link-like button: hover shows as an underline on its own font, and mouse
 * events become Click, DblClick and MouseMove signals, the first two only while enabled, each
 * passed on to QLabel afterwards.
 */
#include "platform/LabelButton.h"

#include <QMouseEvent>

QvLabelButton::QvLabelButton(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void QvLabelButton::setHover(bool on) {
    QFont f = font();
    if (f.underline() == on) return;
    f.setUnderline(on);
    setFont(f);
}

bool QvLabelButton::hover() const { return font().underline(); }

void QvLabelButton::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the label cancels the click.
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint())) emit Click();
    QLabel::mouseReleaseEvent(e);
}

void QvLabelButton::mouseDoubleClickEvent(QMouseEvent* e) {
    if (isEnabled()) emit DblClick();
    QLabel::mouseDoubleClickEvent(e);
}

void QvLabelButton::mouseMoveEvent(QMouseEvent* e) {
    emit MouseMove();
    QLabel::mouseMoveEvent(e);
}

void QvLabelButton::enterEvent(QEnterEvent* e) {
    emit MouseMove();
    QLabel::enterEvent(e);
}
