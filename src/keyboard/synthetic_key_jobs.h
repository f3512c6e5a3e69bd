// Small jobs that type on the person's behalf (Backspace, Return, Delete,
// a Space, a piece of text), each with the injecting state raised and
// lowered by a scope guard (their keys are marked and never routed), and the two
// lookups of maps keyed by key labels. The jobs run on the hook-worker pool;
// the *_post functions return at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/key_layers.h"

namespace quillon::keyboard {

void synthetic_backspace_job();
void synthetic_enter_job();
void delete_tap_job();
// Types the text as the system's own input (the body is inject_text_thread).
void type_text_job(std::string text);
// Posts type_text_job; the person's keys wait behind it (an input hold).
void type_text_post(std::string text);
// Posts the job that taps Space as synthetic input.
void space_tap_post();

// The entry of a map keyed by key labels.
std::optional<std::string> label_map_entry(const settings::KeyMap& map, std::string_view label);
// Whether such a map has an entry "SPACE".
bool labels_have_space(const settings::KeyMap& map);

}  // namespace quillon::keyboard
