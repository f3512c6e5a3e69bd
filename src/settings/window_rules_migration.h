// The start-up conversion of the legacy `ignoredWindows` list into window
// rules ("ignore-migrated-<n>", blocking all expansions), once per settings
// record (`windowRulesMigrated`). It does not run on the stand-in defaults
// of an unreadable settings.json: committing them would write defaults in
// place of the user's file. The record is read and committed with no other
// commit between. Reports on standard output and standard error.
#pragma once

namespace quillon::settings {

void window_rules_migrate_ignored();

// Whether the migration would change the rules in force (legacy ignored
// windows to convert). When it would not, all it does is mark the record,
// which can wait until start-up is over.
bool window_rules_migration_changes_rules();

}  // namespace quillon::settings
