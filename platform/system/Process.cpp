/*
 * End hands the exit code to a handler set by setHandler instead of leaving the event loop;
 * OnWindowThread compares the current thread with the application's.
 */
#include "platform/system/Process.h"

#include <QCoreApplication>
#include <QThread>

namespace Process {
namespace { std::function<void(int)> handler; }
void End(int code) {
    if (handler) {
        handler(code);
        return;
    }
    QCoreApplication::exit(code);
}
void setHandler(std::function<void(int)> h) { handler = std::move(h); }
bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}
