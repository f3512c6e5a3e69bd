// The start-up conversion of the legacy `ignoredWindows` list into window
// rules ("ignore-migrated-<n>", blocking all expansions), once per settings
// record (`windowRulesMigrated`). It does not run on the stand-in defaults
// of an unreadable settings.json: committing them would write defaults in
// place of the user's file. Reports on standard output and standard error.
#pragma once

namespace quillon::settings {

void window_rules_migrate_ignored();

}  // namespace quillon::settings
