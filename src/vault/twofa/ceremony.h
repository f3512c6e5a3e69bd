// The steps the re-keying ceremonies share (turning two-factor mode on and
// off, retiring the challenge-response keys): re-making the PIV wraps and
// one challenge-response wrap for the new vault key, re-wrapping the content
// keys, re-sealing the notes the old key sealed directly, collecting the
// wraps left stale, and putting vault_config.json back when vault.json could
// not follow it.
//
// A ceremony holds the entries lock from its snapshot through the switch of
// the session to the new key, so no entry change is lost or sealed under
// the old key, and the config lock across each load-change-save of
// vault_config.json; it lets go of the config lock before the notes walk and
// the content-key rotation, which take their own locks. Log targets
// "vault/2fa" and "vault/piv". Blocking; run on the blocking pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/notes_walks.h"
#include "vault/storage/vault_config.h"
#include "vault/yubikey/hmac_wrap.h"

namespace quillon::vault {

// Labels re-made and labels that failed, each in stored order.
struct RewrapLabels {
  std::vector<std::string> remade;
  std::vector<std::string> failed;
};
// Re-makes every PIV wrap in place for the new key and epoch (no card is
// contacted: the card's public key is in the wrap); a wrap that cannot be
// re-made keeps its old material and epoch and is logged.
RewrapLabels piv_wraps_rewrap_all(std::vector<PivWrap>& wraps, const crypto::Key32& new_key,
                                  const std::optional<std::string>& password, uint32_t epoch);

// A new challenge-response wrap of the new key for the key of an existing
// wrap (its label and serial): a new challenge and one touch. The existing
// wrap is not changed.
core::Result<YubiKeyWrap> hmac_wrap_recreate(yubikey::UsbApi& usb, const crypto::Key32& new_key,
                                             const YubiKeyWrap& existing, const std::optional<std::string>& password,
                                             uint32_t epoch, yubikey::ChallengeTimings timings = {});

// The challenge-response wrap to re-make: the first in stored order whose
// serial is among the inserted keys' readable serials. None: whether any
// serial could be read at all.
struct NoInsertedWrap {
  bool serial_read = false;
};
std::variant<YubiKeyWrap, NoInsertedWrap> hmac_wrap_choose(yubikey::UsbApi& usb, const VaultConfig& config);

// Re-wraps the content keys that open under the old key for the new key and
// epoch, and saves the config (as it stands in memory) when any was
// re-wrapped; a failed save is logged and the ceremony goes on. The caller
// holds the config lock.
void ceremony_content_rekey(VaultConfig& config, const crypto::Key32& old_key, const crypto::Key32& new_key,
                            uint32_t epoch);
// After the content keys: reloads the session's cache and runs the notes'
// "migrate" walk, opening fields without a key id with the old key and
// sealing them with the current content key (else the new key, no id). The
// caller holds no vault lock. Zero counts when no notes store is wired.
core::Result<RekeyCounts> ceremony_notes_rekey(const crypto::Key32& old_key, const crypto::Key32& new_key);

struct NotesReport {
  uint64_t rekeyed = 0;
  uint64_t failed = 0;
  std::optional<std::string> error;
};
// The walk's result for the report; a failed walk is logged at ERROR.
NotesReport ceremony_notes_report(const core::Result<RekeyCounts>& walk);

// Labels of the wraps whose epoch is not `epoch`: challenge-response wraps,
// then PIV wraps, each in stored order.
std::vector<std::string> stale_labels_collect(const VaultConfig& config, uint32_t epoch);

// Puts vault_config.json back as it was before a ceremony saved it, when
// vault.json could not be written under the new key (else the stored config
// would hold only wraps of a key that opens nothing). Logs the outcome.
void ceremony_config_restore(const std::string& previous_text, std::string_view log_target);

// Raises the awaiting-tap flag and announces the wait; lowered when dropped.
class AwaitingTap {
 public:
  AwaitingTap();
  ~AwaitingTap();
  AwaitingTap(const AwaitingTap&) = delete;
  AwaitingTap& operator=(const AwaitingTap&) = delete;
};

// Labels joined with ", ".
std::string join_labels(const std::vector<std::string>& labels);

// Wipes a password copy kept as an optional text.
void wipe_password(std::optional<std::string>& password);

}  // namespace quillon::vault
