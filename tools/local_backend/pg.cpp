#include "local_backend/pg.h"

#include <libpq-fe.h>

#include <cstring>

namespace quillon::local_backend {

namespace {

constexpr auto kAcquireWait = std::chrono::seconds(30);
// The advisory lock the migrations run under (any fixed number of ours).
constexpr const char* kMigrationLockKey = "7260103001";

std::string first_line(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The schema, one entry a version; a version never changes once released.
const std::vector<const char*> kMigrations = {
    // 1: accounts, sessions, documents, the cloud files and public objects.
    R"sql(
CREATE TABLE users (
  id text PRIMARY KEY,
  ord bigint NOT NULL,
  email text NOT NULL UNIQUE,
  password_hash text NOT NULL,
  created_at text NOT NULL,
  providers jsonb NOT NULL DEFAULT '[]'
);
CREATE TABLE sessions (
  token text PRIMARY KEY,
  ord bigint NOT NULL,
  user_id text NOT NULL,
  expires_at bigint NOT NULL,
  id text NOT NULL DEFAULT '',
  device_fingerprint text NOT NULL DEFAULT '',
  device_name text,
  created_at text NOT NULL DEFAULT '',
  last_verified text NOT NULL DEFAULT ''
);
CREATE INDEX sessions_by_user ON sessions (user_id);
CREATE TABLE documents (
  name text PRIMARY KEY,
  body text NOT NULL
);
CREATE TABLE cloud_files (
  user_id text NOT NULL,
  folder text COLLATE "C" NOT NULL,
  name text COLLATE "C" NOT NULL,
  bytes bytea NOT NULL,
  sha256 text NOT NULL,
  version bigint NOT NULL,
  modified timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, folder, name)
);
-- lz4: fast enough that a sealed (incompressible) file costs next to
-- nothing, and a plain one is stored in far fewer chunks.
ALTER TABLE cloud_files ALTER COLUMN bytes SET COMPRESSION lz4;
CREATE TABLE cloud_folders (
  user_id text NOT NULL,
  folder text COLLATE "C" NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, folder)
);
CREATE TABLE public_objects (
  path text PRIMARY KEY,
  bytes bytea NOT NULL
);
)sql",
    // 2: the relay across instances.
    R"sql(
CREATE TABLE relay_grants (
  token text PRIMARY KEY,
  kind text NOT NULL,
  user_id text NOT NULL,
  device text NOT NULL,
  topic text NOT NULL,
  expiry bigint NOT NULL
);
CREATE TABLE relay_instances (
  instance text PRIMARY KEY,
  alive_at bigint NOT NULL
);
CREATE TABLE relay_listeners (
  peer text PRIMARY KEY,
  instance text NOT NULL,
  topic text NOT NULL
);
CREATE INDEX relay_listeners_by_topic ON relay_listeners (topic);
CREATE TABLE relay_sends (
  device text PRIMARY KEY,
  minute bigint NOT NULL,
  count bigint NOT NULL
);
CREATE TABLE relay_messages (
  id bigserial PRIMARY KEY,
  body text NOT NULL,
  created_at bigint NOT NULL
);
)sql",
};

}  // namespace

PgResult::~PgResult() {
  if (r_) PQclear(r_);
}
int PgResult::rows() const { return PQntuples(r_); }
std::string PgResult::text(int row, int col) const {
  return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
}
bool PgResult::is_null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
int64_t PgResult::integer(int row, int col) const {
  std::string t = text(row, col);
  return t.empty() ? 0 : std::stoll(t);
}
int64_t PgResult::affected() const {
  const char* n = PQcmdTuples(r_);
  return n && *n ? std::stoll(n) : 0;
}

PgLease::~PgLease() {
  // A connection left inside a transaction (a step cut short) is not handed
  // to the next user: it is closed, which rolls the transaction back.
  if (conn_)
    pool_->give_back(conn_, PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE);
}

core::Result<PgResult> PgLease::exec(const std::string& sql, const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const auto& p : params) {
    values.push_back(p.null ? nullptr : p.value.data());
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  auto run = [&] {
    return PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                        formats.data(), /*resultFormat=*/1);
  };
  PGresult* r = run();
  auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
  if (failed && was_idle_ && !used_ && PQstatus(conn_) != CONNECTION_OK) {
    // A pooled connection that the server closed while it waited (the
    // database restarted): the statement never reached a server, so it runs
    // once more on a connection made afresh.
    PQclear(r);
    r = nullptr;
    PQreset(conn_);
    if (PQstatus(conn_) == CONNECTION_OK) r = run();
    status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  }
  used_ = true;
  PgResult out(r);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    pool_->note(true);
    return out;
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    pool_->note(false);
    return core::err(std::string(kDatabaseUnavailable) + ": " + first_line(PQerrorMessage(conn_)));
  }
  return core::err("database error: " + first_line(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)));
}

core::Result<PgResult> PgLease::script(const std::string& sql) {
  PGresult* r = PQexec(conn_, sql.c_str());
  PgResult out(r);
  const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
  if (PQstatus(conn_) != CONNECTION_OK) {
    pool_->note(false);
    return core::err(std::string(kDatabaseUnavailable) + ": " + first_line(PQerrorMessage(conn_)));
  }
  return core::err("database error: " + first_line(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)));
}

core::Result<std::shared_ptr<PgPool>> PgPool::open(std::string conninfo, size_t max_connections) {
  std::shared_ptr<PgPool> pool(new PgPool(std::move(conninfo), max_connections == 0 ? 1 : max_connections));
  auto lease = pool->acquire();
  if (!lease) return std::move(lease).take_error();
  return pool;
}

PgPool::~PgPool() {
  for (auto* c : idle_) PQfinish(c);
}

core::Result<pg_conn*> PgPool::connect_dedicated() {
  pg_conn* c = PQconnectdb(conninfo_.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string why = first_line(PQerrorMessage(c));
    PQfinish(c);
    note(false);
    return core::err(std::string(kDatabaseUnavailable) + ": " + why);
  }
  // The server's notices ("... already exists, skipping") are not ours to print.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  note(true);
  return c;
}

core::Result<PgLease> PgPool::acquire() {
  std::unique_lock l(mu_);
  if (!cv_.wait_for(l, kAcquireWait, [this] { return !idle_.empty() || open_ < max_; }))
    return core::err("database error: every connection of the pool stayed busy");
  if (!idle_.empty()) {
    pg_conn* c = idle_.back();
    idle_.pop_back();
    return PgLease(this, c, /*was_idle=*/true);
  }
  ++open_;
  l.unlock();
  auto c = connect_dedicated();
  if (!c) {
    std::lock_guard g(mu_);
    --open_;
    cv_.notify_one();
    return std::move(c).take_error();
  }
  return PgLease(this, *c);
}

void PgPool::give_back(pg_conn* conn, bool broken) {
  std::vector<pg_conn*> drop;
  {
    std::lock_guard l(mu_);
    if (broken) {
      // The others most likely broke with it (a restarted server): each is
      // opened afresh when next needed.
      drop.swap(idle_);
      drop.push_back(conn);
      open_ -= drop.size();
    } else {
      idle_.push_back(conn);
    }
  }
  for (auto* c : drop) PQfinish(c);
  cv_.notify_all();
}

void PgPool::note(bool reachable) {
  std::lock_guard l(mu_);
  down_ = !reachable;
}

bool PgPool::down() const {
  std::lock_guard l(mu_);
  return down_;
}

core::Result<PgResult> PgPool::exec(const std::string& sql, const std::vector<PgParam>& params) {
  auto lease = acquire();
  if (!lease) return std::move(lease).take_error();
  return lease->exec(sql, params);
}

core::Status PgPool::transaction(const std::function<core::Status(PgLease&)>& fn) {
  auto lease = acquire();
  if (!lease) return std::move(lease).take_error();
  if (auto b = lease->exec("BEGIN"); !b) return std::move(b).take_error();
  core::Status st = fn(*lease);
  if (!st) {
    (void)lease->exec("ROLLBACK");
    return st;
  }
  if (auto c = lease->exec("COMMIT"); !c) return std::move(c).take_error();
  return core::ok_status();
}

core::Result<int64_t> pg_schema_version(PgPool& pool) {
  auto r = pool.exec("SELECT coalesce(max(version), 0)::text FROM quillon_schema");
  if (!r) return std::move(r).take_error();
  return r->integer(0, 0);
}

core::Status pg_migrate(PgPool& pool) {
  auto lease = pool.acquire();
  if (!lease) return std::move(lease).take_error();
  // A session lock: a second instance waits here until the first is done,
  // then finds nothing left to do.
  if (auto l = lease->exec(std::string("SELECT pg_advisory_lock(") + kMigrationLockKey + ")"); !l)
    return std::move(l).take_error();
  auto run = [&]() -> core::Status {
    if (auto t = lease->exec("CREATE TABLE IF NOT EXISTS quillon_schema (version integer PRIMARY KEY, "
                             "applied_at timestamptz NOT NULL DEFAULT now())");
        !t)
      return std::move(t).take_error();
    auto v = lease->exec("SELECT coalesce(max(version), 0)::text FROM quillon_schema");
    if (!v) return std::move(v).take_error();
    for (size_t i = static_cast<size_t>(v->integer(0, 0)); i < kMigrations.size(); ++i) {
      if (auto b = lease->exec("BEGIN"); !b) return std::move(b).take_error();
      std::string failure;
      if (auto step = lease->script(kMigrations[i]); !step)
        failure = step.error();
      else if (auto mark = lease->exec("INSERT INTO quillon_schema (version) VALUES ($1::integer)",
                                       {std::to_string(i + 1)});
               !mark)
        failure = mark.error();
      if (!failure.empty()) {
        (void)lease->exec("ROLLBACK");
        return core::err("migration " + std::to_string(i + 1) + " failed: " + failure);
      }
      if (auto c = lease->exec("COMMIT"); !c) return std::move(c).take_error();
    }
    return core::ok_status();
  };
  core::Status st = run();
  (void)lease->exec(std::string("SELECT pg_advisory_unlock(") + kMigrationLockKey + ")");
  return st;
}

}  // namespace quillon::local_backend
