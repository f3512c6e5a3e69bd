// What /proc tells about a process, for tests that watch a server's memory
// and CPU time from outside.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace quillon::testing {

// Resident memory in KiB (VmRSS), -1 when unknown.
int64_t process_rss_kib(pid_t pid);
// User plus system CPU time in clock ticks, -1 when unknown.
int64_t process_cpu_ticks(pid_t pid);

}  // namespace quillon::testing
