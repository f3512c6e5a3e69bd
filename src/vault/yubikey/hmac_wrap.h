// Challenge-response wraps: the vault key sealed under a key derived from a
// YubiKey's HMAC-SHA1 answer (slot 2) to a stored random challenge, mixed
// with the master password when the wrap needs both factors. Each challenge
// runs on its own "yubikey-hmac" worker with a 20-second deadline; a worker
// that is still polling the key after the deadline stops at its next poll and
// lets go of the YubiKey lock. Log lines use the target "vault/yubikey".
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/thread_group.h"
#include "crypto/bytes.h"
#include "platform/host/usb_seam.h"
#include "vault/storage/vault_config.h"

namespace quillon::vault::yubikey {

using platform::host::UsbApi;

struct YubiKeyDeviceInfo {
  std::optional<uint32_t> serial;
  std::optional<std::string> name;
};

struct HmacChallengeResult {
  std::array<uint8_t, 20> response{};
  std::optional<uint32_t> responding_serial;
};

struct ChallengeTimings {
  std::chrono::milliseconds deadline{20000};
  std::chrono::milliseconds lock_wait{25000};
  // The pause after slot programming before the key is asked again.
  std::chrono::milliseconds settle{1000};
};

// The workers' thread group (waited for at exit).
core::ThreadGroup& yubikey_threads();

// The inserted keys in bus order; empty on any USB failure.
std::vector<YubiKeyDeviceInfo> yubikey_detect_all(UsbApi& usb);
// The first inserted key, or none.
std::optional<YubiKeyDeviceInfo> yubikey_detect(UsbApi& usb);

core::Result<HmacChallengeResult> yubikey_hmac_challenge(UsbApi& usb, std::span<const uint8_t> challenge,
                                                         std::optional<uint32_t> target_serial,
                                                         ChallengeTimings timings = {});

// The KEK input: the response's base64 text, or that text, ":" and the
// password.
std::string hmac_kek_input(const std::string& response_b64, const std::optional<std::string>& password);

core::Result<YubiKeyWrap> hmac_wrap_create(UsbApi& usb, const crypto::Key32& vault_key, const std::string& label,
                                           std::optional<uint32_t> target_serial,
                                           const std::optional<std::string>& password, uint32_t epoch,
                                           ChallengeTimings timings = {});

struct Unwrapped {
  crypto::Key32 key{};
  std::optional<uint32_t> responding_serial;
};
// `inserted` is the number of keys detection sees now.
core::Result<Unwrapped> hmac_wrap_unwrap(UsbApi& usb, const YubiKeyWrap& wrap,
                                         const std::optional<std::string>& password, size_t inserted,
                                         ChallengeTimings timings = {});

}  // namespace quillon::vault::yubikey
