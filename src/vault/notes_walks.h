// The notes store's walks over locked notes and folders, which the content
// keys drive: the re-key walk ("rotate", "migrate", "recover": re-seal each
// sealed field under a new key by the mode's rule), the fold of plaintext
// extras of locked notes into their sealed payload, and the count of locked
// items that do not open under the session's keys (the recovery's scan). The notes store owns the
// walks; the start-up wiring hands them over with the notes feature. Until
// then there is no locked note, and the content keys skip both steps.
//
// Set once at start-up (and in tests); read from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::vault {

enum class RekeyMode { Rotate, Migrate, Recover };

// "rotate": fields open by key resolution with `vault_key` as the fallback;
// "migrate": fields without a key id open with `vault_key`; "recover":
// fields that do not open against `vault_key` open with `previous_key`.
struct RekeyRequest {
  RekeyMode mode = RekeyMode::Migrate;
  crypto::Key32 vault_key{};
  std::optional<crypto::Key32> previous_key;
  crypto::Key32 new_key{};
  std::optional<std::string> new_key_id;
};

struct RekeyCounts {
  size_t notes = 0;
  size_t folders = 0;
  size_t already_current = 0;
  size_t failed = 0;
};

// Locked notes and folders that carry a sealed field, and how many of them do
// not open under the session's keys.
struct LockedHealthCounts {
  size_t locked_notes = 0;
  size_t locked_folders = 0;
  size_t failing_notes = 0;
  size_t failing_folders = 0;
};

struct NotesWalks {
  std::function<core::Result<RekeyCounts>(const RekeyRequest&)> rekey_all;
  // The fold, with the vault key as the fallback; an error is the fold's
  // failure text.
  std::function<core::Status(const crypto::Key32& vault_key)> fold_locked_extras;
  // The scan; "Vault is locked" without a key, "Lock error: ..." when the
  // notes store's lock is poisoned.
  std::function<core::Result<LockedHealthCounts>()> locked_health;
};

void notes_walks_set(NotesWalks walks);
NotesWalks notes_walks();

}  // namespace quillon::vault
