// Reads the columns of one result row by name or position with SQLite's own
// conversion rules made strict: a text column must hold text, an integer
// column an integer, and a required column no NULL. The first failure is
// kept (later reads answer empty values), so a caller reads every column and
// checks once:
//
//   RowReader r(stmt);
//   auto id = r.text("id");
//   auto year = r.opt_i32("year");
//   if (r.failed()) return core::err(r.error());
//
// Failure texts: "Invalid column name: <name>", "Invalid column type <Type>
// at index: <i>, name: <name>", "Integer <v> out of range at index <i>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "references/storage/sqlite_db.h"

namespace quillon::references {

class RowReader {
 public:
  explicit RowReader(const Statement& row) : row_(row) {}

  std::string text(std::string_view name) { return text(index_of(name)); }
  std::optional<std::string> opt_text(std::string_view name) { return opt_text(index_of(name)); }
  int64_t int64(std::string_view name) { return int64(index_of(name)); }
  std::optional<int32_t> opt_i32(std::string_view name) { return opt_i32(index_of(name)); }

  std::string text(int i);
  std::optional<std::string> opt_text(int i);
  int64_t int64(int i);
  int32_t i32(int i);
  std::optional<int32_t> opt_i32(int i);

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  int index_of(std::string_view name);
  bool usable(int i, SqlType want, bool nullable);
  void fail(std::string message);

  const Statement& row_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace quillon::references
