// The colour and print dialogs of the dialog seam.
#include <QApplication>
#include <QColorDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/widgets/Dialogs.h"

namespace Dlg {

bool Provider::chooseColor(QColor& colour, const QString& title) {
    const QColor picked = QColorDialog::getColor(colour, QApplication::activeWindow(), title);
    // QColorDialog::getColor returns an invalid colour when the user cancels, so the caller's
    // colour is left as it was.
    if (!picked.isValid()) return false;
    colour = picked;
    return true;
}

bool Provider::printSetup(QPrinter& printer, const QString& title, int pages) {
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    dlg.setWindowTitle(title);
    // With pages 0 or less no page range is offered; with 12 the user may pick pages within 1 to
    // 12.
    if (pages > 0) {
        dlg.setMinMax(1, pages);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange);
    }
    return dlg.exec() == QDialog::Accepted;
}

bool ChooseColor(QColor& colour, const QString& title) { return provider().chooseColor(colour, title); }
bool PrintSetup(QPrinter& printer, const QString& title, int pages) {
    return provider().printSetup(printer, title, pages);
}

}  // namespace Dlg
