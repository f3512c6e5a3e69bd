// Typed reading of JsonValue trees (strict_json.h) with exact error texts.
//
// Every reader takes a value and returns the typed result or a JsonError
// whose message is one of these forms (D describes the value found, see
// json_describe; E is what was expected):
//   "invalid type: D, expected E"      e.g. invalid type: string "yes", expected a boolean
//   "invalid value: D, expected E"     e.g. invalid value: integer `-1`, expected u32
//   "invalid length N, expected E"     e.g. invalid length 2, expected struct TextCommand with 7 elements
//   "missing field `k`"
//   "duplicate field `k`"
//   "unknown variant `x`, expected `a` or `b`"   (one of `a`, `b`, `c` from three names on)
// and a JsonError::index for the text form's position suffix. Show
// `error.message` where no position is wanted (command arguments, values
// built in memory) and json_error_text(error, text) for text documents.
//
// The `form` argument tells readers which document rules apply: in the text
// form they apply the nesting budget to the containers they enter. Records
// are read by their tables (json_record.h).
//
// Example, a command argument:
//   auto flag = json_bool(*payload.find("enabled"));
//   if (!flag) return err("invalid args `enabled` for command `logs_set_verbose`: " +
//                         flag.error().message);
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_value.h"
#include "core/strict_json.h"

namespace quillon::core {

// --- Descriptions -----------------------------------------------------------

// "null", "boolean `true`", "integer `5`", "floating point `100.0`",
// "string \"x\"", "sequence" or "map".
std::string json_describe(const JsonValue& v);
// A float as error texts show it: the shortest digits that read back to the
// same number, plain decimal with at least one fraction digit when
// 1e-5 <= |x| < 1e16 (100.0, 0.000015), otherwise d.ddde+X / d.ddde-X
// (1e+16, 9.9e-6).
std::string json_float_text(double d);
// A text in double quotes with \" \\ \0 \t \n \r escaped and characters that
// do not print (controls, spaces other than U+0020, format characters,
// combining marks) written as \u{hex}.
std::string json_quoted_text(std::string_view s);

// --- Error texts --------------------------------------------------------------

// The reader index at which a value that does not fit is reported: an array
// or object is judged at its opening bracket, a scalar after it is read.
size_t json_judged_index(const JsonValue& v);

JsonError json_invalid_type(const JsonValue& found, std::string_view expected);
JsonError json_invalid_value(const JsonValue& found, std::string_view expected);
JsonError json_invalid_length(size_t n, std::string_view expected, size_t index);
JsonError json_missing_field(std::string_view key, size_t index);
JsonError json_duplicate_field(std::string_view key, size_t index);
JsonError json_unknown_variant(std::string_view found, std::span<const std::string_view> variants,
                               size_t index);

// --- Nesting --------------------------------------------------------------------

// Text form: fails with "recursion limit exceeded" when `container` stands at
// the 128th nesting level or deeper. Value form: always fine (checked while
// parsing).
JsonStatus json_enter(const JsonValue& container, JsonForm form);
// The same for a whole value kept as read: the first container at or below
// the 128th level fails.
JsonStatus json_check_nesting(const JsonValue& v, JsonForm form);

// --- Scalars --------------------------------------------------------------------

JsonResult<bool> json_bool(const JsonValue& v);                             // "a boolean"
JsonResult<std::string> json_string(const JsonValue& v);                    // "a string"
JsonResult<std::optional<std::string>> json_opt_string(const JsonValue& v); // null is none
// An integer literal within [0, max]; `expected` names the kind ("u16",
// "u32", "u64", "usize").
JsonResult<uint64_t> json_unsigned(const JsonValue& v, uint64_t max, std::string_view expected);
// An integer literal within [min, max]; `expected` names the kind ("i32", "i64").
JsonResult<int64_t> json_signed(const JsonValue& v, int64_t min, int64_t max,
                                std::string_view expected);
JsonResult<uint16_t> json_u16(const JsonValue& v);
JsonResult<uint32_t> json_u32(const JsonValue& v);
JsonResult<uint64_t> json_u64(const JsonValue& v);
JsonResult<uint64_t> json_usize(const JsonValue& v);
JsonResult<int32_t> json_i32(const JsonValue& v);
JsonResult<int64_t> json_i64(const JsonValue& v);
// Any number; integers convert. f32 narrows (a value beyond its range
// becomes an infinity).
JsonResult<double> json_f64(const JsonValue& v);
JsonResult<float> json_f32(const JsonValue& v);
// A string of exactly one Unicode character ("a character").
JsonResult<std::string> json_char(const JsonValue& v);

// --- Containers -------------------------------------------------------------------

// An array of strings ("a sequence"; elements "a string").
JsonResult<std::vector<std::string>> json_string_list(const JsonValue& v, JsonForm form);
// An object whose values are strings ("a map"); a repeated key keeps the
// later value.
JsonResult<std::map<std::string, std::string>> json_string_map(const JsonValue& v, JsonForm form);
// An array of any values, each kept as read ("a sequence").
JsonResult<std::vector<nlohmann::json>> json_value_list(const JsonValue& v, JsonForm form);
// Applies `each` to every element of an array ("a sequence" otherwise).
JsonStatus json_each_item(const JsonValue& v, JsonForm form,
                          const std::function<JsonStatus(const JsonValue&)>& each);

// --- Members ---------------------------------------------------------------------

// Moves a successful read into `out` (a plain or an optional member), or
// passes the error on.
template <class T>
JsonStatus json_store(T& out, JsonResult<T> r) {
  if (!r) return std::move(r).take_error();
  out = std::move(r).value();
  return {};
}
template <class T>
JsonStatus json_store_opt(std::optional<T>& out, JsonResult<T> r) {
  if (!r) return std::move(r).take_error();
  out = std::move(r).value();
  return {};
}

}  // namespace quillon::core
