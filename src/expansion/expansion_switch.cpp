#include "expansion/expansion_switch.h"

#include <atomic>

namespace quillon::expansion {

namespace {
std::atomic<bool> g_disabled{false};
}

bool expansion_disabled_get() { return g_disabled.load(); }
void expansion_disabled_set(bool disabled) { g_disabled.store(disabled); }
bool expansion_disabled_toggle() {
  bool old = g_disabled.load();
  while (!g_disabled.compare_exchange_weak(old, !old)) {
  }
  return !old;
}

}  // namespace quillon::expansion
