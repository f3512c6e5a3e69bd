// Checks of the modal-editing key bindings that the settings update applies
// before anything changes: each binding's form, conflicts between actions in
// one layer, and the "delimiters" key. The action table (names, default keys
// and layers) is the modal-editing feature's; without it only the
// "delimiters" check runs. Pure; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::settings {

// One action of the modal-editing key table, as the binding checks need it.
struct MadnessActionInfo {
  std::string name;
  bool shift_layer = false;            // default layer: Shift (else base)
  std::optional<std::string> default_key;
};

// A binding key: one character that is "0", an ASCII letter or ASCII
// punctuation.
std::optional<char> madness_binding_char(std::string_view text);
// The text without white space at either end.
std::string_view madness_binding_trim(std::string_view text);

// One binding value, trimmed: "base:" + key gives the base layer; "shift:" or
// "space:" + key the Shift layer, which takes letters only; any other text
// is a key in the action's own layer. No key when the key is not a binding
// character (or not a letter for the Shift layer).
struct MadnessBindingParse {
  bool shift_layer = false;
  std::optional<char> key;
};
MadnessBindingParse madness_binding_parse(std::string_view text, bool default_shift_layer);
core::Status madness_binding_validate(std::string_view name, const std::optional<std::string>& value);
core::Status madness_bindings_check(const std::vector<MadnessActionInfo>& actions,
                                    const std::map<std::string, std::string>& primary,
                                    const std::map<std::string, std::string>& secondary);

}  // namespace quillon::settings
