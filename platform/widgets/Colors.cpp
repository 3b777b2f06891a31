#include "platform/widgets/Colors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace Colors {

namespace {
// The system colour indexes the windows use, as palette roles.
QPalette::ColorRole systemRole(quint32 index) {
    switch (index) {
    case 5: return QPalette::Base;        // window background
    case 8: return QPalette::Text;        // window text
    case 15: return QPalette::Button;     // button face
    case 18: return QPalette::ButtonText;
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    default: return QPalette::Window;
    }
}

// Text boxes, lists and combos paint their box in Base; everything else its own background
// role (Window for labels and frames, Button for check boxes).
QPalette::ColorRole backRole(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return QPalette::Base;
    return w->backgroundRole();
}
}  // namespace

QColor FromBGR(quint32 value) {
    if (value & 0x80000000u) return QApplication::palette().color(systemRole(value & 0xFFu));
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 ToBGR(const QColor& c) {
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

void SetBackColor(QWidget* w, quint32 value) {
    QPalette p = w->palette();
    p.setColor(backRole(w), FromBGR(value));
    w->setPalette(p);
    if (backRole(w) != QPalette::Base) w->setAutoFillBackground(true);
}

void SetForeColor(QWidget* w, quint32 value) {
    const QColor c = FromBGR(value);
    QPalette p = w->palette();
    // A disabled control keeps the platform's greyed text, as the windows expect.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(group, role, c);
    w->setPalette(p);
}

quint32 BackColor(const QWidget* w) { return ToBGR(w->palette().color(QPalette::Active, backRole(w))); }
quint32 ForeColor(const QWidget* w) { return ToBGR(w->palette().color(QPalette::Active, QPalette::WindowText)); }

}  // namespace Colors
