#pragma once
// Mouse event arguments in the form the windows' handlers take them.
#include <QMouseEvent>

namespace QvMouse {
// 1 left, 2 right, 4 middle (combined for the buttons held during a move).
int buttons(Qt::MouseButtons b);
// 1 Shift, 2 Ctrl, 4 Alt.
int shift(Qt::KeyboardModifiers m);
// A position in pixels as twips (15 twips to the pixel).
float twips(qreal pixels);
}  // namespace QvMouse
