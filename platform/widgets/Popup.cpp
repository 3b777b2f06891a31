/*
 * Routes every pop-up menu through one replaceable provider. The default calls QMenu::popup, and
 * setProvider swaps the provider for all later Show calls.
 */
#include "platform/widgets/Popup.h"

#include <QCursor>

namespace {
class QtPopup final : public Popup::Provider {
public:
    void popup(QMenu& menu, const QPoint& globalPos) override { menu.popup(globalPos); }
};
QtPopup qtPopup;
Popup::Provider* current = &qtPopup;
}  // namespace

namespace Popup {
void setProvider(Provider* p) { current = p ? p : &qtPopup; }
void Show(QMenu& menu, const QPoint& globalPos) { current->popup(menu, globalPos); }
void Show(QMenu& menu) { Show(menu, QCursor::pos()); }
}  // namespace Popup
