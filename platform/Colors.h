#pragma once
// Colours as the windows were designed: Windows colour values written &HBBGGRR, so 0x0000FF
// (255) is red and 0xFF0000 blue. A value with the high bit set (&H800000xx) names a system
// colour: &H80000005 the window background, &H80000008 the window text, taken from the
// application's palette.
#include <QColor>
#include <QtGlobal>

class QWidget;

namespace Colors {

inline constexpr quint32 WindowBackground = 0x80000005u;
inline constexpr quint32 WindowText = 0x80000008u;

// A colour value as a QColor.
QColor FromBGR(quint32 value);
// A QColor as a colour value (system colours come back as their plain value).
quint32 ToBGR(const QColor& c);

// A control's back and fore colour, as the windows set them. The back colour fills the
// control (a label becomes opaque); a text box's back colour is its box. The fore colour
// is its text, caption or check-box caption.
void SetBackColor(QWidget* w, quint32 value);
void SetForeColor(QWidget* w, quint32 value);
quint32 BackColor(const QWidget* w);
quint32 ForeColor(const QWidget* w);

}  // namespace Colors
