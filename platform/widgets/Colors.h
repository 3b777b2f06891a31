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

// The windows' own colours, named once.
inline constexpr quint32 White = 0xFFFFFF;
inline constexpr quint32 Black = 0x000000;
inline constexpr quint32 Red = 0x0000FF;
inline constexpr quint32 DarkGrey = 0x404040;
inline constexpr quint32 LightGrey = 0xE0E0E0;      // (224, 224, 224): a card, a panel
inline constexpr quint32 HeaderBlue = 0xD98E4A;
inline constexpr quint32 FormBlue = 0xF2DDBD;
inline constexpr quint32 NameBack = 0xCCB391;       // (145, 179, 204): a card's name and number
inline constexpr quint32 NameSelected = 0xA5763D;   // (61, 118, 165): the same, selected
inline constexpr quint32 CardSelected = 0x8FDAE4;   // (228, 218, 143): a selected card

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
