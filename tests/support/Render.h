#pragma once
// What a picture of a window must show, so that a render test can fail: the colour at a point
// of a control, and whether a region holds a drawing at all (more than one colour).
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

// The colour of the window's picture at point `at` of control w (in w's own coordinates).
inline QColor ColorAt(const QImage& shot, const QWidget* window, const QWidget* w, QPoint at) {
    return shot.pixelColor(w->mapTo(window, at));
}

// Whether the region shows more than one colour.
inline bool DrawsSomething(const QImage& img, const QRect& r) {
    const QRect in = r.intersected(img.rect());
    if (in.isEmpty()) return false;
    const QRgb first = img.pixel(in.topLeft());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (img.pixel(x, y) != first) return true;
    return false;
}
