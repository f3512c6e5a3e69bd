#include "commands/dictation_commands.h"

namespace quillon::commands {

core::Status open_dictation_scratchpad() { return core::err("Dictation scratchpad is only available on Windows"); }

core::Status open_dictator_proxy() { return core::err("Dictator Proxy is only available on Windows"); }

core::Status dictator_proxy_recapture_target() { return core::err("Dictator Proxy is only available on Windows"); }

void dictation_window_noop() {}

void dictation_set_text_noop(const std::string& /*text*/) {}

void dictation_set_flag_noop(bool /*enabled*/) {}

nlohmann::json dictation_value_none() { return nullptr; }

bool dictation_status_false() { return false; }

}  // namespace quillon::commands
