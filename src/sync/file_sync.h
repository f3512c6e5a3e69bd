// Per-file sync: bringing one kind of this device into agreement with the
// account's cloud copy. From the sync cache, the kind's time in the pass's
// metadata and the local content it decides whether either side changed,
// then skips, downloads, uploads or merges, and records what both sides now
// agree on (the cache entry, the metadata time, the tombstones).
//
// Routes: "Settings" takes the three-way merge (settings_sync.h); the list
// kinds with a codec take the list route, where notes and unprotected
// passwords may travel as sealed containers once latched. The vault kinds
// take the routes their module connects (SyncServices); the references
// kinds take the list route over the library's export and import.
//
// A replacement of the local file reads the kind's file again first: when a
// save on this device moved it since the pass read it, the kind is left to
// the next pass (`deferred`, an INFO line) and nothing is replaced.
//
// Runs inside a pass, which holds the manager for writing; one request at a
// time, blocking the pass's thread.
#pragma once

#include <optional>
#include <vector>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_manager.h"

namespace quillon::sync {

bool sync_file_route_available(SyncFileType kind);

core::Result<SyncFileOutcome> sync_file(SyncManager& m, SyncFileType kind, CloudSyncMetadata& metadata);

// The cloud's tombstones for this pass: downloaded once per pass (a missing
// or unreadable copy is an empty list; another failure is logged WARN once,
// sets tombstones_download_failed and gives an empty list).
std::vector<Tombstone> cloud_tombstones_download(SyncManager& m);
// The same list read again when the pass read it before (a kind about to
// take the cloud's copy in needs a list at least as new as that copy); a
// read that fails or does not parse keeps the list read before.
std::vector<Tombstone> cloud_tombstones_refresh(SyncManager& m);

// Whether the canonical forms of two documents are equal; false when either
// does not parse.
bool canonical_equal(std::string_view a, std::string_view b, bool strip_use_count);
// Snippets, genius snippets, unprotected passwords and templates compare
// without their usage counters.
bool kind_strips_use_count(SyncFileType kind);

}  // namespace quillon::sync
