// The server-side snapshots of the account's cloud files, as the main
// window's backups panel sees them: the list, and a snapshot taken now.
//
// A snapshot as the front end gets it (keys in this order):
//   {"folder": text, "kind": text ("daily" when absent), "createdAt": text
//    as the server wrote it ("" when absent), "files": [{"name", "size"}],
//    "pinned": bool}
// An element without a text "folder" is left out, as is a file without a
// text "name"; a size that is not an unsigned integer reads as 0.
//
// Both commands read the sync manager (waiting behind a running pass) for
// the length of the backend request; neither takes the pass guard nor
// changes local state. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/result.h"

namespace quillon::sync {

struct SnapshotFileInfo {
  std::string name;
  uint64_t size = 0;
};

struct SnapshotInfo {
  std::string folder;
  std::string kind = "daily";
  std::string createdAt;
  std::vector<SnapshotFileInfo> files;
  bool pinned = false;
};

// The list answer's "snapshots"; "Malformed snapshot list" when it has none.
core::Result<std::vector<SnapshotInfo>> snapshot_list_from_answer(const nlohmann::json& answer);
nlohmann::ordered_json snapshot_info_json(const SnapshotInfo& s);

// "Not authenticated", "Sync not initialized", "Malformed snapshot list" or
// the backup client's texts.
core::Result<core::JsonText> backup_list_snapshots();
// The server's answer unchanged.
core::Result<core::JsonText> backup_run_snapshot_now();

}  // namespace quillon::sync
