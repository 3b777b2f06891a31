#pragma once
// The mouse wheel turned over a widget, as the window system delivers it there.
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// clicks notches towards the user (negative: away), over the middle of w.
inline void turnWheel(QWidget* w, int clicks) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep * clicks), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
