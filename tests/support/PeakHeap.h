#pragma once
// The most heap held at once while a piece of code runs, counted at the allocator of the
// AddressSanitizer build the tests run under (its malloc and free hooks), whatever thread
// allocates and whatever library: what a decoder allocates for a file's claims shows here even
// where it never touches the memory. Without AddressSanitizer nothing is counted.
#include <QtGlobal>

namespace PeakHeap {
bool Available();
// Counting starts afresh from now.
void Start();
// The most bytes held at once since Start(), above what was held then.
qint64 Peak();
}  // namespace PeakHeap
