// Restoring chosen files of a server-side snapshot into this device's data.
//
// backup_restore(folder, files, mode) checks, in this order, before anything
// changes: the sign-in gate ("Not authenticated"), the folder's shape
// ("Invalid snapshot folder": a date "NNNN-NN-NN", or "pre-restore-" plus
// letters, digits and '-' up to 64 characters), the mode ("Invalid restore
// mode": "merge" or "replace"), the file list ("No files selected"), the pass
// guard ("A sync is in progress — try again in a moment") and the manager
// ("Sync not initialized").
//
// Then each file is downloaded from backups/<folder>/<file> (a ZCRY
// container is opened first) and prepared in memory by its kind:
//   item lists   merge: the device's document plus every snapshot item whose
//                id it lacks; replace: every snapshot item, then the local
//                items the snapshot lacks. A restored item whose id is
//                tombstoned (here or in the cloud) gets a new id, shared by
//                every file of the restore, and every restored item carries
//                the restore time as "updatedAt";
//   settings     replace only: written here, uploaded and kept as the
//                three-way merge's base;
//   vault.json   replace only, and only while the vault is locked; when the
//                cloud holds a blob of a newer key epoch (which the server
//                keeps over an older one), that blob is deleted once the
//                restored one is in place, so the pass uploads the restored
//                one, and a warning says so;
//   vault_config replace only: merged with the local configuration;
//   autorun      not restorable.
// Ids reassigned in any file reach the restored items of every file, and
// the device's own items that referred to the old ids. Only when putting the
// prepared files in place changes something does the backend take a safety
// snapshot ("pre_restore") first; in replace mode its failure aborts
// everything, in merge mode it is a warning. A failure of one file is a
// warning and the others go on. Before a file is
// put in place the current one is copied into sync_backups (the safety
// snapshot holds only what reached the cloud), and a file saved on this
// device while the restore ran is not overwritten (a warning; try again).
// The restored kinds are marked changed and one sync pass follows.
//
// Runs on the calling thread (an asynchronous command's task); holds the
// pass guard until the post-restore pass, and the manager for reading until
// the files are in place. Log target "sync/restore".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/result.h"
#include "sync/list_merge.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

struct RestoredFileReport {
  std::string file;
  uint64_t addedItems = 0;
  uint64_t reassignedIds = 0;
  uint64_t keptLocalItems = 0;
};

struct RestoreReport {
  std::string mode;
  std::string snapshot;
  std::optional<std::string> preRestoreFolder;
  std::vector<RestoredFileReport> files;
  std::vector<std::string> warnings;
  bool syncTriggered = false;
};
nlohmann::ordered_json restore_report_json(const RestoreReport& r);

// The kind a snapshot file restores into: the kind of that file name, and
// notes.zc / unprotected_passwords.zc for their kinds; none otherwise.
std::optional<SyncFileType> restore_file_kind(std::string_view file_name);
bool restore_folder_valid(std::string_view folder);
// The keys of the item lists of a kind's document; empty for the kinds that
// are restored whole or not at all.
const std::vector<std::string>& restore_item_lists(SyncFileType kind);

using IdMap = std::map<std::string, std::string, std::less<>>;

// A snapshot item ready to write: a copy whose tombstoned id (other than
// "__system_stashed__" and the protected system chords) is replaced by its
// entry in `reassigned` (a new UUID entered there when it has none, and
// counted), and whose "updatedAt" is the restore time. An item that is not a
// JSON object is returned unchanged.
nlohmann::ordered_json restore_merge_items(const nlohmann::ordered_json& item, const IdSet& tombstoned,
                                           const std::string& restore_time, IdMap& reassigned,
                                           uint64_t& reassigned_count);
// Replaces, at any depth, every text value equal to an old id of the map by
// its new id (member names stay).
void json_remap_ids(nlohmann::ordered_json& value, const IdMap& reassigned);

// One item-list document restored in memory: the result and, per list, the
// positions of the snapshot items in it.
struct RestoredDocument {
  nlohmann::ordered_json doc;
  RestoredFileReport counts;
  std::map<std::string, std::vector<size_t>> restored_positions;
};
// `snapshot` is the snapshot's text, `local` the device's (none when it has
// no readable one). "snapshot parse failed: not valid JSON (<what> at line
// L column C)", "snapshot is not a JSON object".
core::Result<RestoredDocument> restore_item_list_document(SyncFileType kind, std::string_view snapshot,
                                                          const std::optional<std::string>& local, bool replace,
                                                          const IdSet& tombstoned, const std::string& restore_time,
                                                          IdMap& reassigned);

// Carries the reassigned ids into a restored document: every restored item
// at any depth; the device's own items in every member but their "id", and
// such an item that changed is stamped with the restore time.
void restore_remap_references(RestoredDocument& d, const IdMap& reassigned, const std::string& restore_time);

// The command: the report as JSON, or the error that ended it.
core::Result<core::JsonText> backup_restore(std::string folder, std::vector<std::string> files, std::string mode);

}  // namespace quillon::sync
