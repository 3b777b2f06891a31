#include "PeakHeap.h"

#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define QV_PEAK_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_PEAK_HEAP 1
#endif
#endif

#ifdef QV_PEAK_HEAP
#include <cstddef>
// The sanitizer runtime's allocator interface (GCC ships the runtime without its header).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}

namespace {
std::atomic<qint64> live{0};
std::atomic<qint64> peak{0};

void onMalloc(const volatile void*, size_t size) {
    const qint64 now = live.fetch_add(qint64(size)) + qint64(size);
    qint64 was = peak.load();
    while (now > was && !peak.compare_exchange_weak(was, now)) {}
}
// Called while the block is still allocated, so its size can still be asked.
void onFree(const volatile void* p) {
    if (p) live.fetch_sub(qint64(__sanitizer_get_allocated_size(p)));
}
}  // namespace

namespace PeakHeap {
bool Available() { return true; }
void Start() {
    static std::once_flag installed;
    std::call_once(installed, [] { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); });
    live = 0;
    peak = 0;
}
qint64 Peak() { return peak.load(); }
}  // namespace PeakHeap

#else

namespace PeakHeap {
bool Available() { return false; }
void Start() {}
qint64 Peak() { return 0; }
}  // namespace PeakHeap

#endif
