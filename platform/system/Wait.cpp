/*
 * Delays by running a nested event loop that a one-shot timer quits, unless switched off.
 */
#include "platform/system/Wait.h"

#include <QEventLoop>
#include <QTimer>

namespace Wait {
namespace { bool on = true; }
void Delay(int ms) {
    if (!on || ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
void setEnabled(bool v) { on = v; }
bool enabled() { return on; }
}
