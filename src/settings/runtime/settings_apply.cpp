#include "settings/runtime/settings_apply.h"

#include <mutex>

#include "app/logger.h"
#include "settings/runtime/settings_reactions.h"
#include "settings/store/settings_store.h"

namespace quillon::settings {

std::atomic<bool>& hotswap_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& near_screen_edges_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::pair<float, float> typing_notes_gains(uint32_t volume) {
  float v = static_cast<float>(volume) / 100.0f;
  return {v, 0.05f * static_cast<float>(volume) / 100.0f};
}

void settings_apply_runtime(const Settings& s) {
  auto reactions = settings_reactions();
  if (reactions.expansion_switch_follow) reactions.expansion_switch_follow(s.expansionDisabled);
  hotswap_flag().store(s.didivovuvEnabled);
  near_screen_edges_flag().store(s.disableNearScreenEdges);
  if (reactions.typing_notes_apply) reactions.typing_notes_apply(s.musicalNotesEnabled, s.musicalNotesVolume);
  if (reactions.keyboard_layout_enforcer_start) reactions.keyboard_layout_enforcer_start(s);
}

core::Status settings_apply_current() {
  static std::mutex apply_mu;
  std::lock_guard g(apply_mu);
  auto snap = settings_snapshot();
  if (!snap) return core::err(snap.error());
  settings_apply_runtime(**snap);
  return {};
}

void settings_apply_after_sync() {
  if (auto st = settings_apply_current(); !st)
    app::session_log_line(app::LogLevel::Error, "sync", "Failed to apply reloaded settings at runtime: " + st.error());
}

}  // namespace quillon::settings
