/*
 * Each helper adds one control to a section through Section::add and then sets only what that kind
 * of control needs. label, box and shape return the control, so a caller can go on to set a font,
 * a format or a colour on it.
 */
#pragma once
// Helpers that place the report layouts' controls, in twips within their section.
#include "platform/report/Report.h"

namespace RepLayout {

// A fixed caption, left-aligned unless another alignment is passed.
inline Report::Control& label(Report::Section& s, const char* name, const QString& caption, int left, int top,
                              int width, int height, Qt::Alignment a = Qt::AlignLeft) {
    Report::Control& c = s.add(QLatin1String(name), Report::ControlType::Label, left, top, width, height);
    c.Caption = caption;
    c.Alignment = a;
    return c;
}

// CanGrow is false unless grows is passed, so by default the box keeps the height it is given
// here.
inline Report::Control& box(Report::Section& s, const char* name, int left, int top, int width, int height,
                            Qt::Alignment a = Qt::AlignLeft, bool grows = false) {
    Report::Control& c = s.add(QLatin1String(name), Report::ControlType::TextBox, left, top, width, height);
    c.Alignment = a;
    c.CanGrow = grows;
    return c;
}

inline void rule(Report::Section& s, const char* name, int left, int top, int width) {
    // A line has height 0, so it runs across `width` twips from `left` at `top`.
    s.add(QLatin1String(name), Report::ControlType::Line, left, top, width, 0);
}

inline Report::Control& shape(Report::Section& s, const char* name, int left, int top, int width, int height,
                              const QColor& fill) {
    Report::Control& c = s.add(QLatin1String(name), Report::ControlType::Shape, left, top, width, height);
    // Only the fill is set here; callers that want a border colour set it on the returned control.
    c.BackColor = fill;
    return c;
}

}  // namespace RepLayout
