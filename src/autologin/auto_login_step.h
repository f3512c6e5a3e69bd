// AutoLoginStep: one step of an auto-login sequence (paste a user name,
// press a key, wait, paste the password), and the rules by which every holder
// (vault entries, unprotected passwords, quick-launch items) reads and writes
// its JSON form.
//
// JSON: an object whose member "type" names the variant, its own members
// beside it, written "type" first and then in the order below:
//   "type_text"      text (required), secret (default false), label (default "")
//   "type_username"  -
//   "type_password"  -
//   "press_key"      key (required)
//   "wait"           ms (required, unsigned 64-bit milliseconds)
//   "repeat_key"     key, count (both required; count unsigned 32-bit)
//   "reset_focus"    -
// Members a variant does not have are ignored. `Unknown` stands for a step
// this build cannot read (a newer version's); the lenient list reader makes
// it, and it is never written: writing it fails, and so does the save of the
// record that holds it. `secret` marks text concealed on the pasteboard;
// `label` is kept but not used by the player.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/result.h"

namespace quillon::autologin {

struct TypeText {
  std::string text;
  bool secret = false;
  std::string label;
  bool operator==(const TypeText&) const = default;
};
struct TypeUsername {
  bool operator==(const TypeUsername&) const = default;
};
struct TypePassword {
  bool operator==(const TypePassword&) const = default;
};
struct PressKey {
  std::string key;
  bool operator==(const PressKey&) const = default;
};
struct Wait {
  uint64_t ms = 0;
  bool operator==(const Wait&) const = default;
};
struct RepeatKey {
  std::string key;
  uint32_t count = 0;
  bool operator==(const RepeatKey&) const = default;
};
struct ResetFocus {
  bool operator==(const ResetFocus&) const = default;
};
struct Unknown {
  bool operator==(const Unknown&) const = default;
};

using AutoLoginStep = std::variant<TypeText, TypeUsername, TypePassword, PressKey, Wait, RepeatKey, ResetFocus, Unknown>;

inline constexpr std::string_view kUnknownStepNotWritable =
    "the enum variant AutoLoginStep::Unknown cannot be serialized";

// One step. Errors: not an object, "missing field `type`", an unknown tag
// ("unknown variant `x`, expected one of `type_text`, ..."), a missing
// required member or one of the wrong type.
core::JsonResult<AutoLoginStep> auto_login_step_deserialize(const core::JsonValue& v, core::JsonForm form);
// A holder's step list: must be an array; an element that fails to read
// becomes Unknown and the rest is read as usual.
core::JsonResult<std::vector<AutoLoginStep>> auto_login_steps_deserialize(const core::JsonValue& v,
                                                                          core::JsonForm form);

// Whether a list can be written (holds no Unknown); the error text otherwise.
core::Status auto_login_steps_writable(const std::vector<AutoLoginStep>& steps);
// Writes the array. The caller checks auto_login_steps_writable first: an
// Unknown step here is a programming error and is written as nothing.
void auto_login_steps_serialize(core::JsonSink& out, const std::vector<AutoLoginStep>& steps);

}  // namespace quillon::autologin
