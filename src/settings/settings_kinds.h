// The value kinds of the settings table (settings_fields.h): one tag type per
// kind, naming the C++ type a field of that kind has. The readers and writers
// of each kind are in kind_io.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/chords.h"
#include "settings/key_layers.h"
#include "settings/text_command.h"
#include "settings/window_rules.h"

namespace quillon::settings::kinds {

struct Bool { using type = bool; };
struct Str { using type = std::string; };
// Optional text written as null while unset.
struct OptNull { using type = std::optional<std::string>; };
// Optional text left out of every written form while unset.
struct OptOmit { using type = std::optional<std::string>; };
struct U16 { using type = uint16_t; };
struct U32 { using type = uint32_t; };
struct U64 { using type = uint64_t; };
// An unsigned 64-bit count whose error texts name the kind "usize".
struct Usize { using type = uint64_t; };
struct I32 { using type = int32_t; };
struct F32 { using type = float; };
struct F64 { using type = double; };
struct StrList { using type = std::vector<std::string>; };
// Text to text; written in the map's order, which readers must not rely on.
struct StrMap { using type = std::map<std::string, std::string>; };
// Free-form values, stored and written back unchanged.
struct JsonList { using type = std::vector<nlohmann::json>; };
struct Policy { using type = WindowPolicy; };
struct IgnoredWindows { using type = std::vector<IgnoredWindow>; };
struct WindowRules { using type = std::vector<WindowRule>; };
struct TextCommands { using type = std::vector<TextCommand>; };
struct KeyboardLayers { using type = std::vector<KeyboardLayer>; };
struct AltProfiles { using type = std::vector<EmpoweredAltProfile>; };
struct Chords { using type = std::vector<Chord>; };

}  // namespace quillon::settings::kinds
