/*
 * Reads the peak and current resident sizes from /proc/self/status; Reset writes 5 to clear_refs,
 * which resets the peak, then records the current size so Growth can subtract it.
 */
#include "ProcessPeak.h"

#include <QFile>

namespace {

qint64 resetAt = 0;

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes; -1 when missing.
qint64 status(const QByteArray& key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

}  // namespace

namespace ProcessPeak {

bool Reset() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1) return false;
    f.close();
    resetAt = status("VmRSS:");
    return resetAt > 0;
}

qint64 Growth() { return status("VmHWM:") - resetAt; }

}  // namespace ProcessPeak
