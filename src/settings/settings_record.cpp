#include "settings/settings_record.h"

namespace quillon::settings {

namespace {

constexpr core::JsonField<Settings> kFields[] = {
#define QUILLON_SETTINGS_RECORD_FIELD(name, Kind, ...) \
  core::json_field<&Settings::name, kinds::Kind>(#name, core::JsonPresence::Optional, kinds::kWhenEmpty<kinds::Kind>),
    QUILLON_SETTINGS_FIELDS(QUILLON_SETTINGS_RECORD_FIELD)
#undef QUILLON_SETTINGS_RECORD_FIELD
};

static_assert(std::size(kFields) == kSettingsFieldCount);

int lookup_key(std::string_view key) {
  auto i = settings_field_ident(key);
  return i ? static_cast<int>(*i) : -1;
}

constexpr core::JsonRecordShape<Settings> kShape{"struct Settings", kFields, core::JsonArrayLength::Defaults,
                                                 lookup_key};

}  // namespace

const core::JsonRecordShape<Settings>& settings_record_shape() { return kShape; }

void settings_record_write(core::JsonSink& out, const Settings& s) { core::json_write_record<kShape>(out, s); }

}  // namespace quillon::settings
