// Internally tagged variants: a JSON object whose member "type" (the tag)
// names the alternative of a std::variant, with the alternative's own members
// beside it. One table per variant lists the tags in the variant's order and
// the record table (json_record.h) of each alternative's members, or none for
// an alternative without members:
//
//   constexpr core::JsonTaggedShape<Step> kStep{
//       "internally tagged enum Step", {"wait", "reset"}, {&kWait, nullptr}};
//
// Reading (json_read_tagged):
//   not an object           "invalid type: D, expected <name>"
//   no tag, a repeated tag  "missing field `type`", "duplicate field `type`"
//   a tag that is no text   "invalid type: D, expected variant identifier"
//   a tag naming none       "unknown variant `x`, expected one of `a`, `b`, ..."
// then the alternative's members by its table (members it does not have, the
// tag among them, are skipped; an alternative without members reads nothing).
// Writing (json_write_tagged): {"type": "<tag>", then the alternative's
// members in table order}. Kind Tagged<table> reads and writes a member of
// the variant's type (List<Tagged<table>> for a list of steps).
//
// A table may name only the first N alternatives of its variant: the others
// (a step of a kind this build does not know, kept as read) are the caller's
// to make and to write.
//
// Tables are constant data; the functions are pure. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/json_kinds.h"
#include "core/json_read.h"
#include "core/json_record.h"
#include "core/json_sink.h"

namespace quillon::core {

inline constexpr std::string_view kJsonTagKey = "type";

// The tag of an internally tagged variant called `name` in errors: the one
// member "type" of an object, a text (errors as above).
JsonResult<const JsonValue*> json_variant_tag(const JsonValue& v, std::string_view name);

namespace json_tagged_detail {

template <class V, class Indexes>
struct Shapes;
template <class V, size_t... I>
struct Shapes<V, std::index_sequence<I...>> {
  using type = std::tuple<const JsonRecordShape<std::variant_alternative_t<I, V>>*...>;
};

}  // namespace json_tagged_detail

// The table of variant V whose first N alternatives have tags.
template <class V, size_t N = std::variant_size_v<V>>
struct JsonTaggedShape {
  static_assert(N > 0 && N <= std::variant_size_v<V>);
  using variant_type = V;
  // "internally tagged enum Step": the expectation of the invalid-type text.
  std::string_view name;
  std::array<std::string_view, N> tags;
  // The members of each alternative; null for one without members.
  typename json_tagged_detail::Shapes<V, std::make_index_sequence<N>>::type shapes;

  // The alternative `tag` names; none when it names none of the table's.
  constexpr std::optional<size_t> index_of(std::string_view tag) const {
    for (size_t i = 0; i < N; ++i)
      if (tags[i] == tag) return i;
    return std::nullopt;
  }
};

namespace json_tagged_detail {

template <size_t I, class V, size_t N>
JsonResult<V> read_alternative(size_t index, const JsonValue& v, JsonForm form, const JsonTaggedShape<V, N>& shape) {
  if constexpr (I + 1 < N) {
    if (index != I) return read_alternative<I + 1>(index, v, form, shape);
  }
  const auto* members = std::get<I>(shape.shapes);
  if (!members) return V{std::in_place_index<I>};
  auto r = json_read_new(v, form, *members);
  if (!r) return std::move(r).take_error();
  return V{std::in_place_index<I>, std::move(*r)};
}

template <size_t I, class V, size_t N>
void write_alternative(JsonSink& out, const JsonTaggedShape<V, N>& shape, const V& value) {
  if constexpr (I + 1 < N) {
    if (value.index() != I) return write_alternative<I + 1>(out, shape, value);
  }
  if (const auto* members = std::get<I>(shape.shapes)) json_write_members(out, *members, std::get<I>(value));
}

}  // namespace json_tagged_detail

template <class V, size_t N>
JsonResult<V> json_read_tagged(const JsonValue& v, JsonForm form, const JsonTaggedShape<V, N>& shape) {
  auto tag = json_variant_tag(v, shape.name);
  if (!tag) return std::move(tag).take_error();
  const JsonValue& t = **tag;
  const auto index = shape.index_of(t.text);
  if (!index) return json_unknown_variant(t.text, shape.tags, json_judged_index(t));
  return json_tagged_detail::read_alternative<0>(*index, v, form, shape);
}

// `value` holds one of the table's alternatives.
template <class V, size_t N>
void json_write_tagged(JsonSink& out, const JsonTaggedShape<V, N>& shape, const V& value) {
  out.begin_object();
  out.member(kJsonTagKey, shape.tags[value.index()]);
  json_tagged_detail::write_alternative<0>(out, shape, value);
  out.end_object();
}

namespace json_kinds {

// A member of the variant's type, read and written by its tagged table.
template <const auto& Shape>
struct Tagged {
  using type = typename std::remove_cvref_t<decltype(Shape)>::variant_type;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    return json_store(out, json_read_tagged(v, form, Shape));
  }
  static void write(JsonSink& out, const type& value) { json_write_tagged(out, Shape, value); }
};

}  // namespace json_kinds

}  // namespace quillon::core
