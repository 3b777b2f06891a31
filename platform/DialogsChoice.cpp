// The list choice of the dialog seam: Qt's item dialog, a list the user cannot type into.
#include <QApplication>
#include <QInputDialog>

#include "platform/Dialogs.h"

namespace Dlg {

int Provider::chooseItem(const QString& prompt, const QStringList& items, int current, const QString& title) {
    if (items.isEmpty()) return -1;
    bool ok = false;
    const QString picked = QInputDialog::getItem(QApplication::activeWindow(), title, prompt, items,
                                                 std::clamp(current, 0, int(items.size()) - 1), false, &ok);
    return ok ? int(items.indexOf(picked)) : -1;
}

int ChooseItem(const QString& prompt, const QStringList& items, int current, const QString& title) {
    return provider().chooseItem(prompt, items, current, title);
}

}  // namespace Dlg
