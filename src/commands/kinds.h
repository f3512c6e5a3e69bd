// Argument kinds: how the dispatcher reads one argument of a command by its
// key. The kinds are the value kinds of the record tables
// (core/json_kinds.h), read in the value form, so an argument and a record
// field fail with the same texts ("invalid type: string \"yes\", expected a
// boolean", "invalid value: integer `-1`, expected u32", ...). Each names the
// C++ type the body receives (`type`). Optional kinds (`Opt<K>`) also accept
// an absent key or null, both giving std::nullopt.
//
// read_arg applies the common rules and builds the full argument error:
//   raw byte payload    -> "command <name> expected a value for key <key> but
//                           the IPC call used a bytes payload"
//   key absent          -> "command <name> missing required key <key>"
//                          (optional kinds: absent)
//   value does not fit  -> the kind's reader text
// each wrapped as "invalid args `<key>` for command `<name>`: <detail>".
//
// A record argument is read by its table (core/json_record.h), declared with
// JsonArrayLength::Full so that an array must give every field:
// arg<Record<kFolderCreate>>("folder"); or by an existing reader function:
// arg<ReadWith<&chord_from_json>>("chord").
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
#include "core/input_text.h"
#include "core/json_kinds.h"
#include "core/json_read.h"
#include "core/json_record.h"
#include "core/result.h"

namespace quillon::commands {

namespace kinds {

namespace jk = core::json_kinds;

using jk::Bool;
using jk::I32;
using jk::I64;
using jk::Str;
using jk::StrList;
using jk::U16;
using jk::U32;
using jk::U64;
using jk::Usize;
// Absent key or null: std::nullopt; otherwise as K.
using jk::Opt;
using jk::Patch;
using jk::Record;
using jk::Variant;
using jk::VariantName;

// Any JSON value, as the general value type (for bodies that read a whole
// structure with their own reader and its own texts).
struct Json {
  using type = nlohmann::json;
  static core::JsonStatus read(type& out, const core::JsonValue& v, core::JsonForm) {
    out = core::to_nlohmann(v);
    return {};
  }
};

// A path from the page (a file or folder to read, write or open): a text
// that core::check_path_text accepts, so no command sees a path that a NUL
// would cut short at the system call.
struct PathText {
  using type = std::string;
  static core::JsonStatus read(std::string& out, const core::JsonValue& v, core::JsonForm form) {
    if (auto s = jk::Str::read(out, v, form); !s) return s;
    if (auto st = core::check_path_text("the path", out); !st) return core::JsonError{st.error(), v.begin};
    return {};
  }
};

// A list of such paths.
struct PathList {
  using type = std::vector<std::string>;
  static core::JsonStatus read(type& out, const core::JsonValue& v, core::JsonForm form) {
    if (auto s = jk::StrList::read(out, v, form); !s) return s;
    for (const auto& p : out)
      if (auto st = core::check_path_text("the path", p); !st) return core::JsonError{st.error(), v.begin};
    return {};
  }
};

// A value read by an existing reader function, either
// `JsonResult<T> f(const JsonValue&)` or `JsonResult<T> f(const JsonValue&,
// JsonForm)` (given the value form).
template <auto Reader>
using ReadWith = jk::Via<Reader>;

}  // namespace kinds

template <class K>
struct is_optional_kind : std::false_type {};
template <class K>
struct is_optional_kind<core::json_kinds::Opt<K>> : std::true_type {};
// An absent key leaves a patch unset (null clears).
template <class K>
struct is_optional_kind<core::json_kinds::Patch<K>> : std::true_type {};

// Reads argument `key` of the call by kind K. On failure the error is the
// complete argument error text.
template <class K>
core::Result<typename K::type> read_arg(const CallArgs& args, std::string_view command, std::string_view key) {
  if (args.raw()) return core::err(invalid_args_text(command, key, bytes_payload_detail(command, key)));
  const core::JsonValue* v = args.find(key);
  if (!v) {
    if constexpr (is_optional_kind<K>::value) {
      return typename K::type{};
    } else {
      return core::err(invalid_args_text(command, key, missing_key_detail(command, key)));
    }
  }
  typename K::type out{};
  if (auto s = K::read(out, *v, core::JsonForm::Value); !s) {
    return core::err(invalid_args_text(command, key, s.error().message));
  }
  return out;
}

}  // namespace quillon::commands
