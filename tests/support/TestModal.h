#pragma once
// Stands in for the user of a modally shown window: each show runs the next queued action with
// the window, which then acts and usually unloads it. A show nobody queued fails the test.
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/widgets/Forms.h"

class TestModal final : public Modal::Provider {
public:
    QStringList shownWindows;   // class names, in order

    TestModal();
    ~TestModal() override;

    // The next modal show must be of window className; action plays the user.
    void onShow(const QString& className, std::function<void(QvForm&)> action = {});
    template <class T> void onShow(std::function<void(T&)> action = {}) {
        onShow(T::staticMetaObject.className(), [action](QvForm& f) {
            if (action) action(static_cast<T&>(f));
        });
    }
    int pending() const { return int(queue.size()); }

    void show(QvForm& f) override;

private:
    struct Entry { QString className; std::function<void(QvForm&)> action; };
    std::deque<Entry> queue;
};
