#include "references/storage/row_reader.h"

#include <limits>

#include <fmt/format.h>

namespace quillon::references {

void RowReader::fail(std::string message) {
  if (failed_) return;
  failed_ = true;
  error_ = std::move(message);
}

int RowReader::index_of(std::string_view name) {
  int i = row_.column_index(name);
  if (i < 0) fail(fmt::format("Invalid column name: {}", name));
  return i;
}

// True when column i holds a value of the wanted type (or NULL where allowed).
bool RowReader::usable(int i, SqlType want, bool nullable) {
  if (failed_ || i < 0) return false;
  SqlType t = row_.column_type(i);
  if (t == want) return true;
  if (t != SqlType::Null || !nullable)
    fail(fmt::format("Invalid column type {} at index: {}, name: {}", sql_type_name(t), i, row_.column_name(i)));
  return false;
}

std::string RowReader::text(int i) { return usable(i, SqlType::Text, false) ? row_.column_text(i) : std::string(); }

std::optional<std::string> RowReader::opt_text(int i) {
  if (!usable(i, SqlType::Text, true)) return std::nullopt;
  return row_.column_text(i);
}

int64_t RowReader::int64(int i) { return usable(i, SqlType::Integer, false) ? row_.column_int(i) : 0; }

int32_t RowReader::i32(int i) {
  auto v = opt_i32(i);
  if (!v && !failed_) fail(fmt::format("Invalid column type Null at index: {}, name: {}", i, row_.column_name(i)));
  return v.value_or(0);
}

std::optional<int32_t> RowReader::opt_i32(int i) {
  if (!usable(i, SqlType::Integer, true)) return std::nullopt;
  int64_t v = row_.column_int(i);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    fail(fmt::format("Integer {} out of range at index {}", v, i));
    return std::nullopt;
  }
  return static_cast<int32_t>(v);
}

}  // namespace quillon::references
