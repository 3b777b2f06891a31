#pragma once
// Layout figures stay in twips, as the windows were designed: 15 twips to the pixel.
#include <QtGlobal>
#include <cmath>

namespace Twips {
inline constexpr int PerPixel = 15;
inline int toPixels(double twips) { return int(std::lround(twips / PerPixel)); }
inline double fromPixels(double pixels) { return pixels * PerPixel; }
}  // namespace Twips
