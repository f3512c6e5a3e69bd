// Argument kinds: how the dispatcher reads one argument of a command by its
// key. Each kind names the C++ type the body receives (`type`) and reads a
// present JSON value into it (`read`), failing with the strict reader's
// texts ("invalid type: string \"yes\", expected a boolean", "invalid value:
// integer `-1`, expected u32", ...). Optional kinds (`Opt<K>`) also accept an
// absent key or null, both giving std::nullopt.
//
// read_arg applies the common rules and builds the full argument error:
//   raw byte payload    -> "command <name> expected a value for key <key> but
//                           the IPC call used a bytes payload"
//   key absent          -> "command <name> missing required key <key>"
//                          (optional kinds: absent)
//   value does not fit  -> the kind's reader text
// each wrapped as "invalid args `<key>` for command `<name>`: <detail>".
//
// New kinds (a record, a list of records) follow the same shape:
//   struct MyRecord { using type = R; static core::JsonResult<R> read(const core::JsonValue&); };
// or ReadWith<&reader> for an existing reader function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/call.h"
#include "commands/texts.h"
#include "core/json_read.h"
#include "core/result.h"

namespace quillon::commands {

namespace kinds {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;

struct Str {
  using type = std::string;
  static JsonResult<type> read(const JsonValue& v) { return core::json_string(v); }
};
struct StrList {
  using type = std::vector<std::string>;
  static JsonResult<type> read(const JsonValue& v) { return core::json_string_list(v, JsonForm::Value); }
};
struct Bool {
  using type = bool;
  static JsonResult<type> read(const JsonValue& v) { return core::json_bool(v); }
};
struct U16 {
  using type = uint16_t;
  static JsonResult<type> read(const JsonValue& v) { return core::json_u16(v); }
};
struct U32 {
  using type = uint32_t;
  static JsonResult<type> read(const JsonValue& v) { return core::json_u32(v); }
};
struct U64 {
  using type = uint64_t;
  static JsonResult<type> read(const JsonValue& v) { return core::json_u64(v); }
};
struct Usize {
  using type = uint64_t;
  static JsonResult<type> read(const JsonValue& v) { return core::json_usize(v); }
};
struct I32 {
  using type = int32_t;
  static JsonResult<type> read(const JsonValue& v) { return core::json_i32(v); }
};
struct I64 {
  using type = int64_t;
  static JsonResult<type> read(const JsonValue& v) { return core::json_i64(v); }
};
// Any JSON value, as the general value type (for bodies that read a whole
// structure with their own reader and its own texts).
struct Json {
  using type = nlohmann::json;
  static JsonResult<type> read(const JsonValue& v) { return core::to_nlohmann(v); }
};
// A value read by an existing reader function, either
// `JsonResult<T> f(const JsonValue&)` or `JsonResult<T> f(const JsonValue&,
// JsonForm)` (given the value form): arg<ReadWith<&chord_from_json>>("chord").
template <auto Reader>
struct ReadWith {
  static auto call(const JsonValue& v) {
    if constexpr (std::is_invocable_v<decltype(Reader), const JsonValue&, JsonForm>) return Reader(v, JsonForm::Value);
    else return Reader(v);
  }
  using type = std::decay_t<decltype(call(std::declval<const JsonValue&>()).value())>;
  static JsonResult<type> read(const JsonValue& v) { return call(v); }
};

// Absent key or null: std::nullopt; otherwise as K.
template <class K>
struct Opt {
  using type = std::optional<typename K::type>;
  using inner = K;
};

}  // namespace kinds

template <class K>
struct is_optional_kind : std::false_type {};
template <class K>
struct is_optional_kind<kinds::Opt<K>> : std::true_type {};

// Reads argument `key` of the call by kind K. On failure the error is the
// complete argument error text.
template <class K>
core::Result<typename K::type> read_arg(const CallArgs& args, std::string_view command, std::string_view key) {
  if (args.raw()) return core::err(invalid_args_text(command, key, bytes_payload_detail(command, key)));
  const core::JsonValue* v = args.find(key);
  if constexpr (is_optional_kind<K>::value) {
    using Inner = typename K::inner;
    if (!v || v->is_null()) return typename K::type{};
    auto r = Inner::read(*v);
    if (!r) return core::err(invalid_args_text(command, key, r.error().message));
    return typename K::type{std::move(*r)};
  } else {
    if (!v) return core::err(invalid_args_text(command, key, missing_key_detail(command, key)));
    auto r = K::read(*v);
    if (!r) return core::err(invalid_args_text(command, key, r.error().message));
    return std::move(*r);
  }
}

}  // namespace quillon::commands
