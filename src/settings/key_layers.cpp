#include "settings/key_layers.h"

#include "settings/record_io.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using detail::store;

JsonResult<KeyMap> string_map_from_json(const JsonValue& v, JsonForm form) {
  return core::json_string_map(v, form);
}

JsonResult<KeyboardLayer> keyboard_layer_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {
      "id",       "name",     "triggerKey",           "shortcutTriggerKey", "activationDelayMs",
      "enabled",  "mappings", "superchargedMappings", "playSound",          "passthroughIfUnused",
      "cardinal", "updatedAt"};
  static const core::JsonRecordShape kShape{"struct KeyboardLayer", kFields, 0b111};
  KeyboardLayer out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store(out.id, core::json_string(f));
      case 1: return store(out.name, core::json_string(f));
      case 2: return store(out.triggerKey, core::json_string(f));
      case 3: return store(out.shortcutTriggerKey, core::json_string(f));
      case 4: return store(out.activationDelayMs, core::json_u64(f));
      case 5: return store(out.enabled, core::json_bool(f));
      case 6: return store(out.mappings, string_map_from_json(f, form));
      case 7: return store(out.superchargedMappings, string_map_from_json(f, form));
      case 8: return store(out.playSound, core::json_bool(f));
      case 9: return store(out.passthroughIfUnused, core::json_bool(f));
      case 10: return store(out.cardinal, core::json_bool(f));
      default: return store(out.updatedAt, core::json_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<EmpoweredAltProfile> empowered_alt_profile_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id", "name", "mappings", "superchargedMappings",
                                                 "updatedAt"};
  static const core::JsonRecordShape kShape{"struct EmpoweredAltProfile", kFields, 0b11};
  EmpoweredAltProfile out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store(out.id, core::json_string(f));
      case 1: return store(out.name, core::json_string(f));
      case 2: return store(out.mappings, string_map_from_json(f, form));
      case 3: return store(out.superchargedMappings, string_map_from_json(f, form));
      default: return store(out.updatedAt, core::json_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<std::vector<KeyboardLayer>> keyboard_layers_from_json(const JsonValue& v, JsonForm form) {
  return detail::read_list<KeyboardLayer>(v, form, keyboard_layer_from_json);
}

JsonResult<std::vector<EmpoweredAltProfile>> empowered_alt_profiles_from_json(const JsonValue& v,
                                                                              JsonForm form) {
  return detail::read_list<EmpoweredAltProfile>(v, form, empowered_alt_profile_from_json);
}

void write_keyboard_layers(core::JsonSink& out, const std::vector<KeyboardLayer>& layers) {
  out.begin_array();
  for (const auto& l : layers) {
    out.begin_object();
    out.member("id", l.id);
    out.member("name", l.name);
    out.member("triggerKey", l.triggerKey);
    out.member("shortcutTriggerKey", l.shortcutTriggerKey);
    out.key("activationDelayMs");
    out.uint(l.activationDelayMs);
    out.member("enabled", l.enabled);
    out.key("mappings");
    detail::write_string_map(out, l.mappings);
    out.key("superchargedMappings");
    detail::write_string_map(out, l.superchargedMappings);
    out.member("playSound", l.playSound);
    out.member("passthroughIfUnused", l.passthroughIfUnused);
    out.member("cardinal", l.cardinal);
    out.member("updatedAt", l.updatedAt);
    out.end_object();
  }
  out.end_array();
}

void write_empowered_alt_profiles(core::JsonSink& out, const std::vector<EmpoweredAltProfile>& profiles) {
  out.begin_array();
  for (const auto& p : profiles) {
    out.begin_object();
    out.member("id", p.id);
    out.member("name", p.name);
    out.key("mappings");
    detail::write_string_map(out, p.mappings);
    out.key("superchargedMappings");
    detail::write_string_map(out, p.superchargedMappings);
    out.member("updatedAt", p.updatedAt);
    out.end_object();
  }
  out.end_array();
}

}  // namespace quillon::settings
