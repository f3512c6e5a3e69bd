// The two switches the backend turns on for an account, remembered in the
// data folder:
//
//   unprotected_seal_rollout.json  RolloutState: sealLatched (bool) - the
//       unprotected passwords are sealed at rest from now on; sealVerifiedAt,
//       lastCheckAt, purgeCleanAt (RFC 3339 or null) - written by the sync
//       pass.
//   zc_rollout.json  ZcState: gateOpen (the backend allowed the cloud copies
//       to move into containers), notesLatched, passwordsLatched (the sync
//       moved that type for good: zc_container_latch).
//
// Both are written pretty in that member order, absent times as null, by
// atomic replacement; read leniently (a missing member takes its default); a
// file that is missing or does not read gives all defaults, without a log
// line. Each state is loaded by its first accessor and held behind its own
// lock; a latch only ever goes from false to true. A user switch deletes
// both files and forgets both values (seal_rollout_forget, zc_state_forget).
//
// Any thread. Latching and opening the gate write the file under the lock.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/sync_file_type.h"
#include "unprotected_passwords/unprotected_password.h"

namespace quillon::unprotected_passwords {

struct RolloutState {
  bool sealLatched = false;
  std::optional<std::string> sealVerifiedAt;
  std::optional<std::string> lastCheckAt;
  std::optional<std::string> purgeCleanAt;
  bool operator==(const RolloutState&) const = default;
};

struct ZcState {
  bool gateOpen = false;
  bool notesLatched = false;
  bool passwordsLatched = false;
  bool operator==(const ZcState&) const = default;
};

std::filesystem::path seal_rollout_state_path();
std::filesystem::path zc_state_path();

bool seal_rollout_is_latched();
// Switches sealing on; true only when this call did it (INFO
// "unprotected/seal": "gate latched open (<reason>)").
bool seal_rollout_latch(const std::string& reason);
// Latches with "sealed entry observed" when any entry is sealed.
void seal_rollout_observe(const std::vector<UnprotectedPassword>& entries);
std::vector<std::string> sealed_entry_ids(const std::vector<UnprotectedPassword>& entries);

RolloutState seal_rollout_state();
// Changes the seal rollout state under its lock and saves it (the sync
// pass's times: lastCheckAt, sealVerifiedAt, purgeCleanAt).
void seal_rollout_update(const std::function<void(RolloutState&)>& change);
// Sets lastCheckAt to the time text and saves.
void seal_rollout_stamp_check(const std::string& time);
ZcState zc_state();
// Opens the container gate; true only when this call did it (INFO
// "zcrypt/zc": "container gate open (server)").
bool zc_gate_open_set();

// Switches Notes or UnprotectedPasswords to its sealed container for good
// (INFO "zcrypt/zc": "<kind> switched to .zc (<reason>)"); true only when this
// call did it. Other kinds have no latch. Never fails: a failed save is
// logged and only loses the latch across a restart.
bool zc_container_latch(sync::SyncFileType kind, const std::string& reason);
bool zc_container_latched(sync::SyncFileType kind);

// Write the held value (WARN "rollout state serialize failed: " or "rollout
// state write failed: " + cause; the value stays).
void seal_rollout_state_save();
void zc_state_save();

// User switch: delete the file, forget the value.
void seal_rollout_forget();
void zc_state_forget();

}  // namespace quillon::unprotected_passwords
