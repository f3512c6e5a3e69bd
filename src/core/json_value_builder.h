// JsonValueBuilder: a JsonSink that builds an nlohmann::json value. Objects
// of nlohmann::json keep their members in ascending byte order of the keys,
// whatever order they are added in. A 32-bit float is carried as the 64-bit
// number of exactly the same value; non-finite floats become null.
// One builder per value; not thread-safe.
#pragma once

#include <string>
#include <vector>

#include "core/json_sink.h"

namespace quillon::core {

class JsonValueBuilder final : public JsonSink {
 public:
  void begin_object() override { open(nlohmann::json::object()); }
  void end_object() override { stack_.pop_back(); }
  void begin_array() override { open(nlohmann::json::array()); }
  void end_array() override { stack_.pop_back(); }
  void key(std::string_view k) override { key_.assign(k); }
  void null() override { put(nullptr); }
  void boolean(bool b) override { put(b); }
  void uint(uint64_t u) override { put(u); }
  void sint(int64_t i) override { put(i); }
  void f64(double d) override;
  void f32(float f) override { f64(static_cast<double>(f)); }
  void string(std::string_view s) override { put(std::string(s)); }
  void value(const nlohmann::json& j) override { put(j); }

  // The finished value.
  nlohmann::json take() { return std::move(root_); }

 private:
  nlohmann::json* put(nlohmann::json v);
  void open(nlohmann::json container) { stack_.push_back(put(std::move(container))); }

  nlohmann::json root_;
  std::vector<nlohmann::json*> stack_;
  std::string key_;
};

}  // namespace quillon::core
