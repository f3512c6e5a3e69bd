// Applying a downloaded (or merged) copy of a kind: the bytes replace this
// device's file of the kind (written atomically) and the store that owns the
// kind loads it again, so the running features see it.
//
// Nothing unreadable replaces a file: the content is first read with the
// kind's own reader (the kind's codec, or the applier's check for the files
// that are not lists), and content that does not read fails the kind with
// "Failed to read downloaded <file name>: <reader's message>" before anything
// is written. When the store's own reload (the first reload step) then
// fails, the previous file is put back and loaded again, and the kind fails
// with that step's text; later steps (applying the settings to the running
// features) are only logged. Either way the local file stays as it was.
//
// The store's writers are held from the look at the file through the
// store's reload, so a save on this device lands either before (the file
// then no longer hashes as the caller expected, and nothing is replaced) or
// after (on top of the new file): the kind's applier's own lock, else the
// lock of the store that keeps the file (app::json_store_hold).
//
// What follows the write is connected per kind by the wiring, since the
// stores depend on sync and not the reverse: the locks held around the write
// where they are not the store's (settings, the vault's config and file locks), the reader of a file that is no list,
// the reload steps in order, each with the text that starts its ERROR line,
// or a note logged after the reloading line instead of a reload (the vault
// needs a new unlock).
//
// Papers and reference folders live in the references database, not in a
// file: their applier carries the library's export (the kind's local copy)
// and import. The import is handed the local copy the caller merged from, so
// that it deletes only what that copy held (a paper added during the pass
// stays). Any thread; the caller applies one kind at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

struct ReloadStep {
  std::string failure_prefix;  // e.g. "Failed to reload snippets: "
  std::function<core::Status()> run;
};

struct KindApplier {
  // Taken before the look at the file and released after the first reload
  // step (which must not take it again); may be empty.
  std::function<std::shared_ptr<void>()> hold;
  std::vector<ReloadStep> reload;
  // Logged at INFO instead of "Reloading …" when set.
  std::string note;
  // The reader of a kind that has no list codec (settings, vault files).
  std::function<core::Status(std::string_view)> check;
  // A kind kept in a database: its document built from the database, and
  // the import of a document (`base`: the local copy it was merged from).
  std::function<core::Result<std::string>()> snapshot;
  std::function<core::Status(std::string_view content, std::optional<std::string_view> base)> import;
};

// Connected once by the wiring; replaces any earlier set.
void sync_kind_appliers_connect(std::map<SyncFileType, KindApplier> appliers);
// The kinds with a store on this build (and the settings and vault files)
// whose applier is missing.
std::vector<std::string> sync_kind_appliers_missing();

// The document of a database kind (the references kinds); "no store for
// <kind> on this device" when no export is connected.
core::Result<std::string> sync_kind_snapshot(SyncFileType kind);

// Errors: "Failed to read downloaded <file>: …", "Failed to create
// directory: …", "Failed to write file: …", the first reload step's text, the
// import's error, or "no store for <kind> on this device" for a references
// kind without an import.
core::Status sync_apply_downloads(SyncFileType kind, std::string_view content);

// Whether the kind's file no longer hashes as `expected` did (none: it had
// no file); a file that cannot be read counts as moved.
bool sync_local_moved(SyncFileType kind, const std::optional<std::string>& expected);

enum class ApplyResult { Applied, LocalMoved };
// The same, when the local file still hashes as `expected` did (none: the
// kind had no file) just before it is replaced; otherwise nothing is written
// and the answer is LocalMoved (a save on this device came in between).
core::Result<ApplyResult> sync_apply_downloads_if_unchanged(SyncFileType kind, std::string_view content,
                                                            const std::optional<std::string>& expected);

}  // namespace quillon::sync
