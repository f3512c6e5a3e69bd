// The local backend's data folder: users (Argon2id password hashes, linked
// identities), live sessions, the test switches, and the documents of the
// other functions (sign-in codes, USB keys, password resets). Every read goes to the files afresh, so an
// add-user run beside a running server is seen at the next request. Writes are
// atomic (0600). A file with a member of the wrong type is "<name> is not
// readable", as one of the wrong shape. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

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

// The data folder's lock (flock on its "store.lock"), held while it lives.
// Every read-modify-write of the folder's files holds it, in the server and in
// add-user alike, so no change overwrites another.
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {}
  FolderLock(FolderLock&& o) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

 private:
  int fd_ = -1;
};

inline constexpr const char* kLockFileName = "store.lock";

class Store {
 public:
  explicit Store(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const std::filesystem::path& dir() const { return dir_; }

  // Creates the folder (0700) when missing.
  core::Status ensure_dir() const;
  // Waits for the folder's lock.
  core::Result<FolderLock> lock() const;

  core::Result<std::vector<User>> users() const;
  // The user with this e-mail (compared normalized); none when absent; the
  // error when users.json is not readable.
  core::Result<std::optional<User>> find_user(std::string_view email) const;
  std::optional<User> user_by_email(std::string_view email) const;
  // Adds a user; refuses an e-mail that is already there (compared after
  // trimming and lower-casing).
  core::Result<User> add_user(std::string_view email, std::string_view password) const;
  bool verify_password(const User& user, std::string_view password) const;
  // Replaces users.json (the caller holds the folder's lock).
  core::Status put_users(const std::vector<User>& users) const;

  // A JSON document of the folder (an empty object when the file is
  // missing); "<name> is not readable" when it is not a JSON object.
  core::Result<nlohmann::json> document(std::string_view name) const;
  // Replaces it (the caller holds the folder's lock).
  core::Status put_document(std::string_view name, const nlohmann::ordered_json& doc) const;

  core::Result<std::vector<Session>> sessions() const;
  // The live session with this token, none when absent or expired; the
  // error when sessions.json is not readable.
  core::Result<std::optional<Session>> find_live_session(std::string_view token) const;
  // The same, none also when sessions.json is not readable.
  std::optional<Session> live_session(std::string_view token) const;
  core::Status put_sessions(const std::vector<Session>& sessions) const;

  // faults.json as read now (null when absent or unreadable).
  nlohmann::json faults() const;

 private:
  std::filesystem::path dir_;
};

std::string normalize_email(std::string_view email);
std::string new_uuid_v4();
// 32 random bytes as 64 lower-case hex digits.
std::string new_secret_hex();
// The encoded Argon2id hash of a password.
core::Result<std::string> hash_password(std::string_view password);

}  // namespace quillon::local_backend
