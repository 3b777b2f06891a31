#pragma once
// Pop-up menus go through this seam: production pops the menu up at the pointer and returns at
// once (the picked item's own handler runs later); tests record which menu popped up and read
// its items' states there (tests/support/TestPopup.h).
#include <QMenu>
#include <QPoint>

namespace Popup {
class Provider {
public:
    virtual ~Provider() = default;
    virtual void popup(QMenu& menu, const QPoint& globalPos) = 0;
};
void setProvider(Provider* p);   // nullptr restores QMenu::popup
// Pops menu up at globalPos (the pointer's place when omitted).
void Show(QMenu& menu, const QPoint& globalPos);
void Show(QMenu& menu);
}  // namespace Popup
