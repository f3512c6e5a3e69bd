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
core::Status madness_binding_validate(std::string_view name, const std::optional<std::string>& value);
core::Status madness_bindings_check(const std::vector<MadnessActionInfo>& actions,
                                    const std::map<std::string, std::string>& primary,
                                    const std::map<std::string, std::string>& secondary);

}  // namespace quillon::settings
