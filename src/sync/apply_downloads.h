// Applying a downloaded copy of a kind: the bytes replace this device's file
// of the kind unchanged (written atomically, not parsed here), and the store
// that owns the kind loads it again, so the running features see it.
//
// What follows the write is connected per kind by the wiring, since the
// stores depend on sync and not the reverse: the locks held around the write
// (the vault's config and file locks), the reload steps in order, each with
// the text that starts its ERROR line when it fails (a failed reload is
// logged, target "sync", and the download still counts as applied), or a
// note logged instead of a reload (the vault needs a new unlock).
//
// Papers and reference folders live in the references database, not in a
// file: they are refused here until their import exists. Any thread; the
// caller applies one kind at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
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
  // Taken before the write and released after it; may be empty.
  std::function<std::shared_ptr<void>()> hold;
  std::vector<ReloadStep> reload;
  // Logged at INFO instead of "Reloading …" when set.
  std::string note;
};

// Connected once by the wiring; replaces any earlier set.
void sync_kind_appliers_connect(std::map<SyncFileType, KindApplier> appliers);
// The kinds with a store on this build (and the settings and vault files)
// whose applier is missing.
std::vector<std::string> sync_kind_appliers_missing();

// Errors: "Failed to create directory: …", "Failed to write file: …", or
// "no store for <kind> on this device" for the references kinds.
core::Status sync_apply_downloads(SyncFileType kind, std::string_view content);

}  // namespace quillon::sync
