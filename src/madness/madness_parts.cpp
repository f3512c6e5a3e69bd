#include "madness/madness_parts.h"

#include <atomic>

namespace quillon::madness {

namespace {
// Replaced parts are kept: an action thread may still hold the old ones.
std::atomic<const MadnessParts*> g_parts{new MadnessParts()};
}  // namespace

void madness_connect(MadnessParts parts) {
  g_parts.store(new MadnessParts(std::move(parts)), std::memory_order_release);
}

const MadnessParts& madness_parts() { return *g_parts.load(std::memory_order_acquire); }

std::vector<std::string> madness_parts_missing() {
  std::vector<std::string> out;
  if (!madness_parts().copy_span) out.emplace_back("copy_span");
  return out;
}

}  // namespace quillon::madness
