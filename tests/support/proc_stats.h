// What /proc tells about a process, for tests that watch a server's memory
// and CPU time from outside.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::testing {

// Resident memory in KiB (VmRSS), -1 when unknown.
int64_t process_rss_kib(pid_t pid);
// User plus system CPU time in clock ticks, -1 when unknown.
int64_t process_cpu_ticks(pid_t pid);

// The fields of a /proc/<pid>/stat (or task) file after the command name, from
// the state (field 3) on; empty when it cannot be read.
std::vector<std::string> proc_stat_fields(const std::string& stat_path);
// The processes whose parent is this one.
std::vector<pid_t> own_children();
// Whether the thread `tid` of this process sleeps (blocked in a wait).
bool thread_asleep(pid_t tid);

}  // namespace quillon::testing
