/*
 * Pauses by running a local event loop until a single-shot timer quits it, so events keep being
 * handled.
 */
#include "platform/Wait.h"

#include <QEventLoop>
#include <QTimer>

namespace Wait {
namespace { bool enabled = true; }
void Delay(int ms) {
    // Returns at once when turned off or when ms is zero or negative.
    if (!enabled || ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
void setEnabled(bool on) { enabled = on; }
}
