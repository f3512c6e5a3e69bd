// JsonWriter: appends JSON text to a string, member by member, in the order
// the caller gives. Two layouts:
//   pretty  - "{" and a line break, each member on its own line indented by
//             two spaces per level, "," at the end of a line, the closing
//             bracket on its own line at its opener's indentation; "key": value
//             with one space after the colon; empty containers as "{}" / "[]";
//             no trailing line break.
//   compact - no whitespace at all.
// Numbers: integers in decimal; floats in the shortest form that reads back
// to the same value, always with a fraction or an exponent (2.0, 1e+16); a
// float that is not finite is written as null. Strings: \" \\ \b \f \n \r \t
// and \u00xx for other control characters; everything else as UTF-8.
// One writer per output; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_sink.h"

namespace quillon::core {

class JsonWriter final : public JsonSink {
 public:
  JsonWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}
  // A writer that goes on inside another writer's open containers: its calls
  // append what that writer would append for them there. `levels` is that
  // writer's levels(); `has_items` tells whether its innermost container
  // already holds an element. So the parts of one large array can be
  // written side by side and joined with raw_elements.
  JsonWriter(std::string& out, bool pretty, size_t levels, bool has_items)
      : out_(out), pretty_(pretty), has_items_(levels, true) {
    if (levels != 0) has_items_.back() = has_items;
  }

  // The containers open now.
  size_t levels() const { return has_items_.size(); }
  // Appends elements of the innermost open array that a writer made from
  // levels() (with has_items set as this array's state) wrote.
  void raw_elements(std::string_view elements);
  // Appends a value given as text at the place of the next value: text this
  // writer's layout gives the value there (for a pretty writer, indented for
  // this place), such as a part of another text this writer wrote.
  void raw_value(std::string_view text);

  void begin_object() override { open('{'); }
  void end_object() override { close('}'); }
  void begin_array() override { open('['); }
  void end_array() override { close(']'); }
  // The key of the next member of the current object.
  void key(std::string_view k) override;

  void null() override;
  void boolean(bool b) override;
  void uint(uint64_t u) override;
  void sint(int64_t i) override;
  void f64(double d) override;
  void f32(float f) override;
  void string(std::string_view s) override;
  // A whole value, objects with their members in the value's own order
  // (ascending key order for nlohmann::json).
  void value(const nlohmann::json& j) override;

 private:
  void open(char bracket);
  void close(char bracket);
  void before_value();
  void write_quoted(std::string_view s);
  void newline_indent(size_t level);

  std::string& out_;
  bool pretty_;
  // One entry per open container: whether it holds an element yet.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

// The whole value as text.
std::string json_write(const nlohmann::json& j, bool pretty);
// A float in the writer's form (shortest round-trip digits, with ".0" added
// to a whole number); the caller handles non-finite values.
std::string json_float_literal(double d);
std::string json_float_literal(float f);

}  // namespace quillon::core
