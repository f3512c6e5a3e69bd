#include "platform/macos/tap/swallowable_keys.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/macos/tap/pipeline_parts.h"

namespace quillon::platform::macos {

namespace {

struct Told {
  std::mutex mu;
  std::optional<host::SwallowableKeys> keys;
};

Told& told() {
  static auto* t = new Told;
  return *t;
}

}  // namespace

void swallowable_keys_refresh() {
  const auto& part = pipeline_parts().swallowable_keys;
  if (!part) return;
  host::SwallowableKeys keys = part();
  std::sort(keys.keycodes.begin(), keys.keycodes.end());
  keys.keycodes.erase(std::unique(keys.keycodes.begin(), keys.keycodes.end()), keys.keycodes.end());
  Told& t = told();
  // Under the lock, so that two refreshes tell the desktop in the order they decided.
  std::lock_guard g(t.mu);
  if (t.keys && *t.keys == keys) return;
  host::event_taps_set_swallowable_keys(keys);
  t.keys = std::move(keys);
}

host::SwallowableKeys swallowable_keys_told() {
  std::lock_guard g(told().mu);
  return told().keys.value_or(host::SwallowableKeys{});
}

}  // namespace quillon::platform::macos
