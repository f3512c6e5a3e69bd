#include "settings/os_settings_data.h"

#include "core/json_record.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

// An item's `values`: an object of any values ("a map"), kept as read (a
// repeated key keeps the later value) and written back unchanged.
struct ValuesMap {
  using type = nlohmann::json;
  static JsonStatus read(nlohmann::json& out, const JsonValue& v, JsonForm form) {
    if (!v.is_object()) return core::json_invalid_type(v, "a map");
    if (auto s = core::json_enter(v, form); !s) return s;
    nlohmann::json values = nlohmann::json::object();
    for (const auto& m : v.members) {
      if (auto s = core::json_check_nesting(m.value, form); !s) return s;
      values[m.key] = core::to_nlohmann(m.value);
    }
    out = std::move(values);
    return {};
  }
  static void write(core::JsonSink& out, const nlohmann::json& values) { out.value(values); }
};

constexpr core::JsonField<OsSettingsItem> kItemFields[] = {
    json_field<&OsSettingsItem::id>("id", Required),
    json_field<&OsSettingsItem::updatedAt>("updatedAt", Required),
    json_field<&OsSettingsItem::values, ValuesMap>("values"),
    json_field<&OsSettingsItem::seeded>("seeded"),
};
constexpr core::JsonRecordShape<OsSettingsItem> kItem{"struct OsSettingsItem", kItemFields};

constexpr core::JsonField<OsSettingsData> kDataFields[] = {
    json_field<&OsSettingsData::items, jk::List<jk::Record<kItem>>>("items"),
    json_field<&OsSettingsData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<OsSettingsData> kData{"struct OsSettingsData", kDataFields};

}  // namespace

JsonResult<OsSettingsData> os_settings_data_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kData);
}

core::Result<OsSettingsData> os_settings_data_from_json_bytes(std::string_view text) {
  auto doc = core::parse_json(text, JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto d = os_settings_data_from_json(*doc, JsonForm::Text);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(d).value();
}

void os_settings_data_serialize(const OsSettingsData& data, core::JsonSink& out) {
  core::json_write_record(out, kData, data);
}

}  // namespace quillon::settings
