// The current settings: one place to read them, one path to change them.
//
// Two process-wide copies always hold the same record:
//   settings_current()   a full private copy (for code that edits), read
//                        under the cache's read lock;
//   settings_snapshot()  a shared, read-only record (for hot paths): one
//                        reference count, no copy.
// Both are filled by ONE load of the data folder on the first use of either
// (so they hold the same migrated record and the same new ids). When
// settings.json cannot be read, the file is set aside and the copies hold
// the defaults (with this system's os_settings.json values laid over) until
// the user's next commit writes a new file; settings_from_failed_read() says
// so, and start-up migrations that would commit do not run then.
//
// Every change goes through settings_commit, which forces `rememberEnabled`,
// `wordsAloudEnabled` and `autoPrettifyEnabled` off, stamps
// `settingsUpdatedAt`, replaces both copies and saves, all under the cache's
// write lock, so commits are serialised together with their file writes.
// settings_reload replaces both after a user switch or a sync download;
// settings_update_statistics is the typing statistics' write path (no stamp).
//
// Lock order: the cache's write lock, then the snapshot's (released before
// the save), then the locks the save takes. Any thread.
#pragma once

#include <functional>
#include <memory>

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

using SettingsRef = std::shared_ptr<const Settings>;

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

core::Result<Settings> settings_current();
// Holds off every commit and statistics save while it lives: sync replaces
// settings.json and reloads it under it, so that no save lands between its
// look at the file, its write and the reload (which would leave memory and
// file apart, or write the older record over the download). A reload may be
// called under it; a commit on the holding thread would wait for itself.
std::shared_ptr<void> settings_commit_hold();
core::Result<SettingsRef> settings_snapshot();
SettingsRef settings_into_arc(const Settings& s);

// Whether a commit is announced to the windows (the settings reactions'
// `announce_change`). Silent only for a caller that announces the change
// itself.
enum class CommitNotice { Announce, Silent };

// Answers the committed record, or "Lock error: ..." (nothing changed) or
// "Save error: ..." (both copies hold the new record; the file does not).
// Once the copies hold the new record it is announced (see CommitNotice).
core::Result<Settings> settings_commit(Settings s, CommitNotice notice = CommitNotice::Announce);

// A commit of `change` applied to the record as it stands, with no other
// commit or statistics save between the read and the write: answers false
// (nothing written) when `change` answers false, else as settings_commit.
core::Result<bool> settings_commit_if(const std::function<bool(Settings&)>& change);

// "Failed to reload settings: " and the load error when settings.json cannot
// be loaded (nothing replaced), or "Lock error: ...". A reload that replaced
// the copies is announced.
core::Status settings_reload();

// Changes the cached record in place under the cache's write lock, publishes
// it to the snapshot and saves it, without stamping `settingsUpdatedAt`: the
// write path of the typing statistics, which must never save a stale copy.
core::Status settings_update_statistics(const std::function<void(Settings&)>& change);

// True while the copies hold stand-in defaults after a failed read of
// settings.json (until the next successful commit or reload).
bool settings_from_failed_read();

// Tests: forget both copies, the OS-specific store and the remembered
// file-side values, so the next use loads the data folder anew.
void settings_store_reset_for_testing();
// Tests: the snapshot's lock is poisoned (settings_snapshot fails) until the
// next reset.
void settings_snapshot_poison_for_testing();

}  // namespace quillon::settings
