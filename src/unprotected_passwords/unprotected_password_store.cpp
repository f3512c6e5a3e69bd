#include "unprotected_passwords/unprotected_password_store.h"

#include <map>
#include <set>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/current_user.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "app/unreadable_file.h"
#include "app/user_store_registry.h"
#include "core/env.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "sync/sync_record_change.h"
#include "sync/utc_stamp.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "zcrypt/key_slot.h"

namespace quillon::unprotected_passwords {

namespace {

constexpr std::string_view kFile = "unprotected_passwords.json";
constexpr std::string_view kTarget = "unprotected/seal";

// A sealed field with the payload text it opens to.
struct SealedField {
  vault::EncryptedField field;
  std::string payload;
};
using SealedFields = std::map<std::string, SealedField>;

struct Store {
  std::mutex mu;  // the store lock
  bool loaded = false;
  bool save_blocked = false;  // an unreadable file could not be set aside
  UnprotectedPasswordData data;
  std::mutex save_mu;  // the save lock
  // The file text of the last save, kept (under the save lock) so the next
  // save writes into memory already in place.
  std::string text;
  // The field each open entry was last opened from or written as, by id: a
  // save reuses the field of an unchanged payload without reading the file
  // or opening the field again. Any field here truly seals its payload, so a
  // stale one is never wrong, only unused.
  std::mutex fields_mu;
  SealedFields fields;
};

Store& store() {
  static auto* s = [] {
    app::user_store_declare(kFile);
    return new Store;
  }();
  return *s;
}

void initial_load_locked(Store& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.save_blocked = false;
  s.data = {};
  auto read = unprotected_passwords_read_file();
  if (!read) {
    s.save_blocked = app::set_aside_unreadable_file(unprotected_passwords_path(), kTarget, read.error()).empty();
    return;
  }
  seal_rollout_observe(read->passwords);
  auto [u, still] = unprotected_passwords_unseal_all(read->passwords);
  if (u + still > 0) app::session_log_line(app::LogLevel::Debug, kTarget, fmt::format("load: unsealed {}, {} still sealed", u, still));
  s.data = std::move(*read);
}

core::Result<crypto::Bytes> open_field(const vault::EncryptedField& f, const crypto::Key32& key) {
  auto nonce = crypto::base64_decode(f.nonce);
  if (!nonce) return core::err(nonce.error());
  auto ct = crypto::base64_decode(f.ciphertext);
  if (!ct) return core::err(ct.error());
  return crypto::aes_gcm_open(*ct, *nonce, key);
}

std::string_view as_text(const crypto::Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
}

void wipe(crypto::Bytes& b) {
  volatile uint8_t* p = b.data();
  for (size_t i = 0; i < b.size(); ++i) p[i] = 0;
}

void wipe(SealedFields& fields) {
  for (auto& [id, f] : fields) wipe(f.payload);
  fields.clear();
}

void fields_replace(SealedFields next) {
  auto& s = store();
  std::lock_guard g(s.fields_mu);
  wipe(s.fields);
  s.fields = std::move(next);
}

// Opens the entry and answers the payload text it held.
core::Result<std::string> open_entry(UnprotectedPassword& entry, const crypto::Key32& key) {
  if (!entry.encrypted) return core::err("Entry has no sealed payload");
  auto opened = open_field(*entry.encrypted, key);
  if (!opened) return core::err(opened.error());
  std::string text(as_text(*opened));
  wipe(*opened);
  auto payload = sealed_payload_from_json(text);
  if (!payload) {
    wipe(text);
    return core::err("Deserialize password payload failed");
  }
  sealed_payload_apply(entry, std::move(*payload));
  entry.encrypted.reset();
  return text;
}

// The sealed form of every open entry, reusing the known field of an entry
// whose payload is unchanged under the same key; `next` receives the fields
// written.
core::Status seal_entries(std::vector<UnprotectedPassword>& entries, const crypto::Key32& key,
                          const std::string& key_id, SealedFields& next) {
  auto& s = store();
  std::lock_guard g(s.fields_mu);
  for (auto& e : entries) {
    if (e.is_sealed()) continue;
    auto payload = sealed_payload_to_json(sealed_payload_of(e));
    if (!payload) return core::err("Serialize password payload: " + payload.error());
    auto known = s.fields.find(e.id);
    if (known != s.fields.end() && known->second.field.keyId == key_id && known->second.payload == *payload) {
      e.encrypted = known->second.field;
    } else {
      auto sealed = crypto::aes_gcm_seal(
          crypto::ByteView(reinterpret_cast<const uint8_t*>(payload->data()), payload->size()), key);
      if (!sealed) {
        wipe(*payload);
        return core::err(sealed.error());
      }
      e.encrypted = vault::EncryptedField{crypto::base64_encode(sealed->nonce),
                                          crypto::base64_encode(sealed->ciphertext), key_id};
    }
    next[e.id] = SealedField{*e.encrypted, std::move(*payload)};
    unprotected_password_strip_sealed_fields(e);
  }
  return {};
}

std::string entries_word(size_t n, std::string_view one, std::string_view many) {
  return std::string(n == 1 ? one : many);
}

}  // namespace

std::filesystem::path unprotected_passwords_path() {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / kFile;
}

core::Result<UnprotectedPasswordData> unprotected_passwords_read_file() {
  auto text = core::env().read_file_if_exists(unprotected_passwords_path());
  if (!text) return core::err(text.error());
  if (!*text) return UnprotectedPasswordData{};
  auto data = unprotected_password_data_from_json_str(**text);
  if (!data) return data;
  app::ownership_check_foreign(kFile, data->ownerId);
  return data;
}

void unprotected_passwords_init() { (void)unprotected_passwords_lock(); }

StoreHold unprotected_passwords_lock() {
  auto& s = store();
  std::unique_lock lk(s.mu);
  initial_load_locked(s);
  return StoreHold(std::move(lk), &s.data);
}

core::Status unprotected_password_unseal(UnprotectedPassword& entry, const crypto::Key32& key) {
  auto text = open_entry(entry, key);
  if (!text) return core::err(text.error());
  wipe(*text);
  return {};
}

std::pair<size_t, size_t> unprotected_passwords_unseal_all(std::vector<UnprotectedPassword>& entries) {
  size_t sealed = 0;
  for (const auto& e : entries) sealed += e.is_sealed() ? 1 : 0;
  if (sealed == 0) return {0, 0};
  auto key = zcrypt::zcrypt_key();
  if (!key) return {0, sealed};
  size_t opened = 0, still = 0;
  SealedFields known;
  for (auto& e : entries) {
    if (!e.is_sealed()) continue;
    auto field = *e.encrypted;
    if (auto text = open_entry(e, *key)) {
      ++opened;
      known[e.id] = SealedField{std::move(field), std::move(*text)};
    } else {
      ++still;
      app::session_log_line(app::LogLevel::Warn, kTarget,
                            "entry " + e.id + " does not unseal under the Z-Crypt key (kept sealed, hidden)");
    }
  }
  key->fill(0);
  if (!known.empty()) {
    auto& s = store();
    std::lock_guard g(s.fields_mu);
    for (auto& [id, f] : known) {
      if (auto old = s.fields.find(id); old != s.fields.end()) wipe(old->second.payload);
      s.fields[id] = std::move(f);
    }
  }
  return {opened, still};
}

core::Status unprotected_passwords_reload() {
  auto read = unprotected_passwords_read_file();
  if (!read) return core::err("Failed to reload data: " + read.error());
  seal_rollout_observe(read->passwords);
  std::set<std::string> heal;
  if (seal_rollout_is_latched() && zcrypt::zcrypt_key_present())
    for (const auto& e : read->passwords)
      if (!e.is_sealed()) heal.insert(e.id);
  auto [u, still] = unprotected_passwords_unseal_all(read->passwords);
  if (u + still > 0)
    app::session_log_line(app::LogLevel::Debug, kTarget, fmt::format("reload: unsealed {}, {} still sealed", u, still));
  size_t blank = 0;
  for (const auto& e : read->passwords)
    if (!e.is_sealed() && e.abbreviation.empty() && e.password.empty()) ++blank;
  if (blank > 0) {
    size_t total = read->passwords.size();
    app::session_log_line(app::LogLevel::Warn, kTarget,
                          fmt::format("reload: {} of {} entr{} blank (no trigger, no password) — likely an old "
                                      "build's strip; restore from a backup snapshot",
                                      blank, total, entries_word(total, "y is", "ies are")));
  }
  auto& s = store();
  std::unique_lock lk(s.mu);
  s.loaded = true;
  s.save_blocked = false;  // the file reads again
  s.data = std::move(*read);
  if (heal.empty()) return {};
  const std::string now = sync::utc_stamp_now();
  for (auto& e : s.data.passwords)
    if (heal.count(e.id)) e.updatedAt = now;
  if (auto st = unprotected_passwords_save(StoreHold(std::move(lk), &s.data)); !st)
    return core::err("Heal save failed: " + st.error());
  app::session_log_line(app::LogLevel::Info, kTarget,
                        fmt::format("heal: sealed {} plaintext entr{} at rest", heal.size(),
                                    entries_word(heal.size(), "y", "ies")));
  return {};
}

core::Status unprotected_passwords_save(StoreHold hold) {
  hold.lock_.unlock();
  auto& s = store();
  std::lock_guard save_guard(s.save_mu);
  UnprotectedPasswordData copy;
  bool blocked = false;
  {
    std::lock_guard g(s.mu);
    copy = s.data;
    blocked = s.save_blocked;
  }
  if (blocked)
    return core::err(std::string(kFile) + " could not be read and was not set aside; not replacing it");
  if (auto user = app::current_user_id()) copy.ownerId = *user;
  SealedFields written;
  bool sealed = false;
  if (seal_rollout_is_latched()) {
    auto key = zcrypt::zcrypt_key();
    auto key_id = zcrypt::zcrypt_key_id();
    if (key && key_id) {
      auto st = seal_entries(copy.passwords, *key, *key_id, written);
      key->fill(0);
      if (!st) {
        wipe(written);
        return st;
      }
      sealed = true;
    } else if (key) {
      key->fill(0);
    }
  }
  s.text.clear();
  if (auto st = unprotected_password_data_append_json(copy, s.text); !st) {
    wipe(written);
    return st;
  }
  if (auto st = core::env().write_file_atomic(unprotected_passwords_path(), s.text); !st) {
    wipe(written);
    return st;
  }
  if (sealed) fields_replace(std::move(written));
  sync::sync_record_change(sync::SyncFileType::UnprotectedPasswords);
  return {};
}

core::Result<std::vector<UnprotectedPassword>> unprotected_passwords_snapshot() {
  auto hold = unprotected_passwords_lock();
  std::vector<UnprotectedPassword> out;
  out.reserve(hold->passwords.size());
  for (const auto& e : hold->passwords)
    if (!e.is_sealed()) out.push_back(e);
  return out;
}

core::Status unprotected_password_count_use(const std::string& id) {
  auto hold = unprotected_passwords_lock();
  for (auto& e : hold->passwords) {
    if (e.id != id || e.is_sealed()) continue;
    ++e.useCount;
    if (auto st = unprotected_passwords_save(std::move(hold)); !st) return core::err("Save error: " + st.error());
    return {};
  }
  return {};
}

void unprotected_passwords_user_reset() {
  if (auto st = unprotected_passwords_reload(); !st) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "reload after an account change failed: " + st.error());
    unprotected_passwords_forget_for_testing();
  }
}

void unprotected_passwords_forget_for_testing() {
  auto& s = store();
  std::lock_guard g(s.mu);
  s.loaded = false;
  s.save_blocked = false;
  s.data = {};
  fields_replace({});
}

}  // namespace quillon::unprotected_passwords

namespace quillon::unprotected_passwords {

core::Result<std::optional<UnprotectedPassword>> unprotected_password_for_abbreviation(std::string_view word) {
  auto hold = unprotected_passwords_lock();
  for (const auto& e : hold->passwords)
    if (!e.is_sealed() && e.abbreviation == word) return std::optional<UnprotectedPassword>(e);
  return std::optional<UnprotectedPassword>();
}

core::Result<std::optional<UnprotectedPassword>> unprotected_password_open_copy(std::string_view id) {
  auto hold = unprotected_passwords_lock();
  for (const auto& e : hold->passwords)
    if (!e.is_sealed() && e.id == id) return std::optional<UnprotectedPassword>(e);
  return std::optional<UnprotectedPassword>();
}

uint64_t unprotected_passwords_revision() {
  static std::atomic<uint64_t> n{0};
  return ++n;  // replaced by the store's own generation
}

}  // namespace quillon::unprotected_passwords
