#include "core/json_record.h"

#include <string>

namespace quillon::core::json_record_detail {

JsonError too_short(size_t position, std::string_view name, size_t count, size_t index) {
  std::string expected = std::string(name) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
  return json_invalid_length(position, expected, index);
}

JsonError too_long(const JsonValue& v, size_t first_extra, size_t given, JsonForm form) {
  if (form == JsonForm::Text) return JsonError{"trailing characters", v.items[first_extra].begin + 1};
  return json_invalid_length(given, "fewer elements in array", v.end);
}

}  // namespace quillon::core::json_record_detail
