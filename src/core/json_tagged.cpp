#include "core/json_tagged.h"

namespace quillon::core {

JsonResult<const JsonValue*> json_variant_tag(const JsonValue& v, std::string_view name) {
  if (!v.is_object()) return json_invalid_type(v, name);
  const JsonValue* tag = nullptr;
  for (const auto& m : v.members) {
    if (m.key != kJsonTagKey) continue;
    if (tag) return json_duplicate_field(kJsonTagKey, m.key_end);
    tag = &m.value;
  }
  if (!tag) return json_missing_field(kJsonTagKey, v.end);
  if (!tag->is_string()) return json_invalid_type(*tag, "variant identifier");
  return tag;
}

}  // namespace quillon::core
