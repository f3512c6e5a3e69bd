#include "zcrypt/notes_key.h"
#include "accountability/accountability_timer.h"
#include "app/current_user.h"
#include "app/logger.h"
#include "lib/user_stores_wiring.h"
#include "lib/wiring.h"
#include "auth/account_reactions.h"
#include "expansion/expansion_sources.h"
#include "chains/chain_runner.h"
#include "autorun/autorun_runner.h"
#include "focus/focus_parts.h"
#include "quicklaunch/quicklaunch_open.h"
#include "chords/chords_parts.h"
#include "keyboard/input_reactions.h"
#include "halfqwerty/inverter_parts.h"
#include "modifier_overlay/modifier_overlay.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/typing_parts.h"
#include "keyboard/route_chains.h"
#include "madness/madness_parts.h"
#include "monitor/monitor_parts.h"
#include "platform/macos/tap/pipeline_parts.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "power_user/power_user_parts.h"
#include "prettify/prettify_state.h"
#include "settings/runtime/settings_reactions.h"
#include "snippets/snippet_tombstones.h"
#include "sync/apply_downloads.h"
#include "sync/kind_merge.h"
#include "sync/sync_services.h"
#include "tether/tether_parts.h"
#include "vault/vault_parts.h"
#include "vault/notes_walks.h"
#include "windows/windows_parts.h"
#include "zcrypt/notes_key.h"

namespace quillon::lib {

std::vector<std::string> wiring_missing() {
  std::vector<std::string> out;
  auto add = [&out](const char* registry, const std::vector<std::string>& members) {
    for (const auto& m : members) out.push_back(std::string(registry) + ": " + m);
  };
  add("settings reactions", settings::settings_reactions_missing());
  add("account reactions", auth::account_reactions_missing());
  add("account services", account_services_missing());
  add("expansion", expansion::expansion_parts_missing());
  add("keyboard", keyboard::keyboard_parts_missing());
  add("chords", chords::chords_parts_missing());
  add("typing", keyboard::typing_parts_missing());
  add("input reactions", keyboard::input_reactions_missing());
  add("inverter", halfqwerty::inverter_parts_missing());
  add("modifier overlay", modifier_overlay::modifier_overlay_parts_missing());
  add("route chains", keyboard::route_chains_missing());
  add("modal modes", modal_modes_missing());
  add("power user", power_user::power_user_parts_missing());
  add("madness", madness::madness_parts_missing());
  add("radial menu", radial_menu_missing());
  add("pipeline", platform::macos::pipeline_parts_missing());
  add("desktop", platform::macos::desktop_parts_missing());
  add("windows", windows::windows_parts_missing());
  add("snippet tombstones", snippets::snippets_tombstones_missing());
  add("sync kinds", sync::sync_kind_codecs_missing());
  add("sync appliers", sync::sync_kind_appliers_missing());
  add("sync services", sync::sync_services_missing());
  add("focus", focus::focus_parts_missing());
  add("chains", chains::chain_parts_missing());
  add("quick launch", quicklaunch::quicklaunch_parts_missing());
  add("autorun", autorun::autorun_parts_missing());
  add("accountability", accountability::accountability_parts_missing());
  add("monitor", monitor::monitor_parts_missing());
  add("zcrypt key tasks", zcrypt::key_task_services_missing());
  add("tether", tether::tether_parts_missing());
  add("vault", vault::vault_parts_missing());
  add("prettify", prettify::prettify_wiring_missing());
  if (!app::current_user_provider_connected()) out.emplace_back("current user: provider");
  if (auto walks = vault::notes_walks(); !walks.rekey_all || !walks.fold_locked_extras || !walks.locked_health)
    out.emplace_back("vault: notes walks");
  return out;
}

size_t wiring_check_at_start() {
  auto missing = wiring_missing();
  for (const auto& m : missing)
    app::session_log_line(app::LogLevel::Error, "wiring", "required member not wired: " + m);
  return missing.size();
}

}  // namespace quillon::lib
