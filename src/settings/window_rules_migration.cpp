#include "settings/window_rules_migration.h"

#include "core/console.h"
#include "settings/store/settings_store.h"

namespace quillon::settings {

namespace {

bool converts_ignored_windows(const Settings& s) {
  return !s.windowRulesMigrated && !s.ignoredWindows.empty() && s.windowRules.empty();
}

}  // namespace

bool window_rules_migration_changes_rules() {
  if (settings_from_failed_read()) return false;
  auto current = settings_snapshot();
  return current && converts_ignored_windows(**current);
}

void window_rules_migrate_ignored() {
  if (settings_from_failed_read()) return;
  auto r = settings_commit_if([](Settings& s) {
    if (s.windowRulesMigrated) return false;
    if (converts_ignored_windows(s)) {
      for (size_t i = 0; i < s.ignoredWindows.size(); ++i) {
        const auto& w = s.ignoredWindows[i];
        WindowRule r;
        r.id = "ignore-migrated-" + std::to_string(i);
        r.matcher = WindowMatcher{w.title, w.className, w.exeName, w.matchType};
        r.policy.mode = "block_all";
        s.windowRules.push_back(std::move(r));
      }
      s.windowRulesGeneral = settings_default_window_policy();
      s.windowRulesEnabled = true;
      core::print_out("[Startup] Migrated {} ignored windows into Window Rules", s.windowRules.size());
    }
    s.windowRulesMigrated = true;
    return true;
  });
  if (!r) core::print_err("[Startup] failed to persist window_rules migration: {}", r.error());
}

}  // namespace quillon::settings
