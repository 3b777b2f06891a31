#pragma once
// The peak resident memory of this process (VmHWM), reset to what it holds now: what a piece of
// code made the process itself hold at most, whatever allocated it, helpers' processes not counted.
#include <QtGlobal>

namespace ProcessPeak {
// Resets the peak to the memory held now (Linux 4.0 and later); false when it cannot.
bool Reset();
// How far the peak has risen above what was held at the last Reset, in bytes.
qint64 Growth();
}  // namespace ProcessPeak
