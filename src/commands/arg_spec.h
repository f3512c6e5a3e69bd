// What a command row says about one of its arguments, for the front end's
// typed command contract (contract.h): the key, the TypeScript type of its
// value, and whether the key may be left out.
//
// TsType<K> names the TypeScript type that the kind K reads. A kind with no
// TypeScript form of its own (a record read by a reader function, any JSON
// value) is `unknown`: the page may pass any value and the kind's reader
// judges it.
#pragma once

#include <string>
#include <string_view>

#include "commands/kinds.h"
#include "core/json_kinds.h"

namespace quillon::commands {

struct ArgSpec {
  std::string key;
  std::string ts_type;
  bool optional = false;
};

template <class K>
struct TsType {
  static std::string text() { return "unknown"; }
};

namespace ts_detail {
struct Text {
  static std::string text() { return "string"; }
};
struct Number {
  static std::string text() { return "number"; }
};
}  // namespace ts_detail

template <>
struct TsType<core::json_kinds::Bool> {
  static std::string text() { return "boolean"; }
};
template <> struct TsType<core::json_kinds::Str> : ts_detail::Text {};
template <> struct TsType<core::json_kinds::Char> : ts_detail::Text {};
template <> struct TsType<core::json_kinds::U16> : ts_detail::Number {};
template <> struct TsType<core::json_kinds::U32> : ts_detail::Number {};
template <> struct TsType<core::json_kinds::U64> : ts_detail::Number {};
template <> struct TsType<core::json_kinds::Usize> : ts_detail::Number {};
template <> struct TsType<core::json_kinds::I32> : ts_detail::Number {};
template <> struct TsType<core::json_kinds::I64> : ts_detail::Number {};
template <> struct TsType<core::json_kinds::F32> : ts_detail::Number {};
template <> struct TsType<core::json_kinds::F64> : ts_detail::Number {};
template <> struct TsType<kinds::PathText> : ts_detail::Text {};
template <>
struct TsType<kinds::PathList> {
  static std::string text() { return "string[]"; }
};
template <>
struct TsType<core::json_kinds::StrList> {
  static std::string text() { return "string[]"; }
};
template <>
struct TsType<core::json_kinds::StrMap> {
  static std::string text() { return "Record<string, string>"; }
};
template <>
struct TsType<core::json_kinds::ValueList> {
  static std::string text() { return "unknown[]"; }
};
template <class K>
struct TsType<core::json_kinds::List<K>> {
  static std::string text() { return "Array<" + TsType<K>::text() + ">"; }
};
// Null reads as none for both; a Patch's null clears the stored value.
template <class K>
struct TsType<core::json_kinds::Opt<K>> {
  static std::string text() { return TsType<K>::text() + " | null"; }
};
template <class K>
struct TsType<core::json_kinds::Patch<K>> {
  static std::string text() { return TsType<K>::text() + " | null"; }
};
// One of the enumeration's names.
template <const auto& Names>
struct TsType<core::json_kinds::Variant<Names>> {
  static std::string text() {
    std::string out;
    for (const auto& n : Names) {
      if (!out.empty()) out += " | ";
      out += '"';
      out += n.name;
      out += '"';
    }
    return out.empty() ? "never" : out;
  }
};

}  // namespace quillon::commands
