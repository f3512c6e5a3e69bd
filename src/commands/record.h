// Helpers for argument records: the readers of records that commands take as
// one argument (object form with keys in any order, unknown keys ignored, a
// key given twice refused; or an array of the fields in their listed order).
// A record reader walks its value with core::json_read_record and reads each
// field with one of these, by the field's kind (kinds.h):
//
//   required or defaulted field   read_field<K>(v, out)        null is a type error
//   optional field                read_opt_field<K>(v, out)    null is absent
//   optional-nullable field       read_patch_field<K>(v, out)  null clears
//   enumeration                   read_variant(v, names)       "unknown variant `x`, expected one of ..."
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/json_read.h"

namespace quillon::commands {

// An optional-nullable field of an update record: left out (the stored value
// stays), null (the stored value is cleared) or a new value.
template <class T>
class Patch {
 public:
  enum class State : uint8_t { Absent, Clear, Set };

  Patch() = default;
  static Patch clear() {
    Patch p;
    p.state_ = State::Clear;
    return p;
  }
  static Patch set(T value) {
    Patch p;
    p.state_ = State::Set;
    p.value_ = std::move(value);
    return p;
  }

  State state() const { return state_; }
  bool absent() const { return state_ == State::Absent; }
  bool clears() const { return state_ == State::Clear; }
  bool sets() const { return state_ == State::Set; }
  const T& value() const { return *value_; }

  // Applies the patch to a stored optional value.
  void apply(std::optional<T>& stored) const {
    if (state_ == State::Clear) stored.reset();
    else if (state_ == State::Set) stored = *value_;
  }

 private:
  State state_ = State::Absent;
  std::optional<T> value_;
};

template <class K>
core::JsonStatus read_field(const core::JsonValue& v, typename K::type& out) {
  auto r = K::read(v);
  if (!r) return std::move(r).take_error();
  out = std::move(*r);
  return {};
}

template <class K>
core::JsonStatus read_opt_field(const core::JsonValue& v, std::optional<typename K::type>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  auto r = K::read(v);
  if (!r) return std::move(r).take_error();
  out = std::move(*r);
  return {};
}

template <class K>
core::JsonStatus read_patch_field(const core::JsonValue& v, Patch<typename K::type>& out) {
  if (v.is_null()) {
    out = Patch<typename K::type>::clear();
    return {};
  }
  auto r = K::read(v);
  if (!r) return std::move(r).take_error();
  out = Patch<typename K::type>::set(std::move(*r));
  return {};
}

// The index of the value among `names` (exact match). A string not listed:
// "unknown variant `x`, expected one of `a`, `b`"; any other JSON value:
// "invalid type: <found>, expected string or map".
core::JsonResult<size_t> read_variant(const core::JsonValue& v, std::span<const std::string_view> names);

}  // namespace quillon::commands
