// JsonValue: the document tree that the strict JSON reader (strict_json.h)
// produces. Unlike a general JSON library's value it keeps what exact record
// readers need:
//   - the kind of every number as written: Unsigned (a non-negative integer
//     that fits 64 bits), Signed (a negative integer that fits 64 bits) or
//     Float (a fraction, an exponent, or an integer too large for 64 bits);
//   - the byte offsets of every value and object key in the source text, so
//     errors found while reading records can carry " at line L column C";
//   - in the text form, every object member in document order with repeated
//     keys kept, so record readers can refuse "duplicate field `k`";
//   - the nesting level of every container, so the 128-level budget can be
//     applied to just the parts of a document that a reader actually reads.
// A JsonValue is a plain value; any thread may read its own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::core {

struct JsonMember;

class JsonValue {
 public:
  enum class Kind : uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  uint64_t uint = 0;   // Kind::Unsigned
  int64_t sint = 0;    // Kind::Signed (negative when read from text)
  double number = 0;   // Kind::Float
  std::string text;    // Kind::String, unescaped UTF-8
  std::vector<JsonValue> items;     // Kind::Array
  std::vector<JsonMember> members;  // Kind::Object; see the form notes in strict_json.h

  // Offsets in the source text: `begin` is the first byte of the value,
  // `end` one past its last byte. Values built in memory hold zeros.
  size_t begin = 0;
  size_t end = 0;
  // Nesting level of a container (the outermost container is 1; a scalar
  // holds the level of the container around it) and the deepest container
  // level found inside it, itself included.
  uint32_t depth = 0;
  uint32_t max_depth = 0;

  bool is_null() const { return kind == Kind::Null; }
  bool is_object() const { return kind == Kind::Object; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_string() const { return kind == Kind::String; }
  bool is_container() const { return kind == Kind::Array || kind == Kind::Object; }

  // The member named `key`, the last one when the key repeats; nullptr when
  // absent or when this is not an object.
  const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  size_t key_end = 0;  // one past the key's closing quote in the source text
  JsonValue value;
};

// Conversions to and from nlohmann::json, the general value type the rest of
// the program passes around. to_nlohmann drops positions and keeps the later
// of repeated keys; from_nlohmann gives the value form (keys unique, in
// ascending byte order, no positions).
nlohmann::json to_nlohmann(const JsonValue& v);
JsonValue from_nlohmann(const nlohmann::json& j);

}  // namespace quillon::core
