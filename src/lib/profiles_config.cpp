#include "lib/profiles_config.h"

#include "core/json_record.h"
#include "core/strict_json.h"

namespace quillon::lib {

namespace {

using enum core::JsonPresence;

constexpr core::JsonField<ProfilesConfig> kProfilesConfigFields[] = {
    core::json_field<&ProfilesConfig::profiles>("profiles", Required),
    core::json_field<&ProfilesConfig::currentProfile>("currentProfile"),
};
constexpr core::JsonRecordShape<ProfilesConfig> kProfilesConfig{"struct ProfilesConfig", kProfilesConfigFields};

}  // namespace

core::Result<ProfilesConfig> profiles_config_from_json_bytes(std::string_view bytes) {
  auto doc = core::parse_json(bytes, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), bytes));
  auto config = core::json_read_new(*doc, core::JsonForm::Text, kProfilesConfig);
  if (!config) return core::err(core::json_error_text(config.error(), bytes));
  return std::move(*config);
}

}  // namespace quillon::lib
