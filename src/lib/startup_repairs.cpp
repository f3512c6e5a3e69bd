#include "lib/startup_repairs.h"

#include <charconv>
#include <sstream>
#include <string>

#include "app/unreadable_file.h"
#include "core/console.h"
#include "core/env.h"
#include "lib/legacy_migration.h"
#include "mouse_throttle/mouse_throttle_state.h"

namespace quillon::lib {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<int32_t> mouse_speed_baseline_parse(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // from_chars takes a minus sign but not a plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void mouse_speed_baseline_restore() {
  const auto path = mouse_speed_baseline_path();
  std::optional<int32_t> baseline;
  if (core::env().exists(path)) {
    auto text = core::env().read_file(path);
    if (text) baseline = mouse_speed_baseline_parse(*text);
    // A file that holds no speed is kept aside, not silently ignored.
    if (!baseline)
      (void)app::set_aside_unreadable_file(path, "mouse_throttle", text ? "not a whole number" : text.error());
  }
  if (baseline) {
    core::print_out("[MouseThrottle] Loaded baseline speed from disk: {}", *baseline);
    auto& state = mouse_throttle::mouse_throttle_state();
    std::lock_guard g(state.lock);
    state.baseline = *baseline;
    return;
  }
  // No stored baseline: the throttle is asked for the current speed. This
  // platform cannot read it; the error is dropped and nothing is stored or
  // written.
  (void)mouse_throttle::mouse_throttle_current_speed();
}

}  // namespace quillon::lib
