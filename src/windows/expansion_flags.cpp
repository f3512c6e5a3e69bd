#include "windows/expansion_flags.h"

#include <mutex>

#include "expansion/expansion_switch.h"

namespace quillon::windows {

namespace {
struct Slots {
  std::mutex mu;
  std::function<void()> sync;
  std::function<void(bool)> icons;
};
Slots& slots() {
  static Slots* s = new Slots();
  return *s;
}
}  // namespace

bool expansion_disabled_toggle() {
  bool now = expansion::expansion_disabled_toggle();
  expansion_indicator_state_sync();
  return now;
}

void expansion_indicator_state_sync() {
  std::function<void()> fn;
  {
    std::lock_guard g(slots().mu);
    fn = slots().sync;
  }
  if (fn) fn();
}

void expansion_indicator_sync_install(std::function<void()> fn) {
  std::lock_guard g(slots().mu);
  slots().sync = std::move(fn);
}

void expansion_indicator_icons_set(bool disabled) {
  std::function<void(bool)> fn;
  {
    std::lock_guard g(slots().mu);
    fn = slots().icons;
  }
  if (fn) fn(disabled);
}

void expansion_indicator_icons_install(std::function<void(bool disabled)> fn) {
  std::lock_guard g(slots().mu);
  slots().icons = std::move(fn);
}

}  // namespace quillon::windows
