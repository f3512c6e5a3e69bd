#include "references/storage/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace quillon::references {

std::string_view sql_type_name(SqlType t) {
  switch (t) {
    case SqlType::Integer: return "Integer";
    case SqlType::Float: return "Real";
    case SqlType::Text: return "Text";
    case SqlType::Blob: return "Blob";
    case SqlType::Null: return "Null";
  }
  return "Null";
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), bind_error_(other.bind_error_), column_names_(std::move(other.column_names_)) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = rc;
}

Statement& Statement::bind(int index, std::string_view text) {
  note_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind(int index, const std::optional<int32_t>& value) {
  return value ? bind(index, static_cast<int64_t>(*value)) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  note_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

core::Result<bool> Statement::step() {
  if (bind_error_) return core::err(sqlite3_errstr(bind_error_));
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return core::err(sqlite3_errmsg(db_));
}

core::Status Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) return std::move(r).take_error();
    if (!*r) return {};
  }
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n ? std::string_view(n) : std::string_view();
}

int Statement::column_index(std::string_view name) const {
  const int n = column_count();
  if (static_cast<int>(column_names_.size()) != n) {
    column_names_.clear();
    for (int i = 0; i < n; ++i) column_names_.emplace_back(column_name(i));
  }
  for (int i = 0; i < n; ++i)
    if (column_names_[static_cast<size_t>(i)] == name) return i;
  return -1;
}

SqlType Statement::column_type(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return SqlType::Integer;
    case SQLITE_FLOAT: return SqlType::Float;
    case SQLITE_TEXT: return SqlType::Text;
    case SQLITE_BLOB: return SqlType::Blob;
    default: return SqlType::Null;
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_error_ = 0;
}

int64_t Statement::column_int(int i) const { return sqlite3_column_int64(stmt_, i); }
double Statement::column_float(int i) const { return sqlite3_column_double(stmt_, i); }

std::string Statement::column_text(int i) const { return std::string(column_view(i)); }

std::string_view Statement::column_view(int i) const {
  const unsigned char* p = sqlite3_column_text(stmt_, i);
  int n = sqlite3_column_bytes(stmt_, i);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string_view();
}

core::Result<std::unique_ptr<Db>> Db::open(const std::filesystem::path& path, int busy_timeout_ms) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    return core::err(msg);
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, busy_timeout_ms);
  return std::unique_ptr<Db>(new Db(handle));
}

Db::~Db() { sqlite3_close_v2(db_); }

void Db::release_memory() { sqlite3_db_release_memory(db_); }

core::Status Db::exec(std::string_view sql) {
  std::string text(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return {};
  std::string out = msg ? msg : sqlite3_errmsg(db_);
  sqlite3_free(msg);
  return core::err(out);
}

core::Result<Statement> Db::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return core::err(sqlite3_errmsg(db_));
  }
  return Statement(db_, stmt);
}

int64_t Db::changes() const { return sqlite3_changes64(db_); }

core::Result<Transaction> Transaction::begin(Db& db) {
  if (auto st = db.exec("BEGIN DEFERRED"); !st) return std::move(st).take_error();
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_) (void)db_->exec("ROLLBACK");
}

core::Status Transaction::commit() {
  auto st = db_->exec("COMMIT");
  if (st) db_ = nullptr;
  return st;
}

}  // namespace quillon::references
