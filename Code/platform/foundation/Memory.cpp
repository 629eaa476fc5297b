#include "platform/foundation/Memory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace foundation {

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void limitAllocatorArenas(int arenas) {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, arenas < 1 ? 1 : arenas);
#else
    (void)arenas;
#endif
}

}  // namespace foundation
