#include "power_user/launchers.h"

#include <mutex>

namespace quillon::power_user {

namespace {

std::mutex g_mu;
PowerUserLaunchers& launchers() {
  static auto* l = new PowerUserLaunchers;
  return *l;
}

}  // namespace

void power_user_connect(PowerUserLaunchers l) {
  std::lock_guard g(g_mu);
  launchers() = std::move(l);
}

PowerUserLaunchers power_user_launchers() {
  std::lock_guard g(g_mu);
  return launchers();
}

std::vector<std::string> power_user_launchers_missing() {
  std::lock_guard g(g_mu);
  std::vector<std::string> out;
  if (!launchers().window_picker) out.emplace_back("window_picker");
  return out;
}

}  // namespace quillon::power_user
