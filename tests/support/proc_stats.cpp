#include "support/proc_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quillon::testing {

int64_t process_rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6));
  }
  return -1;
}

std::vector<std::string> proc_stat_fields(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string stat;
  std::getline(in, stat);
  // The command name ends with the last ')' (it may hold spaces and parentheses).
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(stat.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(std::move(field));
  return fields;
}

int64_t process_cpu_ticks(pid_t pid) {
  const auto f = proc_stat_fields("/proc/" + std::to_string(pid) + "/stat");
  // utime and stime are fields 14 and 15; f[0] is field 3.
  if (f.size() < 13) return -1;
  return std::stoll(f[11]) + std::stoll(f[12]);
}

std::vector<pid_t> own_children() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto f = proc_stat_fields(e.path() / "stat");
    if (f.size() > 1 && std::stoi(f[1]) == ::getpid()) out.push_back(std::stoi(name));
  }
  return out;
}

bool thread_asleep(pid_t tid) {
  const auto f = proc_stat_fields("/proc/self/task/" + std::to_string(tid) + "/stat");
  return !f.empty() && f[0] == "S";
}

}  // namespace quillon::testing
