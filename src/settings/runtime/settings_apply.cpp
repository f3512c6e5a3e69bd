#include "settings/runtime/settings_apply.h"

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

void settings_apply_after_sync() {
  auto snap = settings_snapshot();
  if (!snap) {
    app::session_log_line(app::LogLevel::Error, "sync", "Failed to apply reloaded settings at runtime: " + snap.error());
    return;
  }
  settings_apply_runtime(**snap);
}

}  // namespace quillon::settings
