#include "platform/macos/tap/pipeline_parts.h"

#include <atomic>

namespace quillon::platform::macos {

namespace {
// Replaced parts are kept: the dispatch worker may still hold the old ones.
// They are replaced only at start-up (and per test).
std::atomic<const PipelineParts*> g_parts{new PipelineParts()};
}  // namespace

void pipeline_connect(PipelineParts parts) {
  g_parts.store(new PipelineParts(std::move(parts)), std::memory_order_release);
}

const PipelineParts& pipeline_parts() { return *g_parts.load(std::memory_order_acquire); }

std::vector<std::string> pipeline_parts_missing() {
  const auto& p = pipeline_parts();
  std::vector<std::string> out;
  if (!p.popup_ignore_mouse_set) out.emplace_back("popup_ignore_mouse_set");
  if (!p.key_buffer_read) out.emplace_back("key_buffer_read");
  if (!p.capslock_indicator_show) out.emplace_back("capslock_indicator_show");
  if (!p.char_key_cache_clear) out.emplace_back("char_key_cache_clear");
  if (!p.emit_to_window) out.emplace_back("emit_to_window");
  if (!p.mouse_throttle_force_restore) out.emplace_back("mouse_throttle_force_restore");
  if (!p.swallowable_keys) out.emplace_back("swallowable_keys");
  return out;
}

}  // namespace quillon::platform::macos
