#include "commands/record.h"

namespace quillon::commands {

core::JsonResult<size_t> read_variant(const core::JsonValue& v, std::span<const std::string_view> names) {
  if (!v.is_string()) return core::json_invalid_type(v, "string or map");
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == v.text) return i;
  }
  return core::json_unknown_variant(v.text, names, core::json_judged_index(v));
}

}  // namespace quillon::commands
