// Record tables: one table per JSON record, from which the record is read
// and written in both of its forms, the object and the array of its values.
//
// A record is a C++ struct. Its table lists the fields in declaration order
// (the order of the array form and of every written object): the JSON name,
// the member, the member's kind (json_kinds.h; deduced for plain members),
// whether the field is required, and whether writers leave it out while its
// value is empty:
//
//   using enum core::JsonPresence;
//   using enum core::JsonWhenEmpty;
//   constexpr core::JsonField<Chord> kChordFields[] = {
//       core::json_field<&Chord::id>("id", Required),
//       core::json_field<&Chord::keys, jk::List<jk::Char>>("keys"),
//       core::json_field<&Chord::label>("label", Optional, Omitted),
//   };
//   constexpr core::JsonRecordShape<Chord> kChord{"struct Chord", kChordFields};
//
// The default of an optional field is the value its member holds when the
// read starts: the struct's default member value for a record read by
// Record<table> or json_read_new, the caller's start record otherwise.
//
// Reading (json_read_record):
//   object  members in any order, names matched exactly and case-sensitively,
//           unknown names skipped, a repeated name refused ("duplicate field
//           `k`"), a member that does not read fails the record; after the
//           last member the first absent required field in table order is
//           "missing field `k`". An absent optional field keeps its default.
//   array   the values in table order. A short array fails with "invalid
//           length N, expected <name> with <M> elements": under
//           JsonArrayLength::Defaults the missing optional fields keep their
//           defaults and N is the position of the first missing required
//           field; under JsonArrayLength::Full (the command argument
//           records) every field must be given and N is the number of values
//           given. A long array fails in the text form with "trailing
//           characters" and in the value form with "invalid length N,
//           expected fewer elements in array".
//   other   "invalid type: D, expected <name>".
// The text form applies the nesting budget to the record (json_enter).
//
// Writing: json_write_record writes the object form (members in table order,
// a field marked Omitted left out while empty); json_write_record_array the
// array form of the record itself (every field, an unset optional as null;
// nested records keep their object form). A field whose kind cannot be
// written is left out of the object and written as null in the array, so
// the positions hold. json_record_ordered_value gives the object form as an
// ordered value (command replies). json_read_text and json_pretty_text read and
// write a whole file's text.
//
// Tables are constant data; the functions are pure. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json_kinds.h"
#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "core/strict_json.h"

namespace quillon::core {

enum class JsonPresence : uint8_t {
  Optional,  // absent: keeps its default
  Required,  // absent: "missing field `k`" (object) or too short (array)
};

enum class JsonWhenEmpty : uint8_t {
  Written,  // always written
  Omitted,  // left out of the object form while the kind calls it empty
};

enum class JsonArrayLength : uint8_t {
  Defaults,  // a short array leaves the missing optional fields at their defaults
  Full,      // a short array fails whatever its fields are
};

// One field of a record R; made by json_field below.
template <class R>
struct JsonField {
  std::string_view name;
  JsonPresence presence = JsonPresence::Optional;
  JsonWhenEmpty when_empty = JsonWhenEmpty::Written;
  JsonStatus (*read)(R& record, const JsonValue& v, JsonForm form) = nullptr;
  void (*write)(JsonSink& out, const R& record) = nullptr;  // null: never written
  bool (*empty)(const R& record) = nullptr;                 // null: never empty
};

template <class R>
struct JsonRecordShape {
  using record_type = R;
  // "struct Chord": the expectation of the invalid-type text and, with
  // " with N elements", of the short-array text.
  std::string_view name;
  std::span<const JsonField<R>> fields;
  JsonArrayLength array_length = JsonArrayLength::Defaults;
  // Optional fast name lookup for large records: the field's position or -1.
  int (*lookup)(std::string_view name) = nullptr;
};

namespace json_record_detail {

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using record = R;
  using type = T;
};

template <auto Member>
using RecordOf = typename MemberOf<decltype(Member)>::record;
template <auto Member>
using MemberType = typename MemberOf<decltype(Member)>::type;

// Which fields of an object were seen; no allocation up to 64 fields.
class SeenFields {
 public:
  explicit SeenFields(size_t n) {
    if (n > 64) many_.assign(n, false);
  }
  // Marks field i; false when it was marked already.
  bool mark(size_t i) {
    if (!many_.empty()) {
      if (many_[i]) return false;
      many_[i] = true;
      return true;
    }
    const uint64_t bit = uint64_t{1} << i;
    if (few_ & bit) return false;
    few_ |= bit;
    return true;
  }
  bool seen(size_t i) const { return many_.empty() ? ((few_ >> i) & 1) != 0 : many_[i]; }

 private:
  uint64_t few_ = 0;
  std::vector<bool> many_;
};

// "invalid length <position>, expected <name> with <count> element(s)".
JsonError too_short(size_t position, std::string_view name, size_t count, size_t index);
// The error of an array holding more values than the record has fields;
// `first_extra` is the position in `v.items` of the first value too many.
JsonError too_long(const JsonValue& v, size_t first_extra, size_t given, JsonForm form);

}  // namespace json_record_detail

// The field `name` of record R filling `Member` by kind `Kind` (deduced for
// plain members, see json_kinds::DefaultKind); R is the member's own record
// or one that inherits it from a base. A field left out when empty needs a
// kind that tells emptiness; a table that asks otherwise does not compile.
template <class R, auto Member,
          class Kind = typename json_kinds::DefaultKind<json_record_detail::MemberType<Member>>::type>
consteval JsonField<R> json_field_in(std::string_view name, JsonPresence presence = JsonPresence::Optional,
                                     JsonWhenEmpty when_empty = JsonWhenEmpty::Written) {
  using T = typename Kind::type;
  static_assert(std::is_base_of_v<json_record_detail::RecordOf<Member>, R>, "the member is not the record's");
  static_assert(std::is_same_v<T, json_record_detail::MemberType<Member>>, "the kind reads another type");
  JsonField<R> f{name, presence, when_empty};
  f.read = [](R& r, const JsonValue& v, JsonForm form) -> JsonStatus { return Kind::read(r.*Member, v, form); };
  if constexpr (json_kinds::Writable<Kind>) {
    f.write = [](JsonSink& s, const R& r) { Kind::write(s, r.*Member); };
  }
  if constexpr (requires(const T& t) { Kind::empty(t); }) {
    f.empty = [](const R& r) { return Kind::empty(r.*Member); };
  } else if (when_empty == JsonWhenEmpty::Omitted) {
    throw "a field left out when empty needs a kind that tells emptiness";
  }
  return f;
}

// The same for the member's own record.
template <auto Member,
          class Kind = typename json_kinds::DefaultKind<json_record_detail::MemberType<Member>>::type>
consteval JsonField<json_record_detail::RecordOf<Member>> json_field(
    std::string_view name, JsonPresence presence = JsonPresence::Optional,
    JsonWhenEmpty when_empty = JsonWhenEmpty::Written) {
  return json_field_in<json_record_detail::RecordOf<Member>, Member, Kind>(name, presence, when_empty);
}

// Reads `v` into `out` as the record `shape` (see the top of this file).
// `out` holds the defaults when called; on failure it may hold part of the
// record and is to be discarded. `skip` leading array values belong to the
// caller (a variant's tag) and are not counted as the record's.
template <class R>
JsonStatus json_read_record(const JsonValue& v, JsonForm form, const JsonRecordShape<R>& shape, R& out,
                            size_t skip = 0) {
  const auto fields = shape.fields;
  const size_t count = fields.size();
  if (v.kind == JsonValue::Kind::Object) {
    if (auto s = json_enter(v, form); !s) return s;
    json_record_detail::SeenFields seen(count);
    for (const auto& m : v.members) {
      int found = -1;
      if (shape.lookup) {
        found = shape.lookup(m.key);
      } else {
        for (size_t i = 0; i < count; ++i) {
          if (fields[i].name == m.key) {
            found = static_cast<int>(i);
            break;
          }
        }
      }
      if (found < 0) continue;
      const auto i = static_cast<size_t>(found);
      if (!seen.mark(i)) return json_duplicate_field(m.key, m.key_end);
      if (auto s = fields[i].read(out, m.value, form); !s) return s;
    }
    for (size_t i = 0; i < count; ++i) {
      if (fields[i].presence == JsonPresence::Required && !seen.seen(i)) {
        return json_missing_field(fields[i].name, v.end);
      }
    }
    return {};
  }
  if (v.kind == JsonValue::Kind::Array) {
    if (auto s = json_enter(v, form); !s) return s;
    const size_t given = v.items.size() > skip ? v.items.size() - skip : 0;
    for (size_t i = 0; i < count; ++i) {
      if (i < given) {
        if (auto s = fields[i].read(out, v.items[skip + i], form); !s) return s;
      } else if (shape.array_length == JsonArrayLength::Full || fields[i].presence == JsonPresence::Required) {
        return json_record_detail::too_short(i, shape.name, count, v.end);
      }
    }
    if (given > count) return json_record_detail::too_long(v, skip + count, given, form);
    return {};
  }
  return json_invalid_type(v, shape.name);
}

// Reads a record that starts from its struct's defaults.
template <class R>
JsonResult<R> json_read_new(const JsonValue& v, JsonForm form, const JsonRecordShape<R>& shape) {
  R out{};
  if (auto s = json_read_record(v, form, shape, out); !s) return std::move(s).take_error();
  return out;
}

// A whole file's text read as the record (the text form): an error is the
// reader's message with " at line L column C" (json_error_text).
template <class R>
Result<R> json_read_text(std::string_view text, const JsonRecordShape<R>& shape) {
  auto tree = parse_json(text, JsonForm::Text);
  if (!tree) return err(json_error_text(tree.error(), text));
  auto record = json_read_new(*tree, JsonForm::Text, shape);
  if (!record) return err(json_error_text(record.error(), text));
  return std::move(*record);
}

namespace json_record_detail {

template <class R>
inline void write_member(JsonSink& out, const JsonField<R>& f, const R& record) {
  if (!f.write) return;
  if (f.when_empty == JsonWhenEmpty::Omitted && f.empty(record)) return;
  out.key(f.name);
  f.write(out, record);
}

// The same for field I of a table known at compile time: the calls are
// direct, so the compiler can inline them.
template <const auto& Shape, size_t I, class R>
inline void write_member_at(JsonSink& out, const R& record) {
  constexpr auto write = Shape.fields[I].write;
  if constexpr (write != nullptr) {
    if constexpr (Shape.fields[I].when_empty == JsonWhenEmpty::Omitted) {
      constexpr auto empty = Shape.fields[I].empty;
      if (empty(record)) return;
    }
    out.key(Shape.fields[I].name);
    write(out, record);
  }
}

}  // namespace json_record_detail

// The members of the object form, for a caller that has opened the object
// (and may have written members of its own, such as a variant's tag).
template <class R>
void json_write_members(JsonSink& out, const JsonRecordShape<R>& shape, const R& record) {
  for (const auto& f : shape.fields) json_record_detail::write_member(out, f, record);
}

template <class R>
void json_write_record(JsonSink& out, const JsonRecordShape<R>& shape, const R& record) {
  out.begin_object();
  json_write_members(out, shape, record);
  out.end_object();
}

// The same for a table known at compile time: the members are written by
// straight-line code (no call through the table per member), for the
// records written often (every nested record, the settings).
template <const auto& Shape>
void json_write_record(JsonSink& out, const typename std::remove_cvref_t<decltype(Shape)>::record_type& record) {
  out.begin_object();
  [&]<size_t... I>(std::index_sequence<I...>) {
    (json_record_detail::write_member_at<Shape, I>(out, record), ...);
  }(std::make_index_sequence<Shape.fields.size()>{});
  out.end_object();
}

// The record's file text: the object form, pretty-printed (two-space
// indent, no final line break).
template <class R>
std::string json_pretty_text(const JsonRecordShape<R>& shape, const R& record) {
  std::string text;
  JsonWriter out(text, /*pretty=*/true);
  json_write_record(out, shape, record);
  return text;
}

template <class R>
void json_write_record_array(JsonSink& out, const JsonRecordShape<R>& shape, const R& record) {
  out.begin_array();
  for (const auto& f : shape.fields) {
    if (f.write) {
      f.write(out, record);
    } else {
      out.null();
    }
  }
  out.end_array();
}

// A list of records as one compact array in the object form, written
// straight into the text (a list reply): the same text as the compact dump
// of the array of their json_record_ordered_value. `reserve`: the text's
// expected size, so a long list is not copied as it grows.
template <const auto& Shape, class List>
std::string json_record_list_text(const List& list, size_t reserve = 0) {
  std::string text;
  text.reserve(reserve);
  JsonWriter w(text, /*pretty=*/false);
  w.begin_array();
  for (const auto& record : list) json_write_record<Shape>(w, record);
  w.end_array();
  return text;
}

// The object form as an ordered value, for replies that keep the table's
// member order.
template <class R>
nlohmann::ordered_json json_record_ordered_value(const JsonRecordShape<R>& shape, const R& record) {
  std::string text;
  JsonWriter w(text, /*pretty=*/false);
  json_write_record(w, shape, record);
  return nlohmann::ordered_json::parse(text);
}

namespace json_kinds {

// A nested record read and written by its table; an absent or short field
// takes the struct's default.
template <const auto& Shape>
struct Record {
  using type = typename std::remove_cvref_t<decltype(Shape)>::record_type;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    type record{};
    if (auto s = json_read_record(v, form, Shape, record); !s) return s;
    out = std::move(record);
    return {};
  }
  static void write(JsonSink& out, const type& record) { json_write_record<Shape>(out, record); }
};

}  // namespace json_kinds

// The words a file of record tables uses, for `using namespace
// core::json_tables;` at the top of it.
namespace json_tables {
using core::json_field;
using core::json_field_in;
using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using enum core::JsonArrayLength;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;
}  // namespace json_tables

}  // namespace quillon::core
