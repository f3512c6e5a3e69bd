// Whether a thread of this process sleeps, from /proc: the dispatch worker
// and the channel's receiver look for events briefly before they sleep, and
// these tests need them asleep.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tap_thread_state {

// The thread's scheduler state: 'S' while it sleeps (on a lock or a
// condition), 'R' while it runs, spins or yields; 0 when it is gone.
inline char state_of(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Waits (at most ~10 s real time) until the thread sleeps.
inline bool wait_until_asleep(pid_t tid) {
  for (int i = 0; i < 10000; ++i) {
    if (state_of(tid) == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The id of this process's thread named `name` (15 bytes kept); 0 when none is.
inline pid_t thread_named(const std::string& name) {
  for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(entry.path() / "comm");
    std::string comm;
    std::getline(in, comm);
    if (comm == name.substr(0, 15)) return static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  return 0;
}

}  // namespace tap_thread_state
