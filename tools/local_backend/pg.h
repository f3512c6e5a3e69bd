// A small libpq layer for the PostgreSQL store: parameterised statements only
// (outside input never becomes SQL text), a bounded pool of connections per
// instance, and the schema's migrations. Results come in binary form: a
// statement casts every column other than text and bytea to text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

struct pg_conn;
struct pg_result;

namespace quillon::local_backend {

// A statement parameter: text, or bytes sent as they are (for bytea).
struct PgParam {
  std::string value;
  bool binary = false;
  bool null = false;
  PgParam(std::string v) : value(std::move(v)) {}
  PgParam(const char* v) : value(v) {}
  static PgParam bytes(std::string v) {
    PgParam p(std::move(v));
    p.binary = true;
    return p;
  }
  static PgParam null_value() {
    PgParam p("");
    p.null = true;
    return p;
  }
};

class PgResult {
 public:
  explicit PgResult(pg_result* r) : r_(r) {}
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult& operator=(PgResult&&) = delete;
  ~PgResult();
  int rows() const;
  std::string text(int row, int col) const;
  bool is_null(int row, int col) const;
  int64_t integer(int row, int col) const;  // a column cast to text
  // The rows a command changed.
  int64_t affected() const;

 private:
  pg_result* r_;
};

// The text of what was unavailable, for a failure of the database itself.
inline constexpr const char* kDatabaseUnavailable = "the database is unavailable";

class PgPool;

// A connection taken from the pool; it goes back when the lease ends (closed
// when it broke).
class PgLease {
 public:
  // `was_idle`: the connection waited in the pool, so the server may have
  // dropped it meanwhile (a restart); its first statement then runs once
  // more on a new connection.
  PgLease(PgPool* pool, pg_conn* conn, bool was_idle = false) : pool_(pool), conn_(conn), was_idle_(was_idle) {}
  PgLease(PgLease&& o) noexcept : pool_(o.pool_), conn_(o.conn_), was_idle_(o.was_idle_), used_(o.used_) {
    o.conn_ = nullptr;
  }
  PgLease& operator=(PgLease&&) = delete;
  ~PgLease();
  core::Result<PgResult> exec(const std::string& sql, const std::vector<PgParam>& params = {});
  // Statements without parameters, several at once (the migrations).
  core::Result<PgResult> script(const std::string& sql);
  pg_conn* raw() const { return conn_; }

 private:
  PgPool* pool_;
  pg_conn* conn_;
  bool was_idle_ = false;
  bool used_ = false;
};

class PgPool {
 public:
  // Connects once to check the database; the error says why it cannot.
  static core::Result<std::shared_ptr<PgPool>> open(std::string conninfo, size_t max_connections);
  ~PgPool();
  PgPool(const PgPool&) = delete;

  // Waits for a free connection (at most max_connections are open).
  core::Result<PgLease> acquire();
  // One statement on a pooled connection.
  core::Result<PgResult> exec(const std::string& sql, const std::vector<PgParam>& params = {});
  // Statements in one transaction: fn runs between BEGIN and COMMIT on one
  // connection; an error from fn rolls back.
  core::Status transaction(const std::function<core::Status(PgLease&)>& fn);
  // True while the last attempt to reach the database failed.
  bool down() const;
  const std::string& conninfo() const { return conninfo_; }
  size_t max_connections() const { return max_; }

  // A connection of its own (the relay's listener), outside the bound.
  core::Result<pg_conn*> connect_dedicated();

 private:
  friend class PgLease;
  PgPool(std::string conninfo, size_t max) : conninfo_(std::move(conninfo)), max_(max) {}
  void give_back(pg_conn* conn, bool broken);
  void note(bool reachable);

  std::string conninfo_;
  size_t max_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<pg_conn*> idle_;  // guarded by mu_
  size_t open_ = 0;             // guarded by mu_
  bool down_ = false;           // guarded by mu_
};

// Brings the schema to the newest version under an advisory lock, so
// instances starting together migrate once.
core::Status pg_migrate(PgPool& pool);

// The schema version the database is at.
core::Result<int64_t> pg_schema_version(PgPool& pool);

}  // namespace quillon::local_backend
