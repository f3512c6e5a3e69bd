// Calls from the back end into pages: a named hook with JSON arguments (the
// page runs window[function](...args) when it defines it, never a script
// built from text), and events to all pages or to one label. Both travel over
// the page channel (shell/ipc.h) and are recorded in its event log. Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillon::shell {

// False when this build has no page channel to send through.
bool hook_call(const std::string& label, const std::string& function, const nlohmann::json& args);
bool page_emit(const std::string& event, const nlohmann::json& payload);
bool page_emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);

// Whether the page channel is part of this build.
bool page_channel_available();

}  // namespace quillon::shell
