// The shared vault open in password mode, the host's simulated keys (USB and
// PIV), recorded vault events, a blocking pool of plain threads joined at the
// end, and a small stand-in of the notes store's walks: locked notes and
// folders as sealed fields, re-keyed by the walks' rules.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/aead.h"
#include "crypto/base64.h"
#include "platform/host/sim_piv.h"
#include "platform/host/sim_yubikey.h"
#include "vault/encrypted_field.h"
#include "vault/notes_walks.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_parts.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/wrap_commands.h"
#include "vault_fixture.h"

namespace quillon::vault::testing {

using namespace platform::host;

// Short waits: a withheld touch fails in a fraction of a second.
inline constexpr yubikey::ChallengeTimings kFast{std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                                 std::chrono::milliseconds(0)};
inline constexpr uint32_t kPivSerial = 5001;

inline yubikey::AuthProof password_proof(std::string p = kPassword) {
  return {yubikey::AuthProof::Kind::Password, std::move(p)};
}
inline yubikey::AuthProof tap_proof() { return {yubikey::AuthProof::Kind::YubiKeyTap, {}}; }

// Locked notes and folders as the walks see them.
struct FakeNotes {
  std::mutex mu;
  std::vector<EncryptedField> notes;
  std::vector<EncryptedField> folders;

  static EncryptedField seal(const crypto::Key32& key, std::optional<std::string> id, const std::string& text) {
    return encrypted_field_seal(key, id, crypto::as_bytes(text)).value();
  }
  // The text of a field, opened under the session's keys.
  static std::optional<std::string> open(const EncryptedField& f) {
    auto key = vault_unlocked_key();
    if (!key) return std::nullopt;
    auto plain = encrypted_field_open(f, *key);
    if (!plain) return std::nullopt;
    return crypto::as_text(*plain);
  }

  void install() {
    NotesWalks w;
    w.rekey_all = [this](const RekeyRequest& r) { return rekey(r); };
    w.fold_locked_extras = [](const crypto::Key32&) { return core::Status{}; };
    w.locked_health = [this]() -> core::Result<LockedHealthCounts> {
      std::lock_guard g(mu);
      LockedHealthCounts c{notes.size(), folders.size(), 0, 0};
      for (const auto& f : notes) c.failing_notes += open(f) ? 0 : 1;
      for (const auto& f : folders) c.failing_folders += open(f) ? 0 : 1;
      return c;
    };
    notes_walks_set(w);
  }

  core::Result<RekeyCounts> rekey(const RekeyRequest& r) {
    std::lock_guard g(mu);
    RekeyCounts c;
    auto one = [&](EncryptedField& f, size_t& healed) {
      core::Result<crypto::Bytes> plain = core::err("");
      switch (r.mode) {
        case RekeyMode::Rotate:
          if (f.keyId == r.new_key_id) return void(++c.already_current);
          plain = encrypted_field_open(f, r.vault_key);
          break;
        case RekeyMode::Migrate:
          if (f.keyId) return void(++c.already_current);
          plain = encrypted_field_decrypt(f, r.vault_key);
          break;
        case RekeyMode::Recover:
          if (auto p = encrypted_field_open(f, r.vault_key)) {
            crypto::Bytes b = *p;
            crypto::wipe(b);
            return void(++c.already_current);
          }
          plain = encrypted_field_decrypt(f, *r.previous_key);
          break;
      }
      if (!plain) return void(++c.failed);
      f = encrypted_field_seal(r.new_key, r.new_key_id, *plain).value();
      ++healed;
    };
    for (auto& f : notes) one(f, c.notes);
    for (auto& f : folders) one(f, c.folders);
    return c;
  }
};

class CeremonyTest : public VaultTest {
 public:
  void SetUp() override {
    VaultTest::SetUp();
    sim_yubikeys_reset();
    VaultParts parts;
    parts.emit_to_all = [this](std::string_view e, const nlohmann::json& payload) {
      std::lock_guard g(mu_);
      events_.push_back(std::string(e));
      payloads_.push_back(payload);
    };
    parts.spawn_blocking = [this](std::function<void()> task) {
      std::lock_guard g(mu_);
      workers_.emplace_back(std::move(task));
      return core::Status{};
    };
    vault_connect(parts);
    open_shared();
  }
  void TearDown() override {
    join_workers();
    yubikey::yubikey_threads().wait_idle();
    sim_yubikeys_reset();
    vault_connect({});
    notes_walks_set({});
    VaultTest::TearDown();
  }

  void join_workers() {
    std::vector<std::thread> workers;
    {
      std::lock_guard g(mu_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
  }
  std::vector<std::string> events() {
    std::lock_guard g(mu_);
    return events_;
  }
  nlohmann::json last_payload() {
    std::lock_guard g(mu_);
    return payloads_.empty() ? nlohmann::json() : payloads_.back();
  }
  void clear_events() {
    std::lock_guard g(mu_);
    events_.clear();
    payloads_.clear();
  }

  static yubikey::KeyBuses keys() { return {sim_usb_bus(), sim_pcsc_bus()}; }
  static void plug(uint32_t serial = kPivSerial, SimTouch touch = {}) {
    sim_yubikey_plug({serial, {"otp", "ccid"}, touch});
  }
  // Only this key plugged in (the others keep their slots).
  static void plug_only(uint32_t serial) {
    for (const auto& k : sim_yubikeys())
      if (k.serial != serial) sim_yubikey_unplug(k.serial);
    plug(serial);
  }
  // A PIV wrap of the open vault's key on the simulated key, plugged in alone.
  void enroll_piv(const std::string& label, uint32_t serial = kPivSerial) {
    plug_only(serial);
    auto info = yubikey::cmd_piv_enroll(keys(), label, password_proof());
    ASSERT_TRUE(info) << info.error();
  }
  // A challenge-response wrap of the open vault's key (slot 2 programmed), the
  // key plugged in alone.
  void enroll_hmac(const std::string& label, uint32_t serial) {
    plug_only(serial);
    auto info = yubikey::cmd_yubikey_enroll(keys(), label, password_proof(), std::nullopt, kFast);
    ASSERT_TRUE(info) << info.error();
  }
  // A wrap that only names a key (never opened).
  static YubiKeyWrap named_wrap(std::string label, uint32_t serial, uint32_t epoch = 0) {
    YubiKeyWrap w;
    w.label = std::move(label);
    w.serial = serial;
    w.createdAt = "2026-01-01T00:00:00+00:00";
    w.epoch = epoch;
    return w;
  }

  VaultConfig config() const { return *vault_config_from_json_str(read_file(config_file())); }
  void save(const VaultConfig& c) { ASSERT_TRUE(vault_config_save(c).ok()); }
  EncryptedVaultData stored() const { return *encrypted_vault_data_from_json_str(read_file(data_file())); }
  void set_stored(uint32_t epoch, bool twofa) {
    auto data = stored();
    data.epoch = epoch;
    data.twofa = twofa;
    write_file(data_file(), encrypted_vault_data_to_json(data));
  }
  // The vault as a YubiKey-only one: no master password in the config.
  void drop_password() {
    auto c = config();
    c.password_hash.reset();
    c.salt.reset();
    save(c);
  }
  static std::optional<crypto::Key32> session_key() { return vault_unlocked_key(); }

  std::mutex mu_;
  std::vector<std::string> events_;
  std::vector<nlohmann::json> payloads_;
  std::vector<std::thread> workers_;
};

}  // namespace quillon::vault::testing
