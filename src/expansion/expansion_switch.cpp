#include "expansion/expansion_switch.h"

#include <atomic>
#include <mutex>
#include <string>

#include "app/logger.h"
#include "core/console.h"
#include "settings/store/settings_store.h"

namespace quillon::expansion {

namespace {

std::atomic<bool> g_disabled{false};

struct Followers {
  std::mutex mu;
  ExpansionSwitchFollowers f;
};
Followers& followers() {
  static auto* f = new Followers();  // never destroyed: any thread may flip at exit
  return *f;
}

ExpansionSwitchFollowers followers_copy() {
  std::lock_guard g(followers().mu);
  return followers().f;
}

// The flip is already made: show it, announce it, then save it.
core::Result<bool> after_flip(bool disabled, std::string_view source) {
  auto f = followers_copy();
  if (f.icons_set) f.icons_set(disabled);
  if (f.announce) f.announce(disabled);
  core::Status saved;
  if (auto current = settings::settings_current(); !current) {
    saved = core::err(current.error());
  } else {
    settings::Settings s = std::move(current).value();
    s.expansionDisabled = disabled;
    // Announced above, with the new value, as the switch's own event.
    if (auto committed = settings::settings_commit(std::move(s), settings::CommitNotice::Silent); !committed)
      saved = core::err(committed.error());
  }
  if (!saved) {
    app::session_log_line(app::LogLevel::Error, "settings",
                          "expansion switch (" + std::string(source) + ") not saved: " + saved.error());
    return core::err(saved.error());
  }
  return disabled;
}

}  // namespace

bool expansion_disabled_get() { return g_disabled.load(); }
void expansion_disabled_set(bool disabled) { g_disabled.store(disabled); }

void expansion_switch_connect(ExpansionSwitchFollowers f) {
  std::lock_guard g(followers().mu);
  followers().f = std::move(f);
}

core::Result<bool> expansion_switch_set(bool disabled, std::string_view source) {
  g_disabled.store(disabled);
  return after_flip(disabled, source);
}

core::Result<bool> expansion_switch_toggle(std::string_view source) {
  bool old = g_disabled.load();
  while (!g_disabled.compare_exchange_weak(old, !old)) {
  }
  return after_flip(!old, source);
}

void expansion_switch_follow_settings(bool disabled) {
  if (g_disabled.exchange(disabled) == disabled) return;
  if (auto f = followers_copy(); f.icons_set) f.icons_set(disabled);
}

bool expansion_toggle_from_hook() {
  // A failed save is logged by the switch; the shortcut has no one to answer.
  (void)expansion_switch_toggle("shortcut");
  bool disabled = g_disabled.load();
  core::print_out("[KeyboardHook] Expansion {} via shortcut", disabled ? "disabled" : "enabled");
  return disabled;
}

bool get_expansion_disabled() { return expansion_disabled_get(); }
core::Result<bool> set_expansion_disabled(bool disabled) { return expansion_switch_set(disabled, "command"); }
core::Result<bool> toggle_expansion_disabled() { return expansion_switch_toggle("command"); }

}  // namespace quillon::expansion
