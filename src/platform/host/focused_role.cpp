#include "platform/host/focused_role.h"

#include <map>
#include <mutex>

namespace quillon::platform::host {

namespace {
std::mutex g_mu;
std::map<int32_t, std::string>& roles() {
  static auto* m = new std::map<int32_t, std::string>();
  return *m;
}
}  // namespace

void focused_role_set(int32_t pid, std::string role) {
  std::lock_guard g(g_mu);
  roles()[pid] = std::move(role);
}

std::string focused_role(int32_t pid) {
  std::lock_guard g(g_mu);
  auto it = roles().find(pid);
  return it == roles().end() ? kFieldRole : it->second;
}

}  // namespace quillon::platform::host
