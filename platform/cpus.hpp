// What the operating system gives this process.
#pragma once

namespace platform {

// The number of CPUs this process may run on (its affinity mask: a cluster task given one CPU
// gets 1), at least 1.
unsigned usable_cpus();

}  // namespace platform
