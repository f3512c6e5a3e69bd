#include "settings/os_settings_data.h"

#include "settings/record_io.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using detail::store;

namespace {

JsonResult<nlohmann::json> values_from_json(const JsonValue& v, JsonForm form) {
  if (!v.is_object()) return core::json_invalid_type(v, "a map");
  if (auto s = core::json_enter(v, form); !s) return std::move(s).take_error();
  nlohmann::json out = nlohmann::json::object();
  for (const auto& m : v.members) {
    if (auto s = core::json_check_nesting(m.value, form); !s) return std::move(s).take_error();
    out[m.key] = core::to_nlohmann(m.value);
  }
  return out;
}

JsonResult<OsSettingsItem> item_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id", "updatedAt", "values", "seeded"};
  static const core::JsonRecordShape kShape{"struct OsSettingsItem", kFields, 0b0011};
  OsSettingsItem out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store(out.id, core::json_string(f));
      case 1: return store(out.updatedAt, core::json_string(f));
      case 2: return store(out.values, values_from_json(f, form));
      default: return store(out.seeded, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

}  // namespace

JsonResult<OsSettingsData> os_settings_data_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"items", "ownerId"};
  static const core::JsonRecordShape kShape{"struct OsSettingsData", kFields, 0};
  OsSettingsData out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (i == 0) return store(out.items, detail::read_list<OsSettingsItem>(f, form, item_from_json));
    return store(out.ownerId, core::json_opt_string(f));
  });
  if (!s) return std::move(s).take_error();
  return out;
}

core::Result<OsSettingsData> os_settings_data_from_json_bytes(std::string_view text) {
  auto doc = core::parse_json(text, JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto d = os_settings_data_from_json(*doc, JsonForm::Text);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(d).value();
}

void os_settings_data_serialize(const OsSettingsData& data, core::JsonSink& out) {
  out.begin_object();
  out.key("items");
  out.begin_array();
  for (const auto& item : data.items) {
    out.begin_object();
    out.member("id", item.id);
    out.member("updatedAt", item.updatedAt);
    out.key("values");
    out.value(item.values);
    out.member("seeded", item.seeded);
    out.end_object();
  }
  out.end_array();
  if (data.ownerId) out.member("ownerId", *data.ownerId);
  out.end_object();
}

}  // namespace quillon::settings
