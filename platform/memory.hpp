// How this process keeps the memory it frees.
#pragma once

namespace platform {

// Keeps the memory the process frees for its next allocations instead of handing it back to the
// system at once (glibc: blocks up to 32 MB come from the heap, the most its allocator allows,
// and up to 1 GB of free heap is kept): a catalog's storms allocate and free arrays of the same
// sizes storm after storm, and every page taken fresh from the system costs a fault and a
// clearing (more than half of a batch's system time, about 3 % of its whole; the same peak on one
// CPU). Call once at the start of main, before a thread starts. Elsewhere than glibc it does
// nothing.
void reuse_freed_memory();

}  // namespace platform
