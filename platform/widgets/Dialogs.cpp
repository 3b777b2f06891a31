/*
 * Shows message, input, file and folder dialogs through a replaceable provider: each public call
 * goes to the provider given to setProvider, or to a Qt-backed one when none is set. The Qt
 * provider sets up each dialog with the Prepare helpers and then runs it modally over the active
 * window. File filters arrive as "description|patterns|description|patterns" strings and are
 * turned into Qt name filters. Filter positions count from 1 on both sides, and 0 means none. A
 * message box's result is stored on each button as a property and read back from the button that
 * was clicked.
 */
#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QLabel>
#include <QRegularExpression>

#include "platform/widgets/PlainText.h"

namespace Dlg {
namespace {

// The result a message-box button stands for.
const char* const ResultProperty = "result";

class QtProvider final : public Provider {
public:
    int msgBox(const QString& prompt, int style, const QString& title) override {
        QMessageBox box(QApplication::activeWindow());
        const int closed = PrepareMessageBox(box, prompt, style, title);
        box.exec();
        const QAbstractButton* clicked = box.clickedButton();
        // When no button is recorded as clicked, the result PrepareMessageBox chose for a closed
        // box is returned.
        return clicked ? clicked->property(ResultProperty).toInt() : closed;
    }
    bool inputBox(const QString& prompt, const QString& title, const QString& def, QString& out) override {
        QInputDialog d(QApplication::activeWindow());
        PrepareInputBox(d, prompt, title, def);
        const bool ok = d.exec() == QDialog::Accepted;
        // On cancel, out is cleared, so the caller never sees stale text.
        out = ok ? d.textValue() : QString();
        return ok;
    }
    FileAnswer fileDialog(QFileDialog::AcceptMode mode, const QString& title, const QString& filter,
                          int filterIndex, const QString& start) {
        QFileDialog d(QApplication::activeWindow(), title, start);
        d.setAcceptMode(mode);
        // Opening accepts only an existing file; saving accepts any name.
        d.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        PrepareFileDialog(d, filter, filterIndex);
        if (mode == QFileDialog::AcceptSave) {
            // Picking a filter swaps the name's suffix for the filter's own (even "*" for
            // "*.*"): the name offered goes back in as given.
            d.selectFile(start);
            // Saving never replaces a file (the copies refuse an existing target): no replace question.
            d.setOption(QFileDialog::DontConfirmOverwrite);
        }
        FileAnswer a;
        // A cancel or an empty selection returns the answer as default-constructed; only the first
        // selected file is kept.
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return a;
        a.ok = true;
        a.path = d.selectedFiles().first();
        a.filterIndex = PickedFilter(d);
        return a;
    }
    FileAnswer openFile(const QString& title, const QString& filter, int idx, const QString& dir) override {
        return fileDialog(QFileDialog::AcceptOpen, title, filter, idx, dir);
    }
    FileAnswer saveFile(const QString& title, const QString& filter, int idx, const QString& suggested) override {
        return fileDialog(QFileDialog::AcceptSave, title, filter, idx, suggested);
    }
    QString pickFolder(const QString& title, const QString& dir) override {
        return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dir);
    }
};

// Null means provider() falls back to the Qt-backed provider; setProvider(nullptr) restores that.
Provider* current = nullptr;

}  // namespace

// Returns the result to report when the box is closed without a click: the last button's result
// when there are several, otherwise vbOK. For example, vbYesNoCancel gives vbCancel and vbYesNo
// gives vbNo.
int PrepareMessageBox(QMessageBox& box, const QString& prompt, int style, const QString& title) {
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);   // prompts name stored texts (PlainText.h)
    box.setText(prompt);
    // Bits 0x70 choose the icon; any other value there leaves the box without one.
    switch (style & 0x70) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    QList<QPushButton*> buttons;
    auto add = [&](const QString& text, QMessageBox::ButtonRole role, int result) {
        buttons.append(box.addButton(text, role));
        buttons.last()->setProperty(ResultProperty, result);
    };
    // Bits 0x7 choose the buttons, and unrecognised codes get a lone OK. Each button carries its
    // result in ResultProperty, which msgBox reads back.
    switch (style & 0x7) {
        case vbOKCancel: add("OK", QMessageBox::AcceptRole, vbOK); add("Cancel", QMessageBox::RejectRole, vbCancel); break;
        case vbYesNoCancel:
            add("&Yes", QMessageBox::YesRole, vbYes); add("&No", QMessageBox::NoRole, vbNo);
            add("Cancel", QMessageBox::RejectRole, vbCancel); break;
        case vbYesNo: add("&Yes", QMessageBox::YesRole, vbYes); add("&No", QMessageBox::NoRole, vbNo); break;
        default: add("OK", QMessageBox::AcceptRole, vbOK); break;
    }
    // vbDefaultButton2 makes the second button the default only when it exists; with a lone OK the
    // first stays the default.
    const int def = (style & vbDefaultButton2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[def]);
    return buttons.size() > 1 ? buttons.last()->property(ResultProperty).toInt() : vbOK;
}

void PrepareInputBox(QInputDialog& d, const QString& prompt, const QString& title, const QString& def) {
    d.setWindowTitle(title);
    d.setInputMode(QInputDialog::TextInput);
    // The dialog's label is made by the first text it is given: an empty one, so the prompt
    // goes in only once the label shows it as written.
    d.setLabelText(QString());
    if (auto* label = d.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) QvText::Plain(label);
    d.setLabelText(prompt);
    d.setTextValue(def);
}

Provider& qtProvider() {
    // Created on first use and kept for the rest of the program.
    static QtProvider p;
    return p;
}
void setProvider(Provider* p) { current = p; }
Provider& provider() { return current ? *current : qtProvider(); }

int MsgBox(const QString& prompt, int style, const QString& title) {
    // An empty title is replaced by AppTitle, and InputBox does the same.
    return provider().msgBox(prompt, style, title.isEmpty() ? AppTitle : title);
}
QString InputBox(const QString& prompt, const QString& title, const QString& def) {
    QString out;
    // A cancelled box returns an empty string, exactly like an accepted empty entry.
    return provider().inputBox(prompt, title.isEmpty() ? AppTitle : title, def, out) ? out : QString();
}
FileAnswer OpenFile(const QString& title, const QString& filter, int idx, const QString& dir) {
    return provider().openFile(title, filter, idx, dir);
}
FileAnswer SaveFile(const QString& title, const QString& filter, const QString& suggested) {
    // The starting filter is the first whose patterns match the suggested file name, since picked
    // 0 never matches. For example, "Text|*.txt|All|*.*" with "notes.txt" gives 1, and the result
    // is 0 when nothing matches.
    return provider().saveFile(title, filter, FilterOf(filter, QFileInfo(suggested).fileName(), 0), suggested);
}
QString PickFolder(const QString& title, const QString& dir) { return provider().pickFolder(title, dir); }

QStringList QtFilters(const QString& systemFilter) {
    QStringList out;
    const QStringList parts = systemFilter.split('|');
    // Walks description/pattern pairs and drops a trailing description that has no patterns. For
    // example, "Images|*.png;*.jpg" becomes "Images (*.png *.jpg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.simplified());
    }
    return out;
}

QStringList FilterPatterns(const QString& systemFilter, int n) {
    const QStringList parts = systemFilter.split('|');
    // Filter n's patterns sit at part 2n-1, so filter 2 of "A|*.a|B|*.b" is part 3, "*.b". An n
    // out of range gives an empty list.
    const qsizetype at = 2 * qsizetype(n) - 1;
    if (n < 1 || at >= parts.size()) return {};
    QStringList out;
    for (const QString& p : parts[at].split(';', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty()) out << p.trimmed();
    return out;
}

int FilterOf(const QString& systemFilter, const QString& fileName, int picked) {
    auto matches = [&](int n) {
        for (const QString& p : FilterPatterns(systemFilter, n)) {
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                        QRegularExpression::CaseInsensitiveOption);
            if (re.match(fileName).hasMatch()) return true;
        }
        return false;
    };
    // The caller's filter wins when it matches, so a name matching several filters keeps the
    // picked one; otherwise the first matching filter is returned, or 0.
    if (matches(picked)) return picked;
    const int entries = int(QtFilters(systemFilter).size());
    for (int n = 1; n <= entries; ++n)
        if (matches(n)) return n;
    return 0;
}

// Qt's own dialog is used: its list of filters is what tells their positions apart.
const char* const FilterListName = "fileTypeCombo";

void PrepareFileDialog(QFileDialog& d, const QString& systemFilter, int filterIndex) {
    // Qt's own dialog is needed so the filter combo named FilterListName exists, both for
    // selecting by position and for reading the position back.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtFilters(systemFilter);
    if (filters.isEmpty()) return;
    d.setNameFilters(filters);
    // An index outside 1..count leaves Qt's default selection in place.
    if (filterIndex < 1 || filterIndex > filters.size()) return;
    // Selecting by text finds the first equal entry; the list then moves to the right one.
    d.selectNameFilter(filters[filterIndex - 1]);
    // Moved only when the combo holds exactly these filters; this matters when two entries share
    // the same text.
    if (auto* list = d.findChild<QComboBox*>(QLatin1String(FilterListName)); list && list->count() == filters.size())
        list->setCurrentIndex(filterIndex - 1);
}

int PickedFilter(const QFileDialog& d) {
    // Returns a 1-based position. Without the combo, it falls back to the first entry with the
    // selected text, and to 1 when that text is not found (indexOf gives -1).
    if (const auto* list = d.findChild<QComboBox*>(QLatin1String(FilterListName)); list && list->currentIndex() >= 0)
        return list->currentIndex() + 1;
    return std::max(1, int(d.nameFilters().indexOf(d.selectedNameFilter())) + 1);
}

}  // namespace Dlg
