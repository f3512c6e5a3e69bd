#include "settings/settings_read.h"

#include "settings/kind_io.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

int lookup_key(std::string_view key) {
  auto i = settings_field_ident(key);
  return i ? static_cast<int>(*i) : -1;
}

// The field positions as an enumeration, for the generated switch below.
enum Field : size_t {
#define QUILLON_SETTINGS_ENUM(name, ...) k_##name,
  QUILLON_SETTINGS_FIELDS(QUILLON_SETTINGS_ENUM)
#undef QUILLON_SETTINGS_ENUM
};

JsonStatus read_field(Settings& s, size_t index, const JsonValue& v, JsonForm form) {
  switch (index) {
#define QUILLON_SETTINGS_READ(name, Kind, ...) \
  case k_##name:                               \
    return detail::read_kind(kinds::Kind{}, s.name, v, form);
    QUILLON_SETTINGS_FIELDS(QUILLON_SETTINGS_READ)
#undef QUILLON_SETTINGS_READ
  }
  return {};
}

const core::JsonRecordShape& settings_shape() {
  static const core::JsonRecordShape kShape{"struct Settings", kSettingsKeys, 0, lookup_key};
  return kShape;
}

}  // namespace

Settings settings_missing_key_defaults() {
  Settings s;
  s.duroZivevoAutoparse = true;
  return s;
}

JsonResult<Settings> settings_from_json_node(const JsonValue& v, JsonForm form) {
  Settings s = settings_missing_key_defaults();
  auto st = core::json_read_record(v, form, settings_shape(), [&](size_t i, const JsonValue& f) {
    return read_field(s, i, f, form);
  });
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
