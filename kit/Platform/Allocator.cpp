#include "Allocator.h"

#include <atomic>
#include <malloc.h>

namespace Allocator {

namespace {
constexpr int kTopPadBytes = 4 * 1024 * 1024;
}

void keepHeapPadded()
{
#ifdef M_TOP_PAD
    ::mallopt(M_TOP_PAD, kTopPadBytes);
#endif
}

void giveBackFreePages()
{
    // Under AddressSanitizer the program's blocks live in the sanitizer's own allocator: the C
    // library's heap holds next to nothing to give back, and walking it from beside the
    // sanitizer faulted, inside the heap's lock.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // One walk at a time: a second would only wait for the first's lock, holding a worker that
    // a load or a refresh may be waiting for, and find nothing left to give back.
    static std::atomic_flag walking = ATOMIC_FLAG_INIT;
    if (walking.test_and_set())
        return;
    ::malloc_trim(0);
    walking.clear();
#endif
}

} // namespace Allocator
