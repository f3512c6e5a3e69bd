#include "focus/focus_commands.h"

#include <utility>

#include "core/input_text.h"
#include "crypto/uuid.h"
#include "focus/focus_enforcement.h"
#include "focus/focus_parts.h"
#include "focus/focus_store.h"
#include "auth/device_fingerprint.h"
#include "settings/store/settings_store.h"
#include "sync/utc_stamp.h"

namespace quillon::focus {

namespace {

// Runs `edit` on the first profile with the id and saves; the updated copy,
// "Profile not found: <id>" or the save's error.
core::Result<nlohmann::ordered_json> edit_profile(const std::string& id, const std::function<void(FocusProfile&)>& edit) {
  std::optional<FocusProfile> updated;
  auto saved = focus_store_change([&](std::vector<FocusProfile>& mine) {
    for (auto& p : mine) {
      if (p.id != id) continue;
      edit(p);
      p.updatedAt = sync::utc_stamp_now();
      updated = p;
      return true;
    }
    return false;
  });
  if (!updated) return core::err("Profile not found: " + id);
  if (!saved) return core::err(saved.error());
  return focus_profile_value(*updated);
}

core::Status set_active_setting(const std::optional<std::string>& id) {
  auto s = settings::settings_current();
  if (!s) return core::err(s.error());
  s->activeFocusProfileId = id;
  if (auto c = settings::settings_commit(std::move(*s)); !c) return core::err(c.error());
  return {};
}

// A profile's name and each blocked app and site pass the one length check
// before the profiles change.
core::Status names_check(const std::string* name, const std::vector<std::string>* apps,
                         const std::vector<std::string>* sites) {
  if (name)
    if (auto st = core::check_name_length("name", *name); !st) return st;
  for (auto [what, list] : {std::pair{"blockedApps", apps}, std::pair{"blockedWebsites", sites}})
    if (list)
      for (const auto& t : *list)
        if (auto st = core::check_name_length(what, t); !st) return st;
  return {};
}

}  // namespace

nlohmann::ordered_json focus_get_all_profiles() { return focus_profiles_value(focus_profiles_get_all()); }

core::Result<nlohmann::ordered_json> focus_create_profile(std::string name, std::vector<std::string> blocked_apps,
                                                          std::vector<std::string> blocked_websites) {
  if (auto st = names_check(&name, &blocked_apps, &blocked_websites); !st) return core::err(st.error());
  FocusProfile p;
  p.id = crypto::new_uuid_v4();
  p.name = std::move(name);
  p.deviceId = auth::device_fingerprint();
  p.blockedApps = lower_each(blocked_apps);
  p.blockedWebsites = lower_each(blocked_websites);
  p.createdAt = p.updatedAt = sync::utc_stamp_now();
  auto saved = focus_store_change([&](std::vector<FocusProfile>& mine) {
    mine.push_back(p);
    return true;
  });
  if (!saved) return core::err(saved.error());
  return focus_profile_value(p);
}

core::Result<nlohmann::ordered_json> focus_update_profile(std::string id, std::optional<std::string> name,
                                                          std::optional<std::vector<std::string>> blocked_apps,
                                                          std::optional<std::vector<std::string>> blocked_websites) {
  if (auto st = names_check(name ? &*name : nullptr, blocked_apps ? &*blocked_apps : nullptr,
                            blocked_websites ? &*blocked_websites : nullptr);
      !st)
    return core::err(st.error());
  return edit_profile(id, [&](FocusProfile& p) {
    if (name) p.name = *name;
    if (blocked_apps) p.blockedApps = lower_each(*blocked_apps);
    if (blocked_websites) p.blockedWebsites = lower_each(*blocked_websites);
  });
}

core::Result<nlohmann::ordered_json> focus_set_block_screen(std::string id, bool block_screen, std::string message) {
  return edit_profile(id, [&](FocusProfile& p) {
    p.blockScreen = block_screen;
    p.blockScreenMessage = message;
  });
}

core::Status focus_delete_profile(std::string id) {
  if (focus_active_profile_id() == id) focus_stop_enforcement();
  bool removed = false;
  auto saved = focus_store_change([&](std::vector<FocusProfile>& mine) {
    removed = std::erase_if(mine, [&](const FocusProfile& p) { return p.id == id; }) > 0;
    return removed;
  });
  if (!removed) return core::err("Profile not found: " + id);
  if (!saved) return saved;
  if (auto tomb = focus_parts().tombstone_record) tomb(id);
  return {};
}

core::Status focus_activate_profile(shell::App* app, std::string id) {
  focus_stop_enforcement();
  focus_server_handle_set(app);
  if (auto s = set_active_setting(id); !s) return s;
  return focus_start_enforcement(app, id, std::nullopt);
}

core::Status focus_deactivate() {
  focus_stop_enforcement();
  if (auto s = set_active_setting(std::nullopt); !s) return s;
  if (auto emit = focus_parts().emit_to_all) emit("focus-status-changed", false);
  return {};
}

nlohmann::json focus_get_status() {
  auto id = focus_active_profile_id();
  return nlohmann::json::array({focus_enforcing(), id ? nlohmann::json(*id) : nlohmann::json(nullptr)});
}

// Enforcement on this platform blocks no launch, so the list stays empty.
nlohmann::json focus_get_blocked_log() { return nlohmann::json::array(); }

core::Status focus_enable_hardcore(std::string) { return core::err(kNotInThisBuild); }
core::Status focus_disable_hardcore(std::string) { return core::err(kNotInThisBuild); }

}  // namespace quillon::focus
