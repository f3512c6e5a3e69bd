#include "local_backend/store.h"

#include <argon2.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstring>
#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/env.h"
#include "core/clock.h"

namespace quillon::local_backend {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kArgonTime = 2;
constexpr uint32_t kArgonMemoryKiB = 19456;
constexpr uint32_t kArgonLanes = 1;
constexpr size_t kSaltLen = 16;
constexpr size_t kHashLen = 32;

void fill_random(uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = ::getrandom(out, n, 0);
    if (got <= 0) continue;
    out += got;
    n -= static_cast<size_t>(got);
  }
}

std::optional<nlohmann::json> read_json(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  auto j = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

bool text_member(const nlohmann::json& o, const char* key, std::string& out) {
  auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool integer_member(const nlohmann::json& o, const char* key, int64_t& out) {
  auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}


namespace {

core::Status make_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return core::err("cannot create " + dir.string() + ": " + ec.message());
  fs::permissions(dir, fs::perms::owner_all, ec);
  return core::ok_status();
}

// The data folder's files.
class FileBackend final : public StoreBackend {
 public:
  explicit FileBackend(fs::path dir) : dir_(std::move(dir)), cloud_(make_file_cloud(dir_, [this] { return lock(); })) {}
  core::Result<FolderLock> lock() const override;
  core::Result<std::vector<User>> users() const override;
  core::Status put_users(const std::vector<User>& users) const override;
  core::Result<nlohmann::json> document(std::string_view name) const override;
  core::Status put_document(std::string_view name, const nlohmann::ordered_json& doc) const override;
  core::Result<std::vector<Session>> sessions() const override;
  core::Result<std::optional<Session>> session(std::string_view token) const override;
  core::Status put_sessions(const std::vector<Session>& sessions) const override;
  const CloudFiles& cloud() const override { return *cloud_; }
  core::Result<std::optional<std::string>> public_object(const std::string& path) const override;

 private:
  fs::path dir_;
  std::unique_ptr<CloudFiles> cloud_;
};

core::Result<FolderLock> FileBackend::lock() const {
  if (auto st = make_dir(dir_); !st) return std::move(st).take_error();
  fs::path p = dir_ / kLockFileName;
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return core::err("cannot open " + p.string() + ": " + std::strerror(errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    return core::err("cannot lock " + p.string() + ": " + std::strerror(e));
  }
  return FolderLock([fd] { ::close(fd); });
}

}  // namespace

std::string normalize_email(std::string_view email) {
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front()))) email.remove_prefix(1);
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back()))) email.remove_suffix(1);
  std::string out(email);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string new_uuid_v4() {
  uint8_t b[16];
  fill_random(b, sizeof b);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                     b[13], b[14], b[15]);
}

Store::Store(fs::path dir) : dir_(dir), backend_(std::make_shared<FileBackend>(std::move(dir))) {}

Store::Store(fs::path dir, std::shared_ptr<StoreBackend> backend)
    : dir_(std::move(dir)), backend_(std::move(backend)), database_(true) {}

core::Status Store::ensure_dir() const {
  if (dir_.empty()) return core::ok_status();
  return make_dir(dir_);
}

core::Result<nlohmann::json> Store::switch_document(std::string_view name) const {
  if (dir_.empty()) return nlohmann::json::object();
  fs::path p = dir_ / std::string(name);
  std::error_code ec;
  if (!fs::exists(p, ec)) return nlohmann::json::object();
  auto j = read_json(p);
  if (!j || !j->is_object()) return core::err(std::string(name) + " is not readable");
  return *j;
}

core::Result<std::vector<User>> FileBackend::users() const {
  std::vector<User> out;
  fs::path p = dir_ / "users.json";
  std::error_code ec;
  if (!fs::exists(p, ec)) return out;
  auto j = read_json(p);
  if (!j || !j->is_object() || !j->contains("users") || !(*j)["users"].is_array())
    return core::err("users.json is not readable");
  for (const auto& u : (*j)["users"]) {
    if (!u.is_object()) continue;
    User one;
    if (!text_member(u, "id", one.id) || !text_member(u, "email", one.email) ||
        !text_member(u, "passwordHash", one.password_hash) || !text_member(u, "createdAt", one.created_at))
      return core::err("users.json is not readable");
    if (auto ids = u.find("identities"); ids != u.end()) {
      if (!ids->is_array()) return core::err("users.json is not readable");
      for (const auto& id : *ids) {
        std::string provider;
        if (!id.is_object() || !text_member(id, "provider", provider) || provider.empty())
          return core::err("users.json is not readable");
        one.providers.push_back(std::move(provider));
      }
    }
    out.push_back(std::move(one));
  }
  return out;
}

core::Result<std::optional<User>> Store::find_user(std::string_view email) const {
  auto all = users();
  if (!all) return std::move(all).take_error();
  std::string want = normalize_email(email);
  for (auto& u : *all)
    if (u.email == want) return std::optional<User>(u);
  return std::optional<User>();
}

std::optional<User> Store::user_by_email(std::string_view email) const {
  auto u = find_user(email);
  return u ? *u : std::nullopt;
}

core::Result<std::string> hash_password(std::string_view password) {
  uint8_t salt[kSaltLen];
  fill_random(salt, sizeof salt);
  size_t enc_len = argon2_encodedlen(kArgonTime, kArgonMemoryKiB, kArgonLanes, kSaltLen, kHashLen, Argon2_id);
  std::string encoded(enc_len, '\0');
  int rc = argon2id_hash_encoded(kArgonTime, kArgonMemoryKiB, kArgonLanes, password.data(), password.size(),
                                 salt, kSaltLen, kHashLen, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return core::err(std::string("password hashing failed: ") + argon2_error_message(rc));
  encoded.resize(std::strlen(encoded.c_str()));
  return encoded;
}

std::string new_secret_hex() {
  uint8_t b[32];
  fill_random(b, sizeof b);
  std::string out;
  for (uint8_t c : b) out += fmt::format("{:02x}", c);
  return out;
}

core::Result<User> Store::add_user(std::string_view email, std::string_view password) const {
  std::string e = normalize_email(email);
  if (e.empty() || e.find('@') == std::string::npos) return core::err("invalid e-mail address");
  if (password.empty()) return core::err("the password is empty");
  auto encoded = hash_password(password);
  if (!encoded) return std::move(encoded).take_error();

  // Another add-user (or the server) may be changing the folder: the read,
  // the change and the write happen under its lock.
  auto held = lock();
  if (!held) return std::move(held).take_error();
  auto all = users();
  if (!all) return std::move(all).take_error();
  for (const auto& u : *all)
    if (u.email == e) return core::err("a user with this e-mail already exists");

  auto now = std::chrono::time_point_cast<std::chrono::seconds>(core::clock().utc_now());
  User user{new_uuid_v4(), e, *encoded, fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", now)};
  all->push_back(user);
  if (auto st = put_users(*all); !st) return std::move(st).take_error();
  return user;
}

core::Status FileBackend::put_users(const std::vector<User>& users) const {
  nlohmann::ordered_json doc;
  doc["users"] = nlohmann::ordered_json::array();
  for (const auto& u : users) {
    nlohmann::ordered_json one{{"id", u.id}, {"email", u.email}, {"passwordHash", u.password_hash},
                               {"createdAt", u.created_at}};
    if (!u.providers.empty()) {
      one["identities"] = nlohmann::ordered_json::array();
      for (const auto& p : u.providers) one["identities"].push_back({{"provider", p}});
    }
    doc["users"].push_back(std::move(one));
  }
  return core::env().write_file_atomic(dir_ / "users.json", doc.dump(2));
}

bool Store::verify_password(const User& user, std::string_view password) const {
  // An account made through an identity provider has no password to match.
  if (user.password_hash.empty()) return false;
  return argon2id_verify(user.password_hash.c_str(), password.data(), password.size()) == ARGON2_OK;
}

core::Result<nlohmann::json> FileBackend::document(std::string_view name) const {
  fs::path p = dir_ / std::string(name);
  std::error_code ec;
  if (!fs::exists(p, ec)) return nlohmann::json::object();
  auto j = read_json(p);
  if (!j || !j->is_object()) return core::err(std::string(name) + " is not readable");
  return *j;
}

core::Status FileBackend::put_document(std::string_view name, const nlohmann::ordered_json& doc) const {
  if (auto st = make_dir(dir_); !st) return st;
  return core::env().write_file_atomic(dir_ / std::string(name), doc.dump(2));
}

core::Result<std::vector<Session>> FileBackend::sessions() const {
  std::vector<Session> out;
  fs::path p = dir_ / "sessions.json";
  std::error_code ec;
  if (!fs::exists(p, ec)) return out;
  auto j = read_json(p);
  if (!j || !j->is_object() || !j->contains("sessions") || !(*j)["sessions"].is_array())
    return core::err("sessions.json is not readable");
  for (const auto& s : (*j)["sessions"]) {
    if (!s.is_object()) continue;
    Session one;
    bool ok = text_member(s, "token", one.token) && text_member(s, "userId", one.user_id) &&
              integer_member(s, "expiresAt", one.expires_at) && text_member(s, "id", one.id) &&
              text_member(s, "deviceFingerprint", one.device_fingerprint) &&
              text_member(s, "createdAt", one.created_at) && text_member(s, "lastVerified", one.last_verified);
    if (auto n = s.find("deviceName"); ok && n != s.end() && !n->is_null()) {
      ok = n->is_string();
      if (ok) one.device_name = n->get<std::string>();
    }
    if (!ok) return core::err("sessions.json is not readable");
    out.push_back(std::move(one));
  }
  return out;
}

core::Result<std::optional<Session>> FileBackend::session(std::string_view token) const {
  auto all = sessions();
  if (!all) return std::move(all).take_error();
  for (auto& s : *all)
    if (s.token == token) return std::optional<Session>(s);
  return std::optional<Session>();
}

core::Result<std::optional<std::string>> FileBackend::public_object(const std::string& path) const {
  fs::path p = dir_ / "storage" / path;
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::optional<std::string>();
  std::ifstream in(p, std::ios::binary);
  if (!in) return core::err("object unreadable");
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::optional<std::string>(std::move(ss).str());
}

core::Result<std::optional<Session>> Store::find_live_session(std::string_view token) const {
  // Every request asks: the store answers for the one token.
  if (token.empty()) {
    if (auto all = backend_->session(""); !all) return std::move(all).take_error();
    return std::optional<Session>();
  }
  auto s = backend_->session(token);
  if (!s) return std::move(s).take_error();
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    core::clock().utc_now().time_since_epoch()).count();
  if (*s && (*s)->expires_at > now) return s;
  return std::optional<Session>();
}

std::optional<Session> Store::live_session(std::string_view token) const {
  auto s = find_live_session(token);
  return s ? *s : std::nullopt;
}

core::Status FileBackend::put_sessions(const std::vector<Session>& sessions) const {
  if (auto st = make_dir(dir_); !st) return st;
  nlohmann::ordered_json doc;
  doc["sessions"] = nlohmann::ordered_json::array();
  for (const auto& s : sessions) {
    nlohmann::ordered_json one = {{"token", s.token}, {"userId", s.user_id}, {"expiresAt", s.expires_at}};
    if (!s.id.empty()) {
      one["id"] = s.id;
      one["deviceFingerprint"] = s.device_fingerprint;
      one["deviceName"] = s.device_name ? nlohmann::ordered_json(*s.device_name) : nlohmann::ordered_json(nullptr);
      one["createdAt"] = s.created_at;
      one["lastVerified"] = s.last_verified;
    }
    doc["sessions"].push_back(std::move(one));
  }
  return core::env().write_file_atomic(dir_ / "sessions.json", doc.dump(2));
}

nlohmann::json Store::faults() const {
  if (dir_.empty()) return nlohmann::json();
  auto j = read_json(dir_ / "faults.json");
  return j && j->is_object() ? *j : nlohmann::json();
}

}  // namespace quillon::local_backend
