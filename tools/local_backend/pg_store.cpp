#include "local_backend/pg_store.h"

#include <nlohmann/json.hpp>

#include "local_backend/account_common.h"

namespace quillon::local_backend {

namespace {

using nlohmann::json;

// The store lock's advisory key (a fixed number of ours).
constexpr const char* kStoreLockSql = "SELECT pg_advisory_lock(7260103002)";
constexpr const char* kStoreUnlockSql = "SELECT pg_advisory_unlock(7260103002)";
// The key space of one account's cloud steps.
constexpr const char* kCloudLockSql = "SELECT pg_advisory_xact_lock(72601030, hashtext($1))";

core::WallTime from_ms(int64_t ms) { return core::WallTime(std::chrono::milliseconds(ms)); }

std::pair<std::string, std::string> split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// A statement runner: the account's step's own connection, or the pool.
class Runner {
 public:
  explicit Runner(PgPool& pool, PgLease* lease = nullptr) : pool_(pool), lease_(lease) {}
  core::Result<PgResult> exec(const std::string& sql, const std::vector<PgParam>& params = {}) {
    return lease_ ? lease_->exec(sql, params) : pool_.exec(sql, params);
  }

 private:
  PgPool& pool_;
  PgLease* lease_;
};

class PgTree final : public CloudTree {
 public:
  PgTree(PgPool& pool, std::string user, PgLease* lease = nullptr) : db_(pool, lease), user_(std::move(user)) {}

  core::Result<std::optional<StoredFile>> read(const std::string& path) override {
    auto [folder, name] = split(path);
    auto r = db_.exec("SELECT bytes, sha256 FROM cloud_files WHERE user_id = $1 AND folder = $2 AND name = $3",
                      {user_, folder, name});
    if (!r) return std::move(r).take_error();
    if (r->rows() == 0) return std::optional<StoredFile>();
    return std::optional<StoredFile>(StoredFile{r->text(0, 0), r->text(0, 1)});
  }

  core::Result<WriteOutcome> write(const std::string& path, const std::string& bytes, const Expect& expect) override {
    auto [folder, name] = split(path);
    const std::string sha = sha256_hex(bytes);
    auto r = [&]() -> core::Result<PgResult> {
    switch (expect.kind) {
      case Expect::Kind::Any:
        return db_.exec(
            "INSERT INTO cloud_files (user_id, folder, name, bytes, sha256, version) VALUES ($1, $2, $3, $4, $5, 1) "
            "ON CONFLICT (user_id, folder, name) DO UPDATE SET bytes = EXCLUDED.bytes, sha256 = EXCLUDED.sha256, "
            "version = cloud_files.version + 1, modified = now()",
            {user_, folder, name, PgParam::bytes(bytes), sha});
      case Expect::Kind::None:
        return db_.exec(
            "INSERT INTO cloud_files (user_id, folder, name, bytes, sha256, version) VALUES ($1, $2, $3, $4, $5, 1) "
            "ON CONFLICT (user_id, folder, name) DO NOTHING",
            {user_, folder, name, PgParam::bytes(bytes), sha});
      case Expect::Kind::Sha:
        break;
    }
    return db_.exec(
            "UPDATE cloud_files SET bytes = $4, sha256 = $5, version = version + 1, modified = now() "
            "WHERE user_id = $1 AND folder = $2 AND name = $3 AND sha256 = $6",
            {user_, folder, name, PgParam::bytes(bytes), sha, expect.sha256});
    }();
    if (!r) return std::move(r).take_error();
    return r->affected() == 1 ? WriteOutcome::Written : WriteOutcome::Stale;
  }

  core::Result<bool> remove(const std::string& path) override {
    auto [folder, name] = split(path);
    auto r = db_.exec("DELETE FROM cloud_files WHERE user_id = $1 AND folder = $2 AND name = $3", {user_, folder, name});
    if (!r) return std::move(r).take_error();
    return r->affected() > 0;
  }

  core::Result<std::vector<CloudEntry>> files(const std::string& folder) override {
    auto r = db_.exec(
        "SELECT name, octet_length(bytes)::text, (extract(epoch FROM modified) * 1000)::bigint::text "
        "FROM cloud_files WHERE user_id = $1 AND folder = $2 AND left(name, 1) <> '.' ORDER BY name",
        {user_, folder});
    if (!r) return std::move(r).take_error();
    std::vector<CloudEntry> out;
    for (int i = 0; i < r->rows(); ++i)
      out.push_back({r->text(i, 0), static_cast<uint64_t>(r->integer(i, 1)), from_ms(r->integer(i, 2))});
    return out;
  }

  core::Result<std::vector<CloudEntry>> folders(const std::string& folder) override {
    // A folder is there when it was made or holds a file somewhere below.
    const std::string prefix = folder.empty() ? "" : folder + "/";
    auto r = db_.exec(
        "SELECT n, (extract(epoch FROM min(t)) * 1000)::bigint::text FROM ("
        "  SELECT split_part(substr(folder, length($2) + 1), '/', 1) AS n, created_at AS t FROM cloud_folders"
        "   WHERE user_id = $1 AND starts_with(folder, $2)"
        "  UNION ALL"
        "  SELECT split_part(substr(folder, length($2) + 1), '/', 1), modified FROM cloud_files"
        "   WHERE user_id = $1 AND starts_with(folder, $2)"
        ") s WHERE n <> '' GROUP BY n ORDER BY n COLLATE \"C\"",
        {user_, prefix});
    if (!r) return std::move(r).take_error();
    std::vector<CloudEntry> out;
    for (int i = 0; i < r->rows(); ++i) out.push_back({r->text(i, 0), 0, from_ms(r->integer(i, 1))});
    return out;
  }

  core::Status make_folder(const std::string& folder) override {
    auto r = db_.exec("INSERT INTO cloud_folders (user_id, folder) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                      {user_, folder});
    if (!r) return std::move(r).take_error();
    return core::ok_status();
  }

  core::Status copy(const std::string& from, const std::string& to) override {
    auto [ff, fn] = split(from);
    auto [tf, tn] = split(to);
    auto r = db_.exec(
        "INSERT INTO cloud_files (user_id, folder, name, bytes, sha256, version) "
        "SELECT user_id, $4, $5, bytes, sha256, 1 FROM cloud_files WHERE user_id = $1 AND folder = $2 AND name = $3 "
        "ON CONFLICT (user_id, folder, name) DO UPDATE SET bytes = EXCLUDED.bytes, sha256 = EXCLUDED.sha256, "
        "version = cloud_files.version + 1, modified = now()",
        {user_, ff, fn, tf, tn});
    if (!r) return std::move(r).take_error();
    return core::ok_status();
  }

  core::Status remove_tree(const std::string& folder) override {
    for (const char* table : {"cloud_files", "cloud_folders"}) {
      auto r = db_.exec(std::string("DELETE FROM ") + table +
                            " WHERE user_id = $1 AND (folder = $2 OR starts_with(folder, $2 || '/'))",
                        {user_, folder});
      if (!r) return std::move(r).take_error();
    }
    return core::ok_status();
  }

 private:
  Runner db_;
  std::string user_;
};

class PgCloud final : public CloudFiles {
 public:
  explicit PgCloud(PgPool& pool) : pool_(pool) {}
  std::unique_ptr<CloudTree> tree(const std::string& user) const override {
    return std::make_unique<PgTree>(pool_, user);
  }
  core::Status atomically(const std::string& user, const std::function<bool(CloudTree&)>& fn) const override {
    bool ran = false, commit = false;
    auto st = pool_.transaction([&](PgLease& lease) -> core::Status {
      if (auto l = lease.exec(kCloudLockSql, {user}); !l) return std::move(l).take_error();
      PgTree tree(pool_, user, &lease);
      ran = true;
      commit = fn(tree);
      return commit ? core::ok_status() : core::err("rolled back");
    });
    // A step that answered a refusal was rolled back: its answer stands.
    if (!commit && ran && !pool_.down()) return core::ok_status();
    return st;
  }

 private:
  PgPool& pool_;
};

class PgStore final : public StoreBackend {
 public:
  explicit PgStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)), cloud_(*pool_) {}

  core::Result<FolderLock> lock() const override {
    // One waiter per instance holds a connection; the others wait here.
    auto held = std::make_shared<std::unique_lock<std::mutex>>(lock_mu_);
    auto lease = pool_->acquire();
    if (!lease) return std::move(lease).take_error();
    if (auto r = lease->exec(kStoreLockSql); !r) return std::move(r).take_error();
    auto conn = std::make_shared<PgLease>(std::move(lease).value());
    return FolderLock([held, conn] {
      (void)conn->exec(kStoreUnlockSql);
    });
  }

  core::Result<std::vector<User>> users() const override {
    auto r = pool_->exec("SELECT id, email, password_hash, created_at, providers::text FROM users ORDER BY ord");
    if (!r) return std::move(r).take_error();
    std::vector<User> out;
    for (int i = 0; i < r->rows(); ++i) {
      User u{r->text(i, 0), r->text(i, 1), r->text(i, 2), r->text(i, 3)};
      auto providers = json::parse(r->text(i, 4), nullptr, false);
      if (providers.is_array())
        for (const auto& p : providers)
          if (p.is_string()) u.providers.push_back(p.get<std::string>());
      out.push_back(std::move(u));
    }
    return out;
  }

  core::Status put_users(const std::vector<User>& users) const override {
    json rows = json::array();
    int64_t ord = 0;
    for (const auto& u : users)
      rows.push_back({{"ord", ++ord}, {"id", u.id}, {"email", u.email}, {"password_hash", u.password_hash},
                      {"created_at", u.created_at}, {"providers", u.providers}});
    const std::string text = rows.dump(-1, ' ', false, json::error_handler_t::replace);
    return pool_->transaction([&](PgLease& db) -> core::Status {
      if (auto r = db.exec("DELETE FROM users"); !r) return std::move(r).take_error();
      auto r = db.exec(
          "INSERT INTO users (ord, id, email, password_hash, created_at, providers) "
          "SELECT ord, id, email, password_hash, created_at, providers FROM jsonb_to_recordset($1::jsonb) "
          "AS x(ord bigint, id text, email text, password_hash text, created_at text, providers jsonb)",
          {text});
      if (!r) return std::move(r).take_error();
      return core::ok_status();
    });
  }

  core::Result<json> document(std::string_view name) const override {
    auto r = pool_->exec("SELECT body FROM documents WHERE name = $1", {std::string(name)});
    if (!r) return std::move(r).take_error();
    if (r->rows() == 0) return json::object();
    auto j = json::parse(r->text(0, 0), nullptr, false);
    if (!j.is_object()) return core::err(std::string(name) + " is not readable");
    return j;
  }

  core::Status put_document(std::string_view name, const nlohmann::ordered_json& doc) const override {
    auto r = pool_->exec(
        "INSERT INTO documents (name, body) VALUES ($1, $2) ON CONFLICT (name) DO UPDATE SET body = EXCLUDED.body",
        {std::string(name), doc.dump()});
    if (!r) return std::move(r).take_error();
    return core::ok_status();
  }

  static constexpr const char* kSessionColumns =
      "token, user_id, expires_at::text, id, device_fingerprint, device_name, created_at, last_verified";

  static Session session_of(const PgResult& r, int i) {
    Session s{r.text(i, 0), r.text(i, 1), r.integer(i, 2), r.text(i, 3), r.text(i, 4)};
    if (!r.is_null(i, 5)) s.device_name = r.text(i, 5);
    s.created_at = r.text(i, 6);
    s.last_verified = r.text(i, 7);
    return s;
  }

  core::Result<std::vector<Session>> sessions() const override {
    auto r = pool_->exec(std::string("SELECT ") + kSessionColumns + " FROM sessions ORDER BY ord");
    if (!r) return std::move(r).take_error();
    std::vector<Session> out;
    for (int i = 0; i < r->rows(); ++i) out.push_back(session_of(*r, i));
    return out;
  }

  core::Result<std::optional<Session>> session(std::string_view token) const override {
    auto r = pool_->exec(std::string("SELECT ") + kSessionColumns + " FROM sessions WHERE token = $1",
                         {std::string(token)});
    if (!r) return std::move(r).take_error();
    if (r->rows() == 0) return std::optional<Session>();
    return std::optional<Session>(session_of(*r, 0));
  }

  core::Status put_sessions(const std::vector<Session>& sessions) const override {
    json rows = json::array();
    int64_t ord = 0;
    for (const auto& s : sessions)
      rows.push_back({{"ord", ++ord}, {"token", s.token}, {"user_id", s.user_id}, {"expires_at", s.expires_at},
                      {"id", s.id}, {"device_fingerprint", s.device_fingerprint},
                      {"device_name", s.device_name ? json(*s.device_name) : json(nullptr)},
                      {"created_at", s.created_at}, {"last_verified", s.last_verified}});
    const std::string text = rows.dump(-1, ' ', false, json::error_handler_t::replace);
    return pool_->transaction([&](PgLease& db) -> core::Status {
      if (auto r = db.exec("DELETE FROM sessions"); !r) return std::move(r).take_error();
      auto r = db.exec(
          "INSERT INTO sessions (ord, token, user_id, expires_at, id, device_fingerprint, device_name, created_at, "
          "last_verified) SELECT ord, token, user_id, expires_at, id, device_fingerprint, device_name, created_at, "
          "last_verified FROM jsonb_to_recordset($1::jsonb) AS x(ord bigint, token text, user_id text, "
          "expires_at bigint, id text, device_fingerprint text, device_name text, created_at text, "
          "last_verified text) ON CONFLICT (token) DO NOTHING",
          {text});
      if (!r) return std::move(r).take_error();
      return core::ok_status();
    });
  }

  const CloudFiles& cloud() const override { return cloud_; }

  core::Result<std::optional<std::string>> public_object(const std::string& path) const override {
    auto r = pool_->exec("SELECT bytes FROM public_objects WHERE path = $1", {path});
    if (!r) return std::move(r).take_error();
    if (r->rows() == 0) return std::optional<std::string>();
    return std::optional<std::string>(r->text(0, 0));
  }

  bool unavailable() const override { return pool_->down(); }

  const std::shared_ptr<PgPool>& pool() const { return pool_; }

 private:
  std::shared_ptr<PgPool> pool_;
  PgCloud cloud_;
  mutable std::mutex lock_mu_;
};

}  // namespace

std::shared_ptr<StoreBackend> make_pg_store(std::shared_ptr<PgPool> pool) {
  return std::make_shared<PgStore>(std::move(pool));
}

core::Result<Store> open_database_store(const std::string& conninfo, const std::filesystem::path& dir,
                                        size_t pool_size) {
  auto pool = PgPool::open(conninfo, pool_size);
  if (!pool) return std::move(pool).take_error();
  if (auto st = pg_migrate(**pool); !st) return std::move(st).take_error();
  return Store(dir, make_pg_store(std::move(*pool)));
}

core::Status put_public_object(const Store& store, const std::string& path, const std::string& bytes) {
  auto pool = pool_of(store);
  if (!pool) return core::err("publish needs a database store");
  size_t parts = 0, start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part.starts_with('.') || part.find('\0') != std::string::npos)
      return core::err("invalid object path: " + path);
    ++parts;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts < 2) return core::err("invalid object path: " + path);
  auto r = pool->exec(
      "INSERT INTO public_objects (path, bytes) VALUES ($1, $2) ON CONFLICT (path) DO UPDATE SET bytes = EXCLUDED.bytes",
      {path, PgParam::bytes(bytes)});
  if (!r) return std::move(r).take_error();
  return core::ok_status();
}

std::shared_ptr<PgPool> pool_of(const Store& store) {
  auto* pg = dynamic_cast<const PgStore*>(&store.backend());
  return pg ? pg->pool() : nullptr;
}

}  // namespace quillon::local_backend
