// Calls from the back end into pages: a named hook with JSON arguments (the
// page runs window[function](...args) when it defines it, never a script
// built from text), and events to all pages or to one label. Both travel over
// the page channel (shell/ipc_events.h) and are recorded in its event log.
// Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillon::shell {

// `args` is the argument list; a value that is not an array is one argument.
// Members keep the order they are given in (shell/ipc_events.h).
void hook_call(const std::string& label, const std::string& function, const nlohmann::ordered_json& args);
void page_emit(const std::string& event, const nlohmann::ordered_json& payload);
void page_emit_to(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload);

}  // namespace quillon::shell
