// The dictation scratchpad and the dictator proxy: windows that hold a
// dictation program's text on another platform. Neither exists on this
// system, so their commands answer fixed values: the openers the error
// naming the other platform, the status questions false, the getters null,
// and the setters and closers null without effect. Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::commands {

core::Status open_dictation_scratchpad();  // "Dictation scratchpad is only available on Windows"
core::Status open_dictator_proxy();        // "Dictator Proxy is only available on Windows"
core::Status dictator_proxy_recapture_target();  // the same error
// The closers, clearers and setters: nothing to change.
void dictation_window_noop();
void dictation_set_text_noop(const std::string& text);
void dictation_set_flag_noop(bool enabled);
// The getters: null. The status questions: false.
nlohmann::json dictation_value_none();
bool dictation_status_false();

}  // namespace quillon::commands
