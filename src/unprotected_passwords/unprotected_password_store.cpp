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

// What a load found, for the reload that asked for it: entries stored open
// although sealing is on (healed at once), and blank entries (warned about).
struct LoadNotes {
  std::set<std::string> heal;
  size_t blank = 0;
  size_t total = 0;
};

struct Store {
  // The field each open entry was last opened from or written as, by id: a
  // save reuses the field of an unchanged payload without reading the file
  // or opening the field again. Any field here truly seals its payload, so a
  // stale one is never wrong, only unused.
  std::mutex fields_mu;
  SealedFields fields;
  // The fields of the write in progress (under the file store's writers'
  // lock), taken once the file has them.
  SealedFields pending;
  bool pending_sealed = false;
  std::mutex notes_mu;
  LoadNotes notes;
  PasswordFileStore file{spec()};

  static app::JsonFileSpec<UnprotectedPasswordData> spec();
};

// Set while this thread reloads the file, so the load's lines say which
// of the two read it.
thread_local bool t_reloading = false;

Store& store() {
  static auto* s = new Store;
  return *s;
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

// The sealed text of the file for `value`: while the seal rollout is latched
// and a key is held, every open entry is written sealed (reusing the field
// of an unchanged payload); the fields written wait in `pending` until the
// file has them.
core::Result<std::string> encode_file(const UnprotectedPasswordData& value) {
  auto& s = store();
  wipe(s.pending);
  s.pending_sealed = false;
  UnprotectedPasswordData copy = value;
  if (seal_rollout_is_latched()) {
    auto key = zcrypt::zcrypt_key();
    auto key_id = zcrypt::zcrypt_key_id();
    if (key && key_id) {
      auto st = seal_entries(copy.passwords, *key, *key_id, s.pending);
      key->fill(0);
      if (!st) {
        wipe(s.pending);
        return core::err(st.error());
      }
      s.pending_sealed = true;
    } else if (key) {
      key->fill(0);
    }
  }
  std::string text;
  if (auto st = unprotected_password_data_append_json(copy, text); !st) {
    wipe(s.pending);
    s.pending_sealed = false;
    return core::err(st.error());
  }
  return text;
}

// Every value read from the file: the rollout sees its entries, the sealed
// ones open under the held key, and what a reload must heal or warn about is
// noted.
bool after_load(UnprotectedPasswordData& data) {
  seal_rollout_observe(data.passwords);
  LoadNotes notes;
  if (seal_rollout_is_latched() && zcrypt::zcrypt_key_present())
    for (const auto& e : data.passwords)
      if (!e.is_sealed()) notes.heal.insert(e.id);
  auto [u, still] = unprotected_passwords_unseal_all(data.passwords);
  if (u + still > 0)
    app::session_log_line(app::LogLevel::Debug, kTarget,
                          fmt::format("{}: unsealed {}, {} still sealed", t_reloading ? "reload" : "load", u, still));
  for (const auto& e : data.passwords)
    if (!e.is_sealed() && e.abbreviation.empty() && e.password.empty()) ++notes.blank;
  notes.total = data.passwords.size();
  auto& s = store();
  std::lock_guard g(s.notes_mu);
  s.notes = std::move(notes);
  return false;
}

LoadNotes take_notes() {
  auto& s = store();
  std::lock_guard g(s.notes_mu);
  return std::exchange(s.notes, {});
}

}  // namespace

app::JsonFileSpec<UnprotectedPasswordData> Store::spec() {
  app::JsonFileSpec<UnprotectedPasswordData> spec;
  spec.file_name = std::string(kFile);
  spec.log_target = std::string(kTarget);
  spec.parse = [](std::string_view text) -> core::Result<UnprotectedPasswordData> {
    auto data = unprotected_password_data_from_json_str(text);
    if (data) app::ownership_check_foreign(kFile, data->ownerId);
    return data;
  };
  spec.serialize = [](const UnprotectedPasswordData& d) {
    auto text = unprotected_password_data_write_json(d);
    return text ? std::move(*text) : std::string();
  };
  spec.encode = encode_file;
  spec.after_load = after_load;
  spec.stamp_owner = [](UnprotectedPasswordData& d, const std::string& user) { d.ownerId = user; };
  spec.after_save = [] {
    auto& s = store();
    if (s.pending_sealed) fields_replace(std::exchange(s.pending, {}));
    s.pending_sealed = false;
    sync::sync_record_change(sync::SyncFileType::UnprotectedPasswords);
  };
  return spec;
}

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

void unprotected_passwords_init() { (void)store().file.snapshot(); }

StoreHold unprotected_passwords_lock() {
  (void)app::ensure_app_data_dir();
  return StoreHold(store().file.write());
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
  (void)app::ensure_app_data_dir();
  core::Status reloaded;
  {
    struct Reloading {
      Reloading() { t_reloading = true; }
      ~Reloading() { t_reloading = false; }
    } reloading;
    reloaded = store().file.reload();
  }
  if (auto st = std::move(reloaded); !st) {
    (void)take_notes();
    return core::err("Failed to reload data: " + st.error());
  }
  LoadNotes notes = take_notes();
  if (notes.blank > 0)
    app::session_log_line(app::LogLevel::Warn, kTarget,
                          fmt::format("reload: {} of {} entr{} blank (no trigger, no password) — likely an old "
                                      "build's strip; restore from a backup snapshot",
                                      notes.blank, notes.total, entries_word(notes.total, "y is", "ies are")));
  if (notes.heal.empty()) return {};
  // Entries found open on disk while sealing is on are written sealed now.
  auto hold = unprotected_passwords_lock();
  const std::string now = sync::utc_stamp_now();
  size_t healed = 0;
  for (auto& e : hold->passwords)
    if (notes.heal.count(e.id) && !e.is_sealed()) {
      e.updatedAt = now;
      ++healed;
    }
  if (auto st = unprotected_passwords_save(std::move(hold)); !st) return core::err("Heal save failed: " + st.error());
  app::session_log_line(app::LogLevel::Info, kTarget,
                        fmt::format("heal: sealed {} plaintext entr{} at rest", healed, entries_word(healed, "y", "ies")));
  return {};
}

core::Status unprotected_passwords_save(StoreHold hold) { return store().file.save(std::move(hold.writer_)); }

core::Result<std::vector<UnprotectedPassword>> unprotected_passwords_snapshot() {
  (void)app::ensure_app_data_dir();
  auto snap = store().file.snapshot();
  std::vector<UnprotectedPassword> out;
  out.reserve(snap->passwords.size());
  for (const auto& e : snap->passwords)
    if (!e.is_sealed()) out.push_back(e);
  return out;
}

namespace {

template <typename Pred>
std::optional<UnprotectedPassword> first_open(Pred pred) {
  // Read on the keystroke path: no folder is made here, a missing file reads empty.
  auto snap = store().file.snapshot();
  for (const auto& e : snap->passwords)
    if (!e.is_sealed() && pred(e)) return e;
  return std::nullopt;
}

}  // namespace

core::Result<std::optional<UnprotectedPassword>> unprotected_password_for_abbreviation(std::string_view word) {
  return first_open([&](const UnprotectedPassword& e) { return e.abbreviation == word; });
}

core::Result<std::optional<UnprotectedPassword>> unprotected_password_open_copy(std::string_view id) {
  return first_open([&](const UnprotectedPassword& e) { return e.id == id; });
}

uint64_t unprotected_passwords_revision() { return store().file.generation(); }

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
    unprotected_passwords_forget();
  }
}

void unprotected_passwords_forget() {
  store().file.reset();
  fields_replace({});
}

}  // namespace quillon::unprotected_passwords
