/*
 * Maps Qt button and modifier flags to bit masks, and pixel positions to twips.
 */
#include "platform/system/MouseArgs.h"

#include "platform/system/Twips.h"

namespace QvMouse {

int buttons(Qt::MouseButtons b) {
    int r = 0;
    // Any other button adds no bit; with none of these three held the result is 0.
    if (b & Qt::LeftButton) r |= 1;
    if (b & Qt::RightButton) r |= 2;
    if (b & Qt::MiddleButton) r |= 4;
    return r;
}

int shift(Qt::KeyboardModifiers m) {
    int r = 0;
    if (m & Qt::ShiftModifier) r |= 1;
    if (m & Qt::ControlModifier) r |= 2;
    if (m & Qt::AltModifier) r |= 4;
    return r;
}

float twips(qreal pixels) { return float(Twips::fromPixels(pixels)); }

}  // namespace QvMouse
