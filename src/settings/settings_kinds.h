// The value kinds of the settings table (settings_fields.h): one kind per
// entry, naming the C++ type of a field of that kind and how its value is
// read and written (the shared kinds of core/json_kinds.h, so a settings
// value reads with the same texts as any command argument). Each is a type
// of its own, so the table can tell, for example, the optional texts written
// as null from those left out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_kinds.h"
#include "core/json_record.h"
#include "settings/chords.h"
#include "settings/key_layers.h"
#include "settings/text_command.h"
#include "settings/window_rules.h"

namespace quillon::settings::kinds {

namespace jk = core::json_kinds;

struct Bool : jk::Bool {};
struct Str : jk::Str {};
// Optional text written as null while unset.
struct OptNull : jk::Opt<jk::Str> {};
// Optional text left out of every written form while unset.
struct OptOmit : jk::Opt<jk::Str> {};
struct U16 : jk::U16 {};
struct U32 : jk::U32 {};
struct U64 : jk::U64 {};
// An unsigned 64-bit count whose error texts name the kind "usize".
struct Usize : jk::Usize {};
struct I32 : jk::I32 {};
// A float key written while not finite holds null; null reads as the key's
// default (which the record already holds), so every written record reads
// again.
struct F32 : jk::F32 {
  static core::JsonStatus read(float& out, const core::JsonValue& v, core::JsonForm form) {
    if (v.is_null()) return {};
    return jk::F32::read(out, v, form);
  }
};
struct F64 : jk::F64 {
  static core::JsonStatus read(double& out, const core::JsonValue& v, core::JsonForm form) {
    if (v.is_null()) return {};
    return jk::F64::read(out, v, form);
  }
};
struct StrList : jk::StrList {};
// Text to text; written in the map's order, which readers must not rely on.
struct StrMap : jk::StrMap {};
// Free-form values, stored and written back unchanged.
struct JsonList : jk::ValueList {};
struct Policy : jk::Via<&window_policy_from_json, &write_window_policy> {};
struct IgnoredWindows : jk::Via<&ignored_windows_from_json, &write_ignored_windows> {};
struct WindowRules : jk::Via<&window_rules_from_json, &write_window_rules> {};
struct TextCommands : jk::Via<&text_commands_from_json, &write_text_commands> {};
struct KeyboardLayers : jk::Via<&keyboard_layers_from_json, &write_keyboard_layers> {};
struct AltProfiles : jk::Via<&empowered_alt_profiles_from_json, &write_empowered_alt_profiles> {};
struct Chords : jk::Via<&chords_from_json, &write_chords> {};

// Whether a key of this kind is left out of the written forms while empty:
// only the OptOmit texts.
template <class Kind>
inline constexpr core::JsonWhenEmpty kWhenEmpty = core::JsonWhenEmpty::Written;
template <>
inline constexpr core::JsonWhenEmpty kWhenEmpty<OptOmit> = core::JsonWhenEmpty::Omitted;

}  // namespace quillon::settings::kinds
