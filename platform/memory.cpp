#include "platform/memory.hpp"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void reuse_freed_memory() {
#if defined(__GLIBC__)
  // The values are limits the allocator accepts; a refusal leaves its own, which work too.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

}  // namespace platform
