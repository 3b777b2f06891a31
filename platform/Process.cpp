/*
 * Ends the program with a code: an installed handler takes the code instead of
 * QCoreApplication::exit.
 */
#include "platform/Process.h"

#include <QCoreApplication>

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
}
