// JsonSink: the one interface through which record writers emit JSON, so a
// record is written by one function whether the output is text
// (JsonWriter, json_writer.h) or a value (JsonValueBuilder,
// json_value_builder.h). Calls must form one well-nested value: key() before
// each member of an object, nothing else between.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillon::core {

class JsonSink {
 public:
  virtual ~JsonSink() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view k) = 0;
  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void uint(uint64_t u) = 0;
  virtual void sint(int64_t i) = 0;
  // Non-finite floats become null.
  virtual void f64(double d) = 0;
  // A 32-bit float: text shows its own shortest digits; a value carries the
  // 64-bit number of exactly the same value.
  virtual void f32(float f) = 0;
  virtual void string(std::string_view s) = 0;
  virtual void value(const nlohmann::json& j) = 0;

  // Conveniences for members.
  void member(std::string_view k, bool b) { key(k); boolean(b); }
  void member(std::string_view k, std::string_view s) { key(k); string(s); }
  void member(std::string_view k, const char* s) { key(k); string(s); }
};

}  // namespace quillon::core
