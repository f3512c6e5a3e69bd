// A small wrapper over one SQLite connection and its prepared statements, so
// the rest of the library never includes sqlite3.h (the exceptions are the
// ranking function registered with the full-text index, search_rank.cpp, and
// the search lists beside it, search_lists.cpp). Every value reaches SQL
// through a bound parameter; error texts are SQLite's own messages.
//
// A Db and its statements belong to one thread at a time (the library's
// connection lock guarantees it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillon::references {

enum class SqlType : uint8_t { Integer, Float, Text, Blob, Null };
std::string_view sql_type_name(SqlType t);

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, ...).
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, const std::optional<int32_t>& value);
  Statement& bind_null(int index);

  // One step: true with a row, false when done, or the connection's error.
  core::Result<bool> step();
  // Steps to the end (rows are ignored).
  core::Status run();
  // Ready to run again: the last run ended, the parameters unbound.
  void reset();

  int column_count() const;
  std::string_view column_name(int i) const;
  // -1 when the result has no column of that name.
  int column_index(std::string_view name) const;
  SqlType column_type(int i) const;
  int64_t column_int(int i) const;
  double column_float(int i) const;
  std::string column_text(int i) const;
  // The same text without a copy, valid until the next step or reset.
  std::string_view column_view(int i) const;

 private:
  friend class Db;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void note_bind(int rc);

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  int bind_error_ = 0;
  // The result's column names, read at the first lookup by name: each
  // sqlite3_column_name call takes the connection's lock, and rows are read
  // by name column by column.
  mutable std::vector<std::string> column_names_;
};

class Db {
 public:
  // Opens (creating when missing) the file read-write with extended result
  // codes and the given busy timeout; the error is SQLite's message.
  static core::Result<std::unique_ptr<Db>> open(const std::filesystem::path& path, int busy_timeout_ms);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs a batch of statements without parameters.
  core::Status exec(std::string_view sql);
  core::Result<Statement> prepare(std::string_view sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t changes() const;
  // Frees the page cache's unused pages (sqlite3_db_release_memory).
  void release_memory();
  // The SQLite connection, for search_rank.cpp.
  sqlite3* handle() const { return db_; }

  // What a module keeps of this connection between calls (the search lists'
  // caches). It goes with the connection, so nothing read from one library
  // is ever taken for the next one opened (which may get the closed
  // connection's address), nor held after a sign-out.
  struct Kept {
    virtual ~Kept() = default;
  };
  Kept* kept() const { return kept_.get(); }
  void keep(std::unique_ptr<Kept> kept) { kept_ = std::move(kept); }

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::unique_ptr<Kept> kept_;
};

// A transaction that rolls back unless committed: leaving the scope early
// (an error, an exception) never leaves it open.
class Transaction {
 public:
  static core::Result<Transaction> begin(Db& db);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction(const Transaction&) = delete;
  ~Transaction();
  core::Status commit();

 private:
  explicit Transaction(Db& db) : db_(&db) {}
  Db* db_;
};

}  // namespace quillon::references
