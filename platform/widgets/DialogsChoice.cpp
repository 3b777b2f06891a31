// The list choice of the dialog seam: Qt's item dialog, a list the user cannot type into.
#include <QApplication>
#include <QInputDialog>

#include "platform/widgets/Dialogs.h"

namespace Dlg {

int Provider::chooseItem(const QString& prompt, const QStringList& items, int current, const QString& title) {
    if (items.isEmpty()) return -1;
    QInputDialog d(QApplication::activeWindow());
    PrepareInputBox(d, prompt, title, QString());
    d.setComboBoxItems(items);
    d.setComboBoxEditable(false);
    d.setTextValue(items[std::clamp(current, 0, int(items.size()) - 1)]);
    if (d.exec() != QDialog::Accepted) return -1;
    return int(items.indexOf(d.textValue()));
}

int ChooseItem(const QString& prompt, const QStringList& items, int current, const QString& title) {
    return provider().chooseItem(prompt, items, current, title);
}

}  // namespace Dlg
