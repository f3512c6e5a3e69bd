#include "settings/settings_read.h"

#include "settings/settings_record.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;

Settings settings_missing_key_defaults() {
  Settings s;
  s.duroZivevoAutoparse = true;
  return s;
}

JsonResult<Settings> settings_from_json_node(const JsonValue& v, JsonForm form) {
  Settings s = settings_missing_key_defaults();
  auto st = core::json_read_record(v, form, settings_record_shape(), s);
  if (!st) return std::move(st).take_error();
  return s;
}

core::Result<Settings> settings_from_json_bytes(std::string_view text) {
  auto doc = core::parse_json(text, JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto s = settings_from_json_node(*doc, JsonForm::Text);
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return std::move(s).value();
}

core::Result<Settings> settings_from_payload(const JsonValue& arg) {
  auto s = settings_from_json_node(arg, JsonForm::Value);
  if (!s) return core::err(s.error().message);
  return std::move(s).value();
}

core::Result<Settings> settings_from_json_value(const nlohmann::json& object) {
  JsonValue v = core::from_nlohmann(object);
  if (!v.is_object()) return core::err(core::json_invalid_type(v, "struct Settings").message);
  return settings_from_payload(v);
}

}  // namespace quillon::settings
