// Value kinds: how one JSON value is read into a C++ member and written back.
// The record tables (json_record.h) name a kind for every field, and the
// command dispatcher reads every argument by a kind, so a value reads with
// the same texts wherever it appears ("invalid type: string \"yes\",
// expected a boolean", "invalid value: integer `-1`, expected u32", ...).
//
// A kind is a type with
//   using type = T;                                   the member's C++ type
//   static JsonStatus read(T& out, const JsonValue& v, JsonForm form);
//   static void write(JsonSink& out, const T& value); (absent: never written)
//   static bool empty(const T& value);                (absent: never empty)
// `read` fills `out` only when it succeeds; on failure `out` may hold a
// partial value, which callers discard with the failed record.
//
// Kinds for a member of one's own type: Via<read_fn, write_fn> over an
// existing reader and writer, Record<table> for a record (json_record.h), or
// a struct of the shape above.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/compact_text.h"
#include "core/json_read.h"
#include "core/json_sink.h"

namespace quillon::core::json_kinds {

// Whether kind K can write its values (a kind without `write` is read only,
// and so is any kind built on it).
template <class K>
concept Writable = requires(JsonSink& out, const typename K::type& value) { K::write(out, value); };

struct Bool {
  using type = bool;
  static JsonStatus read(bool& out, const JsonValue& v, JsonForm) { return json_store(out, json_bool(v)); }
  static void write(JsonSink& out, bool b) { out.boolean(b); }
};

// A text, held as a std::string or (in records held by the thousand) as a
// CompactText.
template <class Text>
struct TextAs {
  using type = Text;
  static JsonStatus read(Text& out, const JsonValue& v, JsonForm) {
    if (!v.is_string()) return json_invalid_type(v, "a string");
    out = v.text;
    return {};
  }
  static void write(JsonSink& out, const Text& s) { out.string(s); }
  static bool empty(const Text& s) { return s.empty(); }
};
using Str = TextAs<std::string>;
using CompactStr = TextAs<CompactText>;

// A text of exactly one Unicode character ("a character").
struct Char {
  using type = std::string;
  static JsonStatus read(std::string& out, const JsonValue& v, JsonForm) { return json_store(out, json_char(v)); }
  static void write(JsonSink& out, const std::string& s) { out.string(s); }
};

struct U16 {
  using type = uint16_t;
  static JsonStatus read(uint16_t& out, const JsonValue& v, JsonForm) { return json_store(out, json_u16(v)); }
  static void write(JsonSink& out, uint16_t u) { out.uint(u); }
};
struct U32 {
  using type = uint32_t;
  static JsonStatus read(uint32_t& out, const JsonValue& v, JsonForm) { return json_store(out, json_u32(v)); }
  static void write(JsonSink& out, uint32_t u) { out.uint(u); }
};
struct U64 {
  using type = uint64_t;
  static JsonStatus read(uint64_t& out, const JsonValue& v, JsonForm) { return json_store(out, json_u64(v)); }
  static void write(JsonSink& out, uint64_t u) { out.uint(u); }
};
// An unsigned 64-bit count whose texts name the kind "usize".
struct Usize {
  using type = uint64_t;
  static JsonStatus read(uint64_t& out, const JsonValue& v, JsonForm) { return json_store(out, json_usize(v)); }
  static void write(JsonSink& out, uint64_t u) { out.uint(u); }
};
struct I32 {
  using type = int32_t;
  static JsonStatus read(int32_t& out, const JsonValue& v, JsonForm) { return json_store(out, json_i32(v)); }
  static void write(JsonSink& out, int32_t i) { out.sint(i); }
};
struct I64 {
  using type = int64_t;
  static JsonStatus read(int64_t& out, const JsonValue& v, JsonForm) { return json_store(out, json_i64(v)); }
  static void write(JsonSink& out, int64_t i) { out.sint(i); }
};
// Any number; a non-finite value is written as null.
struct F32 {
  using type = float;
  static JsonStatus read(float& out, const JsonValue& v, JsonForm) { return json_store(out, json_f32(v)); }
  static void write(JsonSink& out, float f) { out.f32(f); }
};
struct F64 {
  using type = double;
  static JsonStatus read(double& out, const JsonValue& v, JsonForm) { return json_store(out, json_f64(v)); }
  static void write(JsonSink& out, double d) { out.f64(d); }
};

struct StrList {
  using type = std::vector<std::string>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    return json_store(out, json_string_list(v, form));
  }
  static void write(JsonSink& out, const type& list) {
    out.begin_array();
    for (const auto& s : list) out.string(s);
    out.end_array();
  }
  static bool empty(const type& list) { return list.empty(); }
};

// Text to text ("a map"); a repeated key keeps the later value. Written in
// the map's order, which readers must not rely on.
struct StrMap {
  using type = std::map<std::string, std::string>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    return json_store(out, json_string_map(v, form));
  }
  static void write(JsonSink& out, const type& map) {
    out.begin_object();
    for (const auto& [k, s] : map) {
      out.key(k);
      out.string(s);
    }
    out.end_object();
  }
  static bool empty(const type& map) { return map.empty(); }
};

// Free-form values, kept as read and written back unchanged.
struct ValueList {
  using type = std::vector<nlohmann::json>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    return json_store(out, json_value_list(v, form));
  }
  static void write(JsonSink& out, const type& list) {
    out.begin_array();
    for (const auto& j : list) out.value(j);
    out.end_array();
  }
  static bool empty(const type& list) { return list.empty(); }
};

// A value whose content is not read (any JSON value; the member stays
// unset), for a member that must be present but is not used. Written as null.
struct Skip {
  using type = std::monostate;
  static JsonStatus read(std::monostate&, const JsonValue&, JsonForm) { return {}; }
  static void write(JsonSink& out, std::monostate) { out.null(); }
};

// An optional value: null reads as none; none is written as null (or left
// out by a field marked so).
template <class K>
struct Opt {
  using type = std::optional<typename K::type>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename K::type value{};
    if (auto s = K::read(value, v, form); !s) return s;
    out = std::move(value);
    return {};
  }
  static void write(JsonSink& out, const type& value)
    requires Writable<K>
  {
    if (value) {
      K::write(out, *value);
    } else {
      out.null();
    }
  }
  static bool empty(const type& value) { return !value.has_value(); }
};

// Three states for the fields of an update record: the key absent (outer
// none: the stored value stays), null (inner none: the stored value is
// cleared) or a value.
template <class K>
struct Patch {
  using type = std::optional<std::optional<typename K::type>>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    if (v.is_null()) {
      out.emplace(std::nullopt);
      return {};
    }
    typename K::type value{};
    if (auto s = K::read(value, v, form); !s) return s;
    out.emplace(std::move(value));
    return {};
  }
  static void write(JsonSink& out, const type& value)
    requires Writable<K>
  {
    if (value && *value) {
      K::write(out, **value);
    } else {
      out.null();
    }
  }
  static bool empty(const type& value) { return !value.has_value(); }
};

// An array of values of kind K ("a sequence"); the first failing element
// ends the read with its error.
template <class K>
struct List {
  using type = std::vector<typename K::type>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    type list;
    if (v.is_array()) list.reserve(v.items.size());
    auto s = json_each_item(v, form, [&](const JsonValue& item) -> JsonStatus {
      typename K::type value{};
      if (auto r = K::read(value, item, form); !r) return r;
      list.push_back(std::move(value));
      return {};
    });
    if (!s) return s;
    out = std::move(list);
    return {};
  }
  static void write(JsonSink& out, const type& list)
    requires Writable<K>
  {
    out.begin_array();
    for (const auto& value : list) K::write(out, value);
    out.end_array();
  }
  static bool empty(const type& list) { return list.empty(); }
};

// One name of an enumeration and the value it stands for.
template <class E>
struct VariantName {
  std::string_view name;
  E value;
};

// An enumeration written as one of its names, matched exactly: a string not
// listed is "unknown variant `x`, expected `a` or `b`" (one of ... from
// three names on); any other value "invalid type: D, expected string or map".
// `Names` is a constant array of VariantName<E>.
template <const auto& Names>
struct Variant {
  using type = std::remove_cvref_t<decltype(Names[0].value)>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm) {
    if (!v.is_string()) return json_invalid_type(v, "string or map");
    for (const auto& n : Names) {
      if (n.name == v.text) {
        out = n.value;
        return {};
      }
    }
    std::vector<std::string_view> names;
    for (const auto& n : Names) names.push_back(n.name);
    return json_unknown_variant(v.text, names, json_judged_index(v));
  }
  static void write(JsonSink& out, type value) {
    for (const auto& n : Names) {
      if (n.value == value) {
        out.string(n.name);
        return;
      }
    }
    out.null();
  }
};

// A value read and written by existing functions:
//   JsonResult<T> Read(const JsonValue&, JsonForm)   (or without the form)
//   void Write(JsonSink&, const T&)                  (or nullptr: not written)
template <auto Read, auto Write = nullptr>
struct Via {
  static auto call(const JsonValue& v, JsonForm form) {
    if constexpr (std::is_invocable_v<decltype(Read), const JsonValue&, JsonForm>) {
      return Read(v, form);
    } else {
      return Read(v);
    }
  }
  using type = std::decay_t<decltype(call(std::declval<const JsonValue&>(), JsonForm::Value).value())>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) { return json_store(out, call(v, form)); }
  static void write(JsonSink& out, const type& value)
    requires(!std::is_null_pointer_v<decltype(Write)>)
  {
    Write(out, value);
  }
};

// The kind a member of type T takes when its field names none (bool, texts,
// the integers other than "usize", floats, text lists and maps, and optional
// values of those).
template <class T>
struct DefaultKind;
template <> struct DefaultKind<bool> { using type = Bool; };
template <> struct DefaultKind<std::string> { using type = Str; };
template <> struct DefaultKind<CompactText> { using type = CompactStr; };
template <> struct DefaultKind<uint16_t> { using type = U16; };
template <> struct DefaultKind<uint32_t> { using type = U32; };
template <> struct DefaultKind<uint64_t> { using type = U64; };
template <> struct DefaultKind<int32_t> { using type = I32; };
template <> struct DefaultKind<int64_t> { using type = I64; };
template <> struct DefaultKind<float> { using type = F32; };
template <> struct DefaultKind<double> { using type = F64; };
template <> struct DefaultKind<std::vector<std::string>> { using type = StrList; };
template <> struct DefaultKind<std::map<std::string, std::string>> { using type = StrMap; };
template <class T>
struct DefaultKind<std::optional<T>> {
  using type = Opt<typename DefaultKind<T>::type>;
};

}  // namespace quillon::core::json_kinds

namespace quillon::core {

// One value read by kind K, starting from the type's default.
template <class K>
JsonResult<typename K::type> json_read_as(const JsonValue& v, JsonForm form) {
  typename K::type out{};
  if (auto s = K::read(out, v, form); !s) return std::move(s).take_error();
  return out;
}

}  // namespace quillon::core
