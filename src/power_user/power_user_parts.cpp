#include "power_user/power_user_parts.h"

#include <mutex>

namespace quillon::power_user {

namespace {

struct Slot {
  std::mutex mu;
  PowerUserParts parts;
};

Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

}  // namespace

void power_user_connect(PowerUserParts parts) {
  std::lock_guard g(slot().mu);
  slot().parts = std::move(parts);
}

PowerUserParts power_user_parts() {
  std::lock_guard g(slot().mu);
  return slot().parts;
}

std::vector<std::string> power_user_parts_missing() {
  const PowerUserParts p = power_user_parts();
  std::vector<std::string> out;
  if (!p.radial_options_any) out.push_back("radial_options_any");
  if (!p.quick_launch_any) out.push_back("quick_launch_any");
  return out;
}

}  // namespace quillon::power_user
