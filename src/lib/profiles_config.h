// The legacy profiles.json: the list of the old per-profile data folders
// and the profile that was current. Only the start-up migration reads it.
//
//   {"profiles": ["work", "home"], "currentProfile": "work"}
//   [["work", "home"], "work"]          (the array form: the fields in order)
//
// `profiles` is required, `currentProfile` optional (null is none); other
// keys are ignored. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillon::lib {

struct ProfilesConfig {
  std::vector<std::string> profiles;
  std::optional<std::string> currentProfile;
};

// The error is the reader's text with its position ("missing field
// `profiles` at line 1 column 24").
core::Result<ProfilesConfig> profiles_config_from_json_bytes(std::string_view bytes);

}  // namespace quillon::lib
