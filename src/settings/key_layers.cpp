#include "settings/key_layers.h"

#include "core/json_record.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
namespace jk = core::json_kinds;

namespace {

constexpr core::JsonField<KeyboardLayer> kLayerFields[] = {
    json_field<&KeyboardLayer::id>("id", Required),
    json_field<&KeyboardLayer::name>("name", Required),
    json_field<&KeyboardLayer::triggerKey>("triggerKey", Required),
    json_field<&KeyboardLayer::shortcutTriggerKey>("shortcutTriggerKey"),
    json_field<&KeyboardLayer::activationDelayMs>("activationDelayMs"),
    json_field<&KeyboardLayer::enabled>("enabled"),
    json_field<&KeyboardLayer::mappings>("mappings"),
    json_field<&KeyboardLayer::superchargedMappings>("superchargedMappings"),
    json_field<&KeyboardLayer::playSound>("playSound"),
    json_field<&KeyboardLayer::passthroughIfUnused>("passthroughIfUnused"),
    json_field<&KeyboardLayer::cardinal>("cardinal"),
    json_field<&KeyboardLayer::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<KeyboardLayer> kLayer{"struct KeyboardLayer", kLayerFields};

constexpr core::JsonField<EmpoweredAltProfile> kProfileFields[] = {
    json_field<&EmpoweredAltProfile::id>("id", Required),
    json_field<&EmpoweredAltProfile::name>("name", Required),
    json_field<&EmpoweredAltProfile::mappings>("mappings"),
    json_field<&EmpoweredAltProfile::superchargedMappings>("superchargedMappings"),
    json_field<&EmpoweredAltProfile::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<EmpoweredAltProfile> kProfile{"struct EmpoweredAltProfile", kProfileFields};

using LayerList = jk::List<jk::Record<kLayer>>;
using ProfileList = jk::List<jk::Record<kProfile>>;

}  // namespace

JsonResult<KeyMap> string_map_from_json(const JsonValue& v, JsonForm form) { return core::json_string_map(v, form); }

JsonResult<KeyboardLayer> keyboard_layer_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kLayer);
}

JsonResult<EmpoweredAltProfile> empowered_alt_profile_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kProfile);
}

JsonResult<std::vector<KeyboardLayer>> keyboard_layers_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_as<LayerList>(v, form);
}

JsonResult<std::vector<EmpoweredAltProfile>> empowered_alt_profiles_from_json(const JsonValue& v,
                                                                              JsonForm form) {
  return core::json_read_as<ProfileList>(v, form);
}

void write_keyboard_layers(core::JsonSink& out, const std::vector<KeyboardLayer>& layers) {
  LayerList::write(out, layers);
}

void write_empowered_alt_profiles(core::JsonSink& out, const std::vector<EmpoweredAltProfile>& profiles) {
  ProfileList::write(out, profiles);
}

}  // namespace quillon::settings
