#include "quicklaunch/quicklaunch_commands.h"

#include <algorithm>

#include "auth/device_fingerprint.h"
#include "core/console.h"
#include "core/input_text.h"
#include "crypto/uuid.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"
#include "settings/store/settings_store.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::quicklaunch {

namespace {

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// The texts that name the app or what it opens pass the one length check
// before anything changes (the path's own check is the argument's).
core::Status names_check(const std::optional<std::string>& name, const std::optional<std::string>& args,
                         const std::optional<std::string>& match_query) {
  for (auto [what, text] : {std::pair{"name", &name}, std::pair{"args", &args}, std::pair{"matchQuery", &match_query}})
    if (*text)
      if (auto st = core::check_name_length(what, **text); !st) return st;
  return {};
}

}  // namespace

core::ThreadGroup& quicklaunch_threads() {
  static auto* g = new core::ThreadGroup("quicklaunch");
  return *g;
}

core::Result<nlohmann::ordered_json> quicklaunch_get_all_apps() {
  auto out = nlohmann::ordered_json::array();
  for (const auto& a : quicklaunch_store_get_all()) {
    auto v = quicklaunch_app_value(a);
    if (!v) return core::err(v.error());
    out.push_back(std::move(*v));
  }
  return out;
}

core::Result<nlohmann::ordered_json> quicklaunch_create_app(std::string name, std::string exe_path,
                                                            std::optional<std::string> args,
                                                            std::optional<bool> autologin_enabled,
                                                            std::optional<std::vector<autologin::AutoLoginStep>> steps,
                                                            std::optional<std::string> match_query) {
  if (auto st = names_check(name, args, match_query); !st) return core::err(st.error());
  QuickLaunchApp a;
  a.id = crypto::new_uuid_v4();
  a.name = std::move(name);
  if (match_query && !trim(*match_query).empty()) {
    a.matchQuery = trim(*match_query);
  } else {
    a.deviceId = auth::device_fingerprint();
    a.exePath = std::move(exe_path);
  }
  a.args = args.value_or("");
  a.autologinEnabled = autologin_enabled.value_or(false);
  a.autologinSteps = steps.value_or(std::vector<autologin::AutoLoginStep>{});
  a.createdAt = a.updatedAt = sync::utc_stamp_now();
  auto saved = quicklaunch_store_change([&](std::vector<QuickLaunchApp>& mine) {
    mine.push_back(a);
    return true;
  });
  if (!saved) return core::err(saved.error());
  return quicklaunch_app_value(a);
}

core::Result<nlohmann::ordered_json> quicklaunch_update_app(std::string id, std::optional<std::string> name,
                                                            std::optional<std::string> exe_path,
                                                            std::optional<std::string> args,
                                                            std::optional<bool> autologin_enabled,
                                                            std::optional<std::vector<autologin::AutoLoginStep>> steps,
                                                            std::optional<bool> show_in_radial,
                                                            std::optional<std::string> match_query) {
  if (auto st = names_check(name, args, match_query); !st) return core::err(st.error());
  std::optional<QuickLaunchApp> updated;
  auto saved = quicklaunch_store_change([&](std::vector<QuickLaunchApp>& mine) {
    auto it = std::find_if(mine.begin(), mine.end(), [&](const QuickLaunchApp& a) { return a.id == id; });
    if (it == mine.end()) return false;
    if (name) it->name = *name;
    if (exe_path) it->exePath = *exe_path;
    if (match_query) {
      const std::string q = trim(*match_query);
      if (!q.empty()) {
        if (it->matchQuery != q) quicklaunch_pin_forget(id);
        it->matchQuery = q;
        it->deviceId.clear();
        it->exePath.clear();
      } else if (it->matchQuery) {
        it->matchQuery.reset();
        it->deviceId = auth::device_fingerprint();
        quicklaunch_pin_forget(id);
      }
    }
    if (args) it->args = *args;
    if (autologin_enabled) it->autologinEnabled = *autologin_enabled;
    if (steps) it->autologinSteps = *steps;
    if (show_in_radial) it->showInRadial = *show_in_radial;
    it->updatedAt = sync::utc_stamp_now();
    updated = *it;
    return true;
  });
  if (!updated) return core::err("App not found: " + id);
  if (!saved) return core::err(saved.error());
  return quicklaunch_app_value(*updated);
}

core::Status quicklaunch_delete_app(std::string id) {
  bool removed = false;
  auto saved = quicklaunch_store_change([&](std::vector<QuickLaunchApp>& mine) {
    removed = std::erase_if(mine, [&](const QuickLaunchApp& a) { return a.id == id; }) > 0;
    return removed;
  });
  if (!removed) return core::err("App not found: " + id);
  if (!saved) return saved;
  (void)sync::tombstone_record(id, "QuickLaunchApps");
  quicklaunch_pin_forget(id);
  return {};
}

core::Status quicklaunch_launch_app(std::string id) {
  auto app = quicklaunch_store_find(id);
  if (!app) return core::err("App not found: " + id);
  auto started = quicklaunch_threads().spawn([a = *app] {
    if (auto e = quicklaunch_launch(a)) core::print_err("[QuickLaunch] Launch failed: {}", *e);
  });
  if (!started) return core::err(started.error());
  return {};
}

nlohmann::ordered_json quicklaunch_resolve_preview(std::string query) {
  const auto index = quicklaunch_find_installed();
  size_t registry = 0;
  for (const auto& c : index) registry += c.source == "app_paths";
  auto matches = quicklaunch_match_installed(index, query);
  nlohmann::ordered_json out;
  out["candidates"] = nlohmann::ordered_json::array();
  for (size_t i = 0; i < matches.size() && i < 6; ++i)
    out["candidates"].push_back(
        {{"displayName", matches[i].displayName}, {"exePath", matches[i].exePath}, {"source", matches[i].source}});
  out["indexedShortcuts"] = index.size() - registry;
  out["indexedRegistry"] = registry;
  return out;
}

core::Status quick_launch_app() {
  auto s = settings::settings_current();
  if (!s) return core::err("Failed to get settings: " + s.error());
  if (!s->quickLaunchAppPath) return core::err("No quick launch app configured. Go to Settings to configure it.");
  if (s->quickLaunchAppPath->empty()) return core::err("Quick launch app path is empty. Go to Settings to configure it.");
  return core::err("Quick launch is only supported on Windows");
}

}  // namespace quillon::quicklaunch
