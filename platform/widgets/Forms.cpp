/*
 * Keeps one live window per window class in a registry keyed by its type, and sends every way of
 * closing a registered window through unload so that Form_Unload can refuse. The registry holds
 * QPointers, so a window deleted elsewhere reads as absent and its entry is dropped on the next
 * lookup. Modal shows go to the provider when one is set, else to the window's own exec().
 */
#include "platform/widgets/Forms.h"

#include <QPointer>
#include <map>

QvForm::QvForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Quorvane"));
}

void QvForm::UnloadMe() { Forms::unload(this); }

void QvForm::closeEvent(QCloseEvent* e) {
    // The title-bar close unloads the window, as its own exit buttons do.
    if (Forms::find(typeid(*this)) == this && !Forms::unload(this)) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void QvForm::reject() {
    if (Forms::find(typeid(*this)) == this && !Forms::unload(this)) return;
    QDialog::reject();
}

namespace Forms {
namespace {
std::map<std::type_index, QPointer<QvForm>>& registry() {
    static std::map<std::type_index, QPointer<QvForm>> r;
    return r;
}
}  // namespace

QvForm* find(std::type_index t) {
    auto& r = registry();
    auto it = r.find(t);
    if (it == r.end()) return nullptr;
    // The window was destroyed without unload; the dead entry is removed so Form<T>() builds a
    // fresh one.
    if (it->second.isNull()) {
        r.erase(it);
        return nullptr;
    }
    return it->second.data();
}

void put(std::type_index t, QvForm* f) { registry()[t] = f; }

bool unload(QvForm* f) {
    bool cancel = false;
    f->Form_Unload(cancel);
    if (cancel) return false;
    auto& r = registry();
    for (auto it = r.begin(); it != r.end(); ++it)
        if (it->second == f) { r.erase(it); break; }
    if (f->isVisible()) {
        if (f->result() == 0) f->setResult(QDialog::Rejected);
        f->hide();   // ends a running exec()
    }
    // Deferred deletion, because unload can be called from the window's own closeEvent, reject or
    // a button handler, which must not return into a destroyed object.
    f->deleteLater();
    return true;
}

void unloadAll() {
    auto& r = registry();
    // The registry is emptied before any window is destroyed, so a lookup made during destruction
    // finds nothing; Form_Unload is not run here.
    std::vector<QPointer<QvForm>> all;
    for (auto& [t, f] : r) all.push_back(f);
    r.clear();
    for (auto& f : all)
        if (f) delete f.data();
}
}  // namespace Forms

namespace Modal {
namespace {
Provider* current = nullptr;
}
void setProvider(Provider* p) { current = p; }
void Show(QvForm& f) {
    if (current) {
        current->show(f);
        return;
    }
    QPointer<QvForm> guard(&f);
    f.exec();
}
}  // namespace Modal
