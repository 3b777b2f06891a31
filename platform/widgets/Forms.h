#pragma once
// One instance per window, created on first use and discarded on unload, so the next use starts
// again from the window's design values. Reach a window with Form<FrmX>(); a write to one of its
// controls through that call creates it, as the windows expect of each other.
#include <QCloseEvent>
#include <QDialog>
#include <functional>
#include <type_traits>
#include <typeindex>

#include "platform/widgets/PlainText.h"

class QvForm : public QDialog {
    Q_OBJECT
public:
    explicit QvForm(QWidget* parent = nullptr);
    // Runs once, right after construction through the registry.
    virtual void Form_Load() {}
    // Runs on unload; set cancel to keep the window.
    virtual void Form_Unload(bool& cancel) { (void)cancel; }
    // Ends a modal show and discards the instance ("Unload Me").
    void UnloadMe();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
};

namespace Forms {
// A new control of a window, named as the window names it (its objectName). A label shows its
// text as written (PlainText.h).
template <class T> T* make(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_base_of_v<QLabel, T>) QvText::Plain(w);
    return w;
}
QvForm* find(std::type_index t);
void put(std::type_index t, QvForm* f);
// Calls Form_Unload; false when the window refused. The instance is removed either way only
// when it agreed, and deleted once control returns to the event loop.
bool unload(QvForm* f);
void unloadAll();   // tests: discard every window between cases
}

template <class T> T& Form() {
    if (QvForm* f = Forms::find(typeid(T))) return *static_cast<T*>(f);
    auto* f = new T();
    Forms::put(typeid(T), f);
    f->Form_Load();
    return *f;
}
// Makes a window constructed beforehand (its controls only, not yet loaded) the window's
// instance and runs its Form_Load, as a first Form<T>() would; when an instance exists already,
// the one made beforehand is dropped and the instance returned.
template <class T> T& Adopt(T* made) {
    if (QvForm* f = Forms::find(typeid(T))) {
        delete made;
        return *static_cast<T*>(f);
    }
    Forms::put(typeid(T), made);
    made->Form_Load();
    return *made;
}
template <class T> bool IsLoaded() { return Forms::find(typeid(T)) != nullptr; }
template <class T> bool Unload() {
    QvForm* f = Forms::find(typeid(T));
    return f ? Forms::unload(f) : true;
}

// Showing a window modally goes through this seam: production runs the window's own loop;
// tests queue what the user does in it (tests/support/TestModal.h).
namespace Modal {
class Provider {
public:
    virtual ~Provider() = default;
    virtual void show(QvForm& f) = 0;
};
void setProvider(Provider* p);   // nullptr restores exec()
void Show(QvForm& f);
template <class T> void Show() { Show(Form<T>()); }
}
