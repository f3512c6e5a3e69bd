// Enrolling a key for challenge-response: slot 2 is programmed with a fresh
// random secret, a wrap of the unlocked vault key is made with a touch and
// stored in vault_config.json. Also the serial stamp a wrap made without a
// readable serial gets on its first successful unlock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "vault/yubikey/hmac_wrap.h"

namespace quillon::vault::yubikey {

// The text of a refused enrolment when a wrap for the inserted key exists:
// the prefix and the serial in decimal.
inline constexpr std::string_view kDuplicateSerial = "DUPLICATE_SERIAL:";

// Programs the single inserted key and stores its wrap (replacing wraps of
// `replace_serial` and of the same label). `password` is mixed in only in
// two-factor mode (checked against the session).
core::Result<YubiKeyWrap> yubikey_hmac_enroll(UsbApi& usb, const std::string& label,
                                              std::optional<uint32_t> replace_serial,
                                              const std::optional<std::string>& password, ChallengeTimings timings = {});

// Stamps the responding serial onto the stored wrap of this label when the
// wrap has none; only logs.
void yubikey_wrap_serial_backfill(const YubiKeyWrap& wrap, std::optional<uint32_t> responding_serial);

}  // namespace quillon::vault::yubikey
