#include "halfqwerty/inverter_parts.h"

#include <atomic>

namespace quillon::halfqwerty {

namespace {
// Replaced parts are kept: a routing pass may still hold the old ones.
std::atomic<const InverterParts*> g_parts{new InverterParts()};
}  // namespace

void inverter_connect(InverterParts parts) {
  g_parts.store(new InverterParts(std::move(parts)), std::memory_order_release);
}

const InverterParts& inverter_parts() { return *g_parts.load(std::memory_order_acquire); }

std::vector<std::string> inverter_parts_missing() {
  const InverterParts& p = inverter_parts();
  std::vector<std::string> out;
  if (!p.key_layer_active) out.emplace_back("key_layer_active");
  if (!p.key_layer_busy) out.emplace_back("key_layer_busy");
  if (!p.layer_space_release) out.emplace_back("layer_space_release");
  return out;
}

}  // namespace quillon::halfqwerty
