// The content-key commands: rotating the notes' content key, and recovering
// locked notes and folders that no longer open because they were sealed
// under an earlier vault key. Recovery unwraps that earlier key from a stale
// challenge-response wrap with one tap (the master password mixed in when the
// wrap needs it), re-wraps the content keys that still hang on it, and
// re-seals what stays unreadable under the current keys. With nothing
// failing no key is touched. Results, members in this order:
//
//   RotateReport  newKeyId, notesRotated, foldersRotated, alreadyCurrent, failed
//   RekeyReport   notesHealed, foldersHealed, alreadyCurrent, failed
//
// Blocking; the commands run on the blocking pool. Log targets "vault/2fa"
// and "vault/yubikey".
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "core/result.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault {

struct RecoverReport {
  size_t notes_healed = 0;
  size_t folders_healed = 0;
  size_t already_current = 0;
  size_t failed = 0;
};

core::Result<RecoverReport> recover_locked_notes_task(const yubikey::KeyBuses& keys,
                                                      const std::optional<std::string>& password,
                                                      yubikey::ChallengeTimings timings = {});

core::Result<core::JsonText> cmd_vault_rotate_content_key();
core::Result<core::JsonText> cmd_vault_recover_locked_notes(const yubikey::KeyBuses& keys,
                                                            const std::optional<std::string>& password,
                                                            yubikey::ChallengeTimings timings = {});

}  // namespace quillon::vault
