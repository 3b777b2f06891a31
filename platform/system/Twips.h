#pragma once
// Layout figures stay in twips, as the windows were designed: 15 twips to the pixel.
#include <QFont>
#include <QWidget>
#include <QtGlobal>
#include <cmath>

namespace Twips {
inline constexpr int PerPixel = 15;
inline int toPixels(double twips) { return int(std::lround(twips / PerPixel)); }
inline double fromPixels(double pixels) { return pixels * PerPixel; }
// Places a control at Left, Top, Width, Height given in twips, relative to its container.
inline void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}
}  // namespace Twips

// A font of the window designs: family and point size as designed.
inline QFont DesignFont(const char* family, double points, bool bold = false) {
    QFont f{QString::fromLatin1(family)};
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
