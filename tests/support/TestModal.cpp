/*
 * Plays the user for modal windows. onShow queues the class name expected next, with an optional
 * action. show pops the front entry, checks the class name and runs the action. The destructor
 * removes the provider and fails, naming the first leftover entry, if any remain.
 */
#include "TestModal.h"

#include <QTest>

TestModal::TestModal() { Modal::setProvider(this); }

TestModal::~TestModal() {
    Modal::setProvider(nullptr);
    if (!queue.empty())
        QTest::qFail(qPrintable(QStringLiteral("expected modal window %1 was never shown").arg(queue.front().className)),
                     __FILE__, __LINE__);
}

void TestModal::onShow(const QString& className, std::function<void(QvForm&)> action) {
    queue.push_back({className, std::move(action)});
}

void TestModal::show(QvForm& f) {
    const QString name = f.metaObject()->className();
    shownWindows << name;
    if (queue.empty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected modal window %1 (\"%2\")").arg(name, f.windowTitle())),
                     __FILE__, __LINE__);
        return;
    }
    // The entry is popped before its action runs, so a modal shown from inside the action is
    // matched against the following entry.
    Entry e = queue.front();
    queue.pop_front();
    // On a mismatch the entry is still consumed, but its action is not run.
    if (e.className != name) {
        QTest::qFail(qPrintable(QStringLiteral("modal window %1 shown, expected %2").arg(name, e.className)),
                     __FILE__, __LINE__);
        return;
    }
    if (e.action) e.action(f);
}
