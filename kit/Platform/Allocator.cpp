#include "Allocator.h"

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
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace Allocator
