// The strict JSON reader: JSON text to a JsonValue tree (json_value.h), with
// the exact error texts that stored files and command payloads report.
//
// Two forms:
//   JsonForm::Text  - a document that a record reader reads as text (a store
//                     file, a synced document). Objects keep every member in
//                     document order, repeated keys included, so the record
//                     readers can refuse "duplicate field `k`". The nesting
//                     budget of 128 (at most 127 nested objects and arrays) is
//                     applied by the record readers to the parts they read
//                     (json_read.h: json_enter), so an ignored member may nest
//                     deeper; the parser itself stops at kJsonHardDepthLimit.
//                     Errors are shown with " at line L column C"
//                     (json_error_text).
//   JsonForm::Value - a parsed value such as a command payload. Keys are
//                     unique (a repeated key keeps its later value) and
//                     members are in ascending byte order of the keys; the
//                     budget of 128 applies to the whole document while
//                     parsing. Errors found in such a value are shown without
//                     a position (JsonError::message alone).
//
// Malformed text fails with one of: "EOF while parsing a value", "EOF while
// parsing an object", "EOF while parsing a list", "EOF while parsing a
// string", "expected `:`", "expected `,` or `}`", "expected `,` or `]`",
// "expected value", "expected ident", "key must be a string", "trailing
// comma", "trailing characters", "invalid number", "number out of range",
// "invalid escape", "invalid unicode code point", "recursion limit exceeded",
// "control character (\u0000-\u001F) found while parsing a string",
// "lone leading surrogate in hex escape".
//
// Positions: JsonError::index is the reader's byte index at the failure (the
// byte after the last one examined); the suffix names the 1-based line and
// the column of that last byte on its line (0 when none was read on it).
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json_value.h"

namespace quillon::core {

enum class JsonForm : uint8_t { Text, Value };

// The nesting budget of a document: at most kJsonNestingBudget - 1 objects
// and arrays may be nested, counting the outermost one.
inline constexpr uint32_t kJsonNestingBudget = 128;
// Where the text-form parser stops regardless, to bound its stack use on any
// thread (the readers themselves never go deeper than the budget).
inline constexpr uint32_t kJsonHardDepthLimit = 512;

struct JsonError {
  std::string message;  // the text without position
  size_t index = 0;     // reader index at the failure (see Positions above)
};

// A value or a JsonError.
template <class T>
class [[nodiscard]] JsonResult {
 public:
  JsonResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  JsonResult(JsonError error) : v_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const JsonError& error() const { return std::get<1>(v_); }
  JsonError&& take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, JsonError> v_;
};

template <>
class [[nodiscard]] JsonResult<void> {
 public:
  JsonResult() = default;
  JsonResult(JsonError error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const JsonError& error() const { return error_; }
  JsonError&& take_error() && { return std::move(error_); }

 private:
  JsonError error_;
  bool failed_ = false;
};

using JsonStatus = JsonResult<void>;

// Parses one whole document: leading and trailing whitespace (space, tab,
// line feed, carriage return) around exactly one value.
JsonResult<JsonValue> parse_json(std::string_view text, JsonForm form);

// What one parse learns of the objects' sizes (by nesting level, the member
// count of the last object read there), carried into the next: small
// documents of the same shape parsed one after another (the items of a list
// read one by one) then get room for their members at once.
struct JsonParseHints {
  std::vector<uint32_t> members;
};
// parse_json, starting from and updating `hints`.
JsonResult<JsonValue> parse_json(std::string_view text, JsonForm form, JsonParseHints& hints);

// " at line L column C" for a reader index into `text`.
std::string json_position_suffix(std::string_view text, size_t index);

// The message followed by the position suffix: the text form of an error.
std::string json_error_text(const JsonError& e, std::string_view text);

// Past the bytes of a string's body from `pos` that need no look (no quote,
// backslash or control byte), sixteen at a time where the processor allows;
// answers the position of the first byte that may need one, or of the last
// stretch of fewer than sixteen bytes (the caller reads on byte by byte).
// Sets `high` when a byte passed over is not ASCII; a few bytes past the stop
// may count, which costs only a UTF-8 check of a text that needs none.
size_t json_skip_plain_string_bytes(std::string_view s, size_t pos, bool& high);

}  // namespace quillon::core
