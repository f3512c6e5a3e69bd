// The bodies of the security-key commands of the vault tab: detection, the
// list of wraps with their staleness, enrolment and removal of
// challenge-response wraps, and the tap that authorises a following command.
// Each takes the buses to use (the system's or the host's simulated ones).
// The sign-in gate is applied by the command table, except for the two
// detection commands, which answer "nothing inserted" without a sign-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "vault/storage/vault_config.h"
#include "vault/yubikey/auth_proof.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault::yubikey {

// {label, serial, createdAt, epoch, requiresPassword, stale, kind, slot}.
nlohmann::ordered_json hmac_wrap_info(const YubiKeyWrap& wrap, uint32_t current_epoch);
nlohmann::ordered_json piv_wrap_info(const PivWrap& wrap, uint32_t current_epoch);

// {detected, serial, name}
nlohmann::ordered_json cmd_yubikey_detect(UsbApi& usb);
// [{serial, name}, ...]
nlohmann::ordered_json cmd_yubikey_detect_all(UsbApi& usb);
// PIV wraps, then challenge-response wraps; duplicates of one label are
// reduced to the newest first (and saved).
core::Result<nlohmann::ordered_json> cmd_yubikey_list_wraps();
core::Result<bool> cmd_yubikey_can_remove(const std::string& label);
void cmd_yubikey_set_enroll_swap(bool active);
core::Result<nlohmann::ordered_json> cmd_yubikey_enroll(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                                        std::optional<uint32_t> replace_serial,
                                                        ChallengeTimings timings = {});
core::Status cmd_yubikey_remove_wrap(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                     ChallengeTimings timings = {});
// Enrols the plugged-in key's PIV application (a new key in a free retired
// slot); answers the new wrap's info.
core::Result<nlohmann::ordered_json> cmd_piv_enroll(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                                    ChallengeTimings timings = {});
// Removes a PIV wrap from the config; the key in the card's slot stays.
core::Status cmd_piv_remove_wrap(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                 ChallengeTimings timings = {});
core::Status cmd_yubikey_authorize_via_tap(const KeyBuses& keys, ChallengeTimings timings = {});

}  // namespace quillon::vault::yubikey
