#include "core/json_value_builder.h"

#include <cmath>

namespace quillon::core {

void JsonValueBuilder::f64(double d) {
  if (!std::isfinite(d)) {
    put(nullptr);
  } else {
    put(d);
  }
}

nlohmann::json* JsonValueBuilder::put(nlohmann::json v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  nlohmann::json& top = *stack_.back();
  if (top.is_array()) {
    top.push_back(std::move(v));
    return &top.back();
  }
  nlohmann::json& slot = top[key_];
  slot = std::move(v);
  return &slot;
}

}  // namespace quillon::core
