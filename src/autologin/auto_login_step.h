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
// it from a stored list and keeps the element as written, so that the list
// is written back unchanged and the holder's saves go on working. The
// player stops at it. `secret` marks text concealed on the pasteboard;
// `label` is kept but not used by the player.
//
// Step lists that arrive as command arguments are read by
// auto_login_steps_from_command instead: a step of a kind this build knows
// must read (a `wait` without `ms` refuses the command before anything
// changes), while a step of a kind it does not know is kept like a stored
// one, so a list the page got from a newer version's data can be handed
// back.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/json_value.h"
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
  core::JsonValue raw;  // the element as read
  bool operator==(const Unknown& o) const;
};

using AutoLoginStep = std::variant<TypeText, TypeUsername, TypePassword, PressKey, Wait, RepeatKey, ResetFocus, Unknown>;

// One step. Errors: not an object, "missing field `type`", an unknown tag
// ("unknown variant `x`, expected one of `type_text`, ..."), a missing
// required member or one of the wrong type.
core::JsonResult<AutoLoginStep> auto_login_step_deserialize(const core::JsonValue& v, core::JsonForm form);
// A holder's step list: must be an array; an element that fails to read
// becomes Unknown (keeping the element) and the rest is read as usual.
core::JsonResult<std::vector<AutoLoginStep>> auto_login_steps_deserialize(const core::JsonValue& v,
                                                                          core::JsonForm form);
// A step list given to a command: must be an array; an element that is an
// object whose "type" is a text naming no kind of this build is kept as
// Unknown, any other element that fails to read fails the list with
// "step <n>: <reader's error>" (n counted from 1).
core::JsonResult<std::vector<AutoLoginStep>> auto_login_steps_from_command(const core::JsonValue& v,
                                                                           core::JsonForm form);

// Writes the array; an Unknown step is written as it was read.
void auto_login_steps_serialize(core::JsonSink& out, const std::vector<AutoLoginStep>& steps);

}  // namespace quillon::autologin
