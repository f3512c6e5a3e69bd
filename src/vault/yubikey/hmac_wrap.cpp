#include "vault/yubikey/hmac_wrap.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/clock.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "sync/utc_stamp.h"
#include "vault/yubikey/usb_key.h"
#include "vault/yubikey/yubikey_lock.h"

namespace quillon::vault::yubikey {
namespace {

constexpr std::string_view kTarget = "vault/yubikey";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

std::string serial_text(std::optional<uint32_t> s) { return s ? fmt::format("Some({})", *s) : "None"; }

std::string elapsed_text(core::SteadyTime since) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - since);
  return fmt::format("{:.3f}s", ms.count() / 1000.0);
}

// What the caller and its worker share.
struct Exchange {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<core::Result<HmacChallengeResult>> outcome;
  std::atomic<bool> stop{false};
};

// The worker's step lines: DEBUG, each with the time since the worker began.
void worker_step(core::SteadyTime since, const std::string& what) {
  if (!app::log_enabled(app::LogLevel::Debug)) return;
  log(app::LogLevel::Debug, fmt::format("hmac_worker: {} (+{})", what, elapsed_text(since)));
}

core::Result<HmacChallengeResult> hmac_worker(UsbApi& usb, const std::vector<uint8_t>& challenge,
                                              std::optional<uint32_t> target, ChallengeTimings timings,
                                              const std::atomic<bool>& stop) {
  const auto t0 = core::clock().now();
  auto guard = yubikey_global_lock("hmac", timings.lock_wait);
  auto ctx = usb_key_init(usb);
  if (!ctx.ok()) return core::err("YubiKey init failed: " + ctx.error.text);
  worker_step(t0, "USB backend ready");
  worker_step(t0, "target_serial=" + serial_text(target));
  auto key = usb_key_find(*ctx.value, target);
  if (!key.ok()) {
    if (target) return core::err(fmt::format("YubiKey with serial {} not found: {}", *target, key.error.text));
    return core::err("No YubiKey found: " + key.error.text);
  }
  const UsbKeyDevice& found = *key.value;
  worker_step(t0, fmt::format("found YubiKey serial={} name={} pid=0x{:04x} bus={} addr={}", serial_text(found.serial),
                              found.name ? fmt::format("Some(\"{}\")", *found.name) : "None", found.product_id,
                              found.bus, found.address));
  std::optional<uint32_t> responding = target;
  if (!responding && found.serial && *found.serial != 0) responding = found.serial;
  if (!responding) {
    auto s = usb_key_read_serial(*ctx.value, found);
    if (s.ok()) responding = *s.value;
  }
  worker_step(t0, fmt::format("starting HMAC exchange ({} challenge bytes; touch the key)", challenge.size()));
  auto r = usb_key_hmac_exchange(*ctx.value, found, challenge, PollLimit{&stop});
  if (!r.ok()) return core::err("HMAC challenge failed: " + r.error.text);
  worker_step(t0, fmt::format("response {} bytes", r.value->size()));
  HmacChallengeResult out;
  out.response = *r.value;
  out.responding_serial = responding;
  crypto::secure_zero(r.value->data(), r.value->size());
  return out;
}

core::Result<crypto::Key32> derive_kek(const std::array<uint8_t, 20>& response, const std::optional<std::string>& password,
                                       crypto::ByteView salt) {
  std::string input = hmac_kek_input(crypto::base64_encode(response), password);
  auto kek = crypto::argon2id_derive_key(crypto::as_bytes(input), salt);
  crypto::wipe(input);
  return kek;
}

}  // namespace

core::ThreadGroup& yubikey_threads() {
  // Never destroyed: a worker may still poll a key while the process exits.
  static auto* g = new core::ThreadGroup("yubikey");
  return *g;
}

std::vector<YubiKeyDeviceInfo> yubikey_detect_all(UsbApi& usb) {
  auto guard = yubikey_global_lock("detect_all");
  std::vector<YubiKeyDeviceInfo> out;
  auto ctx = usb_key_init(usb);
  if (!ctx.ok()) return out;
  auto list = usb_key_list(*ctx.value);
  if (!list.ok()) return out;
  for (auto& d : *list.value) {
    std::optional<uint32_t> serial = d.serial;
    if (!serial || *serial == 0) {
      auto s = usb_key_read_serial(*ctx.value, d);
      serial = s.ok() ? std::optional<uint32_t>(*s.value) : std::nullopt;
    }
    out.push_back({serial, d.name});
  }
  return out;
}

std::optional<YubiKeyDeviceInfo> yubikey_detect(UsbApi& usb) {
  static std::atomic<bool> init_warned{false};
  auto guard = yubikey_global_lock("detect");
  auto ctx = usb_key_init(usb);
  if (!ctx.ok()) {
    if (!init_warned.exchange(true))
      log(app::LogLevel::Warn,
          "detect: USB backend init failed — YubiKey cannot be seen (driver/libusb issue?); suppressing repeats "
          "until it recovers: " + ctx.error.text);
    return std::nullopt;
  }
  init_warned = false;
  auto key = usb_key_find(*ctx.value, std::nullopt);
  if (!key.ok()) {
    log(app::LogLevel::Debug, "detect: no YubiKey found (not inserted, or claimed by another process): " +
                                  key.error.text);
    return std::nullopt;
  }
  auto s = usb_key_read_serial(*ctx.value, *key.value);
  YubiKeyDeviceInfo info{s.ok() ? std::optional<uint32_t>(*s.value) : std::nullopt, key.value->name};
  log(app::LogLevel::Debug, fmt::format("detect: found YubiKey serial={} name={}", serial_text(info.serial),
                                        info.name ? fmt::format("Some(\"{}\")", *info.name) : "None"));
  return info;
}

core::Result<HmacChallengeResult> yubikey_hmac_challenge(UsbApi& usb, std::span<const uint8_t> challenge,
                                                         std::optional<uint32_t> target_serial,
                                                         ChallengeTimings timings) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timings.deadline).count();
  log(app::LogLevel::Info,
      fmt::format("hmac_challenge: spawning worker thread (timeout {}s, challenge {} bytes, target_serial={})", secs,
                  challenge.size(), serial_text(target_serial)));
  auto ex = std::make_shared<Exchange>();
  std::vector<uint8_t> copy(challenge.begin(), challenge.end());
  UsbApi* bus = &usb;
  auto started = yubikey_threads().spawn_named("yubikey-hmac", [ex, copy, target_serial, timings, bus] {
    auto outcome = hmac_worker(*bus, copy, target_serial, timings, ex->stop);
    std::lock_guard lock(ex->mu);
    ex->outcome.emplace(std::move(outcome));
    ex->done = true;
    ex->cv.notify_all();
  });
  if (!started) return core::err("Failed to spawn YubiKey HMAC thread: " + started.error());

  const auto t0 = core::clock().now();
  std::unique_lock lock(ex->mu);
  if (!core::clock().wait_until(lock, ex->cv, t0 + timings.deadline, [&] { return ex->done; })) {
    // The worker stops polling at once and lets go of the key and the lock.
    ex->stop = true;
    log(app::LogLevel::Error,
        fmt::format("hmac_challenge: no answer after {} (slot 2 not programmed for HMAC-SHA1, the key's own touch "
                    "timer expired, or a wedged device); abandoning the worker thread",
                    elapsed_text(t0)));
    return core::err(fmt::format(
        "YubiKey HMAC challenge timed out after {}s. Slot 2 may not be programmed for HMAC-SHA1, the YubiKey may "
        "have stopped waiting for a touch, or the device may be in a stuck state. Try unplugging and replugging the "
        "YubiKey, then re-enroll it from vault settings.",
        secs));
  }
  if (!ex->outcome) {
    log(app::LogLevel::Error, "hmac_challenge: worker thread disconnected without sending a result");
    return core::err("YubiKey HMAC worker thread exited unexpectedly");
  }
  auto outcome = std::move(*ex->outcome);
  if (!outcome) {
    log(app::LogLevel::Error,
        fmt::format("hmac_challenge: worker returned error after {}: {}", elapsed_text(t0), outcome.error()));
    return outcome;
  }
  log(app::LogLevel::Info, fmt::format("hmac_challenge: success after {} (responding serial={})", elapsed_text(t0),
                                       serial_text(outcome.value().responding_serial)));
  return outcome;
}

std::string hmac_kek_input(const std::string& response_b64, const std::optional<std::string>& password) {
  if (!password) return response_b64;
  return response_b64 + ":" + *password;
}

core::Result<YubiKeyWrap> hmac_wrap_create(UsbApi& usb, const crypto::Key32& vault_key, const std::string& label,
                                           std::optional<uint32_t> target_serial,
                                           const std::optional<std::string>& password, uint32_t epoch,
                                           ChallengeTimings timings) {
  crypto::Bytes challenge = crypto::random_bytes(64);
  log(app::LogLevel::Info, "Issuing HMAC challenge — touch the gold disc now...");
  auto answer = yubikey_hmac_challenge(usb, challenge, target_serial, timings);
  if (!answer) return std::move(answer).take_error();
  log(app::LogLevel::Info, fmt::format("Got HMAC response ({} bytes)", answer.value().response.size()));
  YubiKeyWrap wrap;
  wrap.label = label;
  wrap.serial = target_serial ? target_serial : answer.value().responding_serial;
  crypto::Bytes salt = crypto::random_bytes(32);
  auto kek = derive_kek(answer.value().response, password, salt);
  crypto::secure_zero(answer.value().response.data(), answer.value().response.size());
  if (!kek) return std::move(kek).take_error();
  auto sealed = crypto::aes_gcm_seal(vault_key, kek.value());
  crypto::wipe(kek.value());
  if (!sealed) return std::move(sealed).take_error();
  wrap.challenge = crypto::base64_encode(challenge);
  wrap.kekSalt = crypto::base64_encode(salt);
  wrap.wrapNonce = crypto::base64_encode(sealed.value().nonce);
  wrap.wrappedVaultKey = crypto::base64_encode(sealed.value().ciphertext);
  wrap.createdAt = sync::utc_stamp_now();
  wrap.epoch = epoch;
  wrap.requiresPassword = password.has_value();
  return wrap;
}

core::Result<Unwrapped> hmac_wrap_unwrap(UsbApi& usb, const YubiKeyWrap& wrap,
                                         const std::optional<std::string>& password, size_t inserted,
                                         ChallengeTimings timings) {
  if (wrap.requiresPassword && !password)
    return core::err(fmt::format("Wrap '{}' requires the master password (2FA)", wrap.label));
  if (!wrap.serial && inserted >= 2)
    return core::err(fmt::format(
        "Wrap '{}' predates serial targeting and {} YubiKeys are plugged in — unplug every key except the one "
        "enrolled for this wrap, then retry (a successful unlock records the key so this never asks again)",
        wrap.label, inserted));
  auto challenge = crypto::base64_decode(wrap.challenge);
  if (!challenge) return std::move(challenge).take_error();
  auto answer = yubikey_hmac_challenge(usb, challenge.value(), wrap.serial, timings);
  if (!answer) return std::move(answer).take_error();
  auto salt = crypto::base64_decode(wrap.kekSalt);
  if (!salt) return std::move(salt).take_error();
  auto kek = derive_kek(answer.value().response, wrap.requiresPassword ? password : std::nullopt, salt.value());
  crypto::secure_zero(answer.value().response.data(), answer.value().response.size());
  if (!kek) return std::move(kek).take_error();
  auto nonce = crypto::base64_decode(wrap.wrapNonce);
  auto sealed = crypto::base64_decode(wrap.wrappedVaultKey);
  if (!nonce || !sealed) {
    crypto::wipe(kek.value());
    return core::err(!nonce ? nonce.error() : sealed.error());
  }
  auto plain = crypto::aes_gcm_open(sealed.value(), nonce.value(), kek.value());
  crypto::wipe(kek.value());
  if (!plain) return std::move(plain).take_error();
  if (plain.value().size() != crypto::kKeyLen) {
    crypto::wipe(plain.value());
    return core::err("Unwrapped key has wrong length");
  }
  Unwrapped out;
  std::copy(plain.value().begin(), plain.value().end(), out.key.begin());
  crypto::wipe(plain.value());
  out.responding_serial = answer.value().responding_serial;
  return out;
}

}  // namespace quillon::vault::yubikey
