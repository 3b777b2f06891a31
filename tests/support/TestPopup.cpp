/*
 * Records a snapshot of each pop-up menu instead of showing it. Separators and hidden actions are
 * left out; two actions sharing an objectName appear twice in visible but only once in enabled,
 * where the later one wins.
 */
#include "TestPopup.h"

#include <QAction>

void TestPopup::popup(QMenu& menu, const QPoint& globalPos) {
    Shown s;
    s.menu = menu.objectName();
    s.pos = globalPos;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        s.visible << a->objectName();
        s.enabled.insert(a->objectName(), a->isEnabled());
    }
    shown << s;
}
