// The unprotected password store: the process-wide list of entries from
// unprotected_passwords.json, loaded on first use and saved by atomic
// replacement. In memory every entry is open, except one whose sealed field
// does not open under the held zcrypt key: it stays sealed and is hidden from
// every reader (the snapshot leaves it out) until a later reload opens it.
// While the seal rollout is latched and a zcrypt key is held, every save
// writes every open entry sealed, reusing the stored field of an entry whose
// payload did not change, so unchanged entries keep their bytes.
//
// The store is a JsonFileStore (app/json_file_store.h): loading, setting an
// unreadable file aside, the atomic write and the reload all go through its
// one writers' lock, so a reload never replaces a save that landed after it
// read the file. Sealing happens as the file's text is made.
//
// First load: a missing file gives an empty store; a file that exists but
// does not read is set aside ("<name>.invalid-<UTC time>", ERROR) and the
// store starts empty; should the set-aside fail, saves are refused so the
// file is never replaced. A failed reload keeps the store as it was.
//
// Any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "app/json_file_store.h"
#include "core/result.h"
#include "crypto/bytes.h"
#include "unprotected_passwords/unprotected_password.h"

namespace quillon::unprotected_passwords {

using PasswordFileStore = app::JsonFileStore<UnprotectedPasswordData>;

// A hold on the store's writers' lock with a working copy of its content.
// Changes made through it are kept in memory when it is dropped; hand it to
// unprotected_passwords_save to write them.
class StoreHold {
 public:
  UnprotectedPasswordData& data() { return writer_.data(); }
  UnprotectedPasswordData* operator->() { return &writer_.data(); }

 private:
  friend StoreHold unprotected_passwords_lock();
  friend core::Status unprotected_passwords_save(StoreHold hold);
  explicit StoreHold(PasswordFileStore::Writer writer) : writer_(std::move(writer)) {}
  PasswordFileStore::Writer writer_;
};

std::filesystem::path unprotected_passwords_path();
// The file as it is: a missing file is an empty list without owner.
core::Result<UnprotectedPasswordData> unprotected_passwords_read_file();

// Forces the first load (start-up).
void unprotected_passwords_init();
// Locks the store (loading it on first use).
StoreHold unprotected_passwords_lock();

// Re-reads the file; see above. Errors: "Failed to reload data: " + cause,
// "Heal save failed: " + cause.
core::Status unprotected_passwords_reload();

// Opens one sealed entry with `key`. Errors: "Entry has no sealed payload",
// the base64 and decryption texts, "Deserialize password payload failed".
core::Status unprotected_password_unseal(UnprotectedPassword& entry, const crypto::Key32& key);
// (unsealed, still sealed) under the held zcrypt key.
std::pair<size_t, size_t> unprotected_passwords_unseal_all(std::vector<UnprotectedPassword>& entries);

// Writes the store and releases the hold.
core::Status unprotected_passwords_save(StoreHold hold);

// Copies of the open entries in store order.
core::Result<std::vector<UnprotectedPassword>> unprotected_passwords_snapshot();

// The expansion's lookups, copying one entry only: the first open entry
// whose abbreviation equals `word` exactly (disabled or not), and the open
// entry with this id. None when there is no such entry.
core::Result<std::optional<UnprotectedPassword>> unprotected_password_for_abbreviation(std::string_view word);
core::Result<std::optional<UnprotectedPassword>> unprotected_password_open_copy(std::string_view id);
// Moves on with every change of the entries (edits, reloads, resets), so a
// reader can keep what it derived from them until then.
uint64_t unprotected_passwords_revision();

// Adds one use to the open entry with this id and saves; a missing or sealed
// id changes nothing. Error: "Save error: " + cause.
core::Status unprotected_password_count_use(const std::string& id);

// Sign-out and user switch: reload the file; should it not read, forget the
// content (the next use loads it again and sets it aside).
void unprotected_passwords_user_reset();

// Forgets the content without touching the file: the next use loads again
// (the account's end, when its reload fails).
void unprotected_passwords_forget();

}  // namespace quillon::unprotected_passwords
