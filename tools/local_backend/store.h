// What the local backend keeps: users (Argon2id password hashes, linked
// identities), live sessions, the account's cloud files, and the documents of
// the other functions (sign-in codes, USB keys, password resets, shares...).
// Two stores keep it: the data folder's files (the default) and a PostgreSQL
// database (pg_store.h); the test switches (faults.json, relay.json,
// gates.json) and the mail outbox are always files of the data folder.
//
// The file store: every read goes to the files afresh, so an add-user run
// beside a running server is seen at the next request. Writes are atomic
// (0600). A file with a member of the wrong type is "<name> is not readable",
// as one of the wrong shape. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "local_backend/cloud_files.h"

namespace quillon::local_backend {

struct User {
  std::string id;  // a UUID
  std::string email;
  std::string password_hash;  // Argon2id, encoded form; empty for an account without password
  std::string created_at;     // RFC 3339
  std::vector<std::string> providers = {};  // linked sign-in identities ("google", "azure")
};

struct Session {
  std::string token;
  std::string user_id;
  int64_t expires_at = 0;  // Unix seconds
  // The device session (set by the account functions' sign-in).
  std::string id = {};
  std::string device_fingerprint = {};
  std::optional<std::string> device_name = {};
  std::string created_at = {};     // RFC 3339
  std::string last_verified = {};  // RFC 3339
};

// The store's lock, held while it lives: flock on the data folder's
// "store.lock", or the database's advisory lock. Every read-modify-write of
// the users, sessions and documents holds it, in the server and in add-user
// alike, in every instance, so no change overwrites another.
class FolderLock {
 public:
  explicit FolderLock(std::function<void()> release) : release_(std::move(release)) {}
  FolderLock(FolderLock&& o) noexcept : release_(std::move(o.release_)) { o.release_ = nullptr; }
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock() {
    if (release_) release_();
  }

 private:
  std::function<void()> release_;
};

inline constexpr const char* kLockFileName = "store.lock";

// The records of a store. Each operation is whole: a reader sees a list as
// it was before or after a put, never half of one.
class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  virtual core::Result<FolderLock> lock() const = 0;
  virtual core::Result<std::vector<User>> users() const = 0;
  virtual core::Status put_users(const std::vector<User>& users) const = 0;
  virtual core::Result<nlohmann::json> document(std::string_view name) const = 0;
  virtual core::Status put_document(std::string_view name, const nlohmann::ordered_json& doc) const = 0;
  virtual core::Result<std::vector<Session>> sessions() const = 0;
  virtual core::Result<std::optional<Session>> session(std::string_view token) const = 0;
  virtual core::Status put_sessions(const std::vector<Session>& sessions) const = 0;
  virtual const CloudFiles& cloud() const = 0;
  // A public storage object ("<bucket>/<path>"), none when absent.
  virtual core::Result<std::optional<std::string>> public_object(const std::string& path) const = 0;
  // True while the store cannot be reached (its last attempt failed).
  virtual bool unavailable() const { return false; }
};

class Store {
 public:
  // The file store in this folder.
  explicit Store(std::filesystem::path dir);
  // Another store; `dir` still holds the switches and the mail outbox (empty:
  // none).
  Store(std::filesystem::path dir, std::shared_ptr<StoreBackend> backend);
  const std::filesystem::path& dir() const { return dir_; }
  const StoreBackend& backend() const { return *backend_; }
  bool is_database() const { return database_; }

  // Creates the folder (0700) when missing.
  core::Status ensure_dir() const;
  // Waits for the store's lock.
  core::Result<FolderLock> lock() const { return backend_->lock(); }

  core::Result<std::vector<User>> users() const { return backend_->users(); }
  // The user with this e-mail (compared normalized); none when absent; the
  // error when users.json is not readable.
  core::Result<std::optional<User>> find_user(std::string_view email) const;
  std::optional<User> user_by_email(std::string_view email) const;
  // Adds a user; refuses an e-mail that is already there (compared after
  // trimming and lower-casing).
  core::Result<User> add_user(std::string_view email, std::string_view password) const;
  bool verify_password(const User& user, std::string_view password) const;
  // Replaces users.json (the caller holds the folder's lock).
  core::Status put_users(const std::vector<User>& users) const { return backend_->put_users(users); }

  // A JSON document of the store (an empty object when it is missing);
  // "<name> is not readable" when it is not a JSON object.
  core::Result<nlohmann::json> document(std::string_view name) const { return backend_->document(name); }
  // Replaces it (the caller holds the store's lock).
  core::Status put_document(std::string_view name, const nlohmann::ordered_json& doc) const {
    return backend_->put_document(name, doc);
  }
  // A switch file of the data folder (relay.json, gates.json) as
  // document() reads it; an empty object without a data folder.
  core::Result<nlohmann::json> switch_document(std::string_view name) const;

  core::Result<std::vector<Session>> sessions() const { return backend_->sessions(); }
  // The live session with this token, none when absent or expired; the
  // error when sessions.json is not readable.
  core::Result<std::optional<Session>> find_live_session(std::string_view token) const;
  // The same, none also when sessions.json is not readable.
  std::optional<Session> live_session(std::string_view token) const;
  core::Status put_sessions(const std::vector<Session>& sessions) const { return backend_->put_sessions(sessions); }

  // The accounts' cloud files.
  const CloudFiles& cloud() const { return backend_->cloud(); }

  // faults.json as read now (null when absent or unreadable).
  nlohmann::json faults() const;

 private:
  std::filesystem::path dir_;
  std::shared_ptr<StoreBackend> backend_;
  bool database_ = false;
};

// Reads an entry's optional members; false when one is there with another
// type (the record is then not readable, rather than read wrong).
bool text_member(const nlohmann::json& o, const char* key, std::string& out);
bool integer_member(const nlohmann::json& o, const char* key, int64_t& out);

// The file store's cloud files, under <dir>/sync_storage/<user id>/; every
// change holds the folder's lock (`lock`).
std::unique_ptr<CloudFiles> make_file_cloud(std::filesystem::path dir,
                                            std::function<core::Result<FolderLock>()> lock);

std::string normalize_email(std::string_view email);
std::string new_uuid_v4();
// 32 random bytes as 64 lower-case hex digits.
std::string new_secret_hex();
// The encoded Argon2id hash of a password.
core::Result<std::string> hash_password(std::string_view password);

}  // namespace quillon::local_backend
