// Keyboard layers and empowered-Alt profiles: the records of the settings
// keys `keyboardLayers` and `empoweredAltProfiles`, also the `layers` of
// keyboard_layers.json and the `profiles` of empowered_alt_profiles.json.
// This file reads and writes their JSON form; what they do to keys is the
// keyboard pipeline's.
//
// Reading: object or array form (core/json_record.h rules); no member accepts null;
// a key map is an object of strings, a repeated key keeping the later value.
// Required: `id`, `name`, and for a layer `triggerKey`.
// Writing: every member, always, in declaration order.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"

namespace quillon::settings {

// Source key name to output text.
using KeyMap = std::map<std::string, std::string>;

struct KeyboardLayer {
  std::string id;
  std::string name;
  std::string triggerKey;          // "" for none, but the member is required
  std::string shortcutTriggerKey;  // "" for none
  uint64_t activationDelayMs = 150;
  bool enabled = true;
  KeyMap mappings;
  KeyMap superchargedMappings;  // used when the source key is pressed with Shift
  bool playSound = true;
  bool passthroughIfUnused = false;
  bool cardinal = false;
  std::string updatedAt;  // RFC 3339 text, opaque here
  bool operator==(const KeyboardLayer&) const = default;
};

struct EmpoweredAltProfile {
  std::string id;
  std::string name;
  KeyMap mappings;
  KeyMap superchargedMappings;
  std::string updatedAt;
  bool operator==(const EmpoweredAltProfile&) const = default;
};

core::JsonResult<KeyboardLayer> keyboard_layer_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<EmpoweredAltProfile> empowered_alt_profile_from_json(const core::JsonValue& v,
                                                                      core::JsonForm form);
core::JsonResult<std::vector<KeyboardLayer>> keyboard_layers_from_json(const core::JsonValue& v,
                                                                       core::JsonForm form);
core::JsonResult<std::vector<EmpoweredAltProfile>> empowered_alt_profiles_from_json(const core::JsonValue& v,
                                                                                    core::JsonForm form);
// A key map ("a map" of strings).
core::JsonResult<KeyMap> string_map_from_json(const core::JsonValue& v, core::JsonForm form);

void write_keyboard_layers(core::JsonSink& out, const std::vector<KeyboardLayer>& layers);
void write_empowered_alt_profiles(core::JsonSink& out, const std::vector<EmpoweredAltProfile>& profiles);

}  // namespace quillon::settings
