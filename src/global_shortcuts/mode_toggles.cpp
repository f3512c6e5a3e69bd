#include "global_shortcuts/mode_toggles.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/shortcut.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"

namespace quillon::global_shortcuts {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

void didivovuv_mode_toggle() {
  auto& flag = settings::hotswap_flag();
  bool was = flag.load();
  while (!flag.compare_exchange_weak(was, !was)) {
  }
  const bool enabled = !was;
  core::print_out("[KeyboardHook] Didivovuv mode {} via shortcut", enabled ? "enabled" : "disabled");
  if (auto current = settings::settings_current(); current.ok()) {
    auto s = std::move(current).value();
    s.didivovuvEnabled = enabled;
    (void)settings::settings_commit(std::move(s));
  }
  shell::emit("didivovuv-mode-changed", enabled);
}

core::Status selfish_mode_platform_toggle(const std::string&) { return core::err(kSelfishModeUnavailable); }

void selfish_mode_toggle_job(const std::string& injection_method) {
  if (auto s = selfish_mode_platform_toggle(injection_method); !s)
    core::print_err("[SelfishMode] Toggle error: {}", s.error());
}

Verdict selfish_mode_shortcut(KeyCtx& c) {
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !snap.value()->selfishModeEnabled) return Verdict::Continue;
  const settings::Settings& s = *snap.value();
  KeyChord press{c.key, c.st.ctrl_held, c.st.alt_held, c.st.shift_held, c.st.cmd_held};
  if (!shortcut_setting_matches(press, s.selfishModeShortcut)) return Verdict::Continue;
  hook_worker_post([method = s.selfishModeInjectionMethod] { selfish_mode_toggle_job(method); });
  return Verdict::Swallow;
}

core::Status selfish_mode_toggle_command() {
  auto s = settings::settings_current();
  if (!s) return core::err(s.error());
  return selfish_mode_platform_toggle(s.value().selfishModeInjectionMethod);
}

bool selfish_mode_status() { return false; }



}  // namespace quillon::global_shortcuts
