#include "settings/commands/settings_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/logger.h"
#include "core/console.h"
#include "core/env.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/store/settings_store.h"
#include "settings/system_chords.h"
#include "settings/window_matching.h"
#include "sync/utc_stamp.h"

namespace quillon::settings {

namespace {

// Copies a list still held by the settings into its own store, once: only
// while the store's file does not exist yet.
template <class T, class Stamp>
void migrate_list(const std::vector<T>& list, ListStore<T>& store, std::string_view tag, std::string_view noun,
                  std::string_view file, Stamp stamp) {
  if (list.empty() || core::env().exists(store.path())) return;
  const std::string now = sync::utc_stamp_now();
  std::vector<T> items = list;
  for (auto& r : items) stamp(r, now);
  auto guard = store.lock();
  const size_t count = items.size();
  guard->items = std::move(items);
  if (auto s = store.save(std::move(guard)); !s) {
    core::print_err("[{}] Migration save failed: {}", tag, s.error());
    return;
  }
  core::print_err("[{}] Migrated {} {}(s) from Settings → {}", tag, count, noun, file);
}

ExeNameProvider exe_of(std::string_view exe) {
  std::string copy(exe);
  return [copy] { return copy; };
}

}  // namespace

core::Result<Settings> get_settings() {
  auto current = settings_current();
  if (!current) return current;
  Settings s = std::move(current).value();
  migrate_list(s.empoweredAltProfiles, ListStore<EmpoweredAltProfile>::instance(), "EmpoweredAlt", "profile",
               "empowered_alt_profiles.json", [](EmpoweredAltProfile& p, const std::string& now) {
                 if (p.updatedAt.empty()) p.updatedAt = now;
               });
  migrate_list(s.keyboardLayers, ListStore<KeyboardLayer>::instance(), "KeyboardLayers", "layer",
               "keyboard_layers.json", [](KeyboardLayer& l, const std::string& now) {
                 if (l.updatedAt.empty()) l.updatedAt = now;
               });
  migrate_list(s.chords, ListStore<Chord>::instance(), "Chords", "chord", "chords.json",
               [](Chord& c, const std::string& now) {
                 if (c.createdAt.empty()) c.createdAt = now;
                 if (c.updatedAt.empty()) c.updatedAt = now;
               });
  system_chords_sync(s);
  s.empoweredAltProfiles = empowered_alt_profiles_snapshot();
  s.keyboardLayers = keyboard_layers_snapshot();
  s.chords = chords_snapshot();
  return s;
}

core::Result<std::string> get_resolved_ui_language(
    const std::function<std::optional<std::string>()>& system_locale) {
  auto current = settings_current();
  if (!current) return core::err(current.error());
  const std::string& lang = current->uiLanguage;
  if (lang != "auto") return std::string(lang == "es-CL" ? "es-CL" : "en");
  auto locale = system_locale ? system_locale() : std::nullopt;
  if (!locale) return std::string("en");
  std::string lower = *locale;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::string(lower.starts_with("es") ? "es-CL" : "en");
}

core::Result<Settings> add_ignored_window(std::string_view title, std::string_view class_name,
                                          const std::optional<std::string>& exe_name) {
  auto current = settings_current();
  if (!current) return current;
  Settings s = std::move(current).value();
  std::string exe = exe_name.value_or("");
  auto it = std::find_if(s.windowRules.begin(), s.windowRules.end(), [&](const WindowRule& r) {
    return window_matcher_matches(r.matcher, title, class_name, exe_of(exe));
  });
  if (it != s.windowRules.end()) {
    if (it->policy.mode == "block_all") return s;
    it->policy.mode = "block_all";
    it->policy.selection = {};
  } else {
    auto rule = window_rule_new(title, class_name, exe);
    rule.policy.mode = "block_all";
    s.windowRules.push_back(std::move(rule));
  }
  s.windowRulesEnabled = true;
  return settings_commit(std::move(s));
}

core::Result<Settings> remove_ignored_window(std::string_view title, std::string_view class_name,
                                             const std::optional<std::string>& exe_name) {
  auto current = settings_current();
  if (!current) return current;
  Settings s = std::move(current).value();
  std::string exe = exe_name.value_or("");
  std::erase_if(s.windowRules, [&](const WindowRule& r) {
    return r.policy.mode == "block_all" &&
           window_matcher_matches(r.matcher, title, class_name, exe_of(exe));
  });
  return settings_commit(std::move(s));
}

core::Result<FlagUpdate> window_rule_flag_update(std::string_view title, std::string_view class_name,
                                                 std::string_view exe_name, bool enabled, WindowRuleFlag flag) {
  auto current = settings_current();
  if (!current) return core::err(current.error());
  FlagUpdate out{std::move(current).value(), false};
  Settings& s = out.record;
  auto field = [flag](WindowRule& r) -> bool& {
    return flag == WindowRuleFlag::Chords ? r.chordsEnabled : r.empoweredMouseEnabled;
  };
  auto it = std::find_if(s.windowRules.begin(), s.windowRules.end(), [&](const WindowRule& r) {
    return window_matcher_matches(r.matcher, title, class_name, exe_of(exe_name));
  });
  if (it != s.windowRules.end()) {
    if (field(*it) != enabled) {
      field(*it) = enabled;
      out.changed = true;
    }
    if (!enabled && !s.windowRulesEnabled) {
      s.windowRulesEnabled = true;
      out.changed = true;
    }
  } else if (!enabled) {
    auto rule = window_rule_new_for_window(title, class_name, exe_name);
    field(rule) = false;
    s.windowRules.push_back(std::move(rule));
    s.windowRulesEnabled = true;
    out.changed = true;
  }
  if (!out.changed) return out;
  auto committed = settings_commit(std::move(s));
  if (!committed) return core::err(committed.error());
  out.record = std::move(committed).value();
  return out;
}

namespace {

core::Result<Settings> flag_command(std::string_view title, std::string_view class_name,
                                    const std::optional<std::string>& exe_name, bool enabled, WindowRuleFlag flag) {
  std::string exe = exe_name.value_or("");
  auto r = window_rule_flag_update(title, class_name, exe, enabled, flag);
  if (!r) return core::err(r.error());
  if (r->changed) {
    bool chords = flag == WindowRuleFlag::Chords;
    app::session_log_line(app::LogLevel::Info, chords ? "chords" : "empowered-mouse",
                          std::string(chords ? "window rule chords=" : "window rule empowered_mouse=") +
                              (enabled ? "true" : "false") + " via context menu (exe=" + exe + ")");
  }
  return std::move(r->record);
}

}  // namespace

core::Result<Settings> set_window_chords(std::string_view title, std::string_view class_name,
                                         const std::optional<std::string>& exe_name, bool enabled) {
  return flag_command(title, class_name, exe_name, enabled, WindowRuleFlag::Chords);
}

core::Result<Settings> set_window_empowered_mouse(std::string_view title, std::string_view class_name,
                                                  const std::optional<std::string>& exe_name, bool enabled) {
  return flag_command(title, class_name, exe_name, enabled, WindowRuleFlag::EmpoweredMouse);
}

std::vector<std::string> window_rule_title_words(std::string_view title) {
  return window_title_words(title);
}

}  // namespace quillon::settings
