// The `dialog` shell plugin: open-file, save-file and message dialogs. Where
// a display exists (DISPLAY set) zenity shows them; otherwise the dialog waits
// in the host's queue until the control surface answers it (POST /dialog).
// Either way the invocation is answered when the person (or the test) has
// answered the dialog, never by a time-out.
//
//   open    {options: {title?, defaultPath?, multiple?, directory?, filters?: [{name, extensions}]}}
//           -> null (cancelled), a path, or a list of paths when `multiple`
//   save    {options: {title?, defaultPath?, filters?}} -> null or a path
//   message {message, title?, kind?: "info"|"warning"|"error", okLabel?}
//           -> the label of the button pressed
//
// Called on the event loop's thread; never blocks it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invoke.h"

namespace quillon::shell {

void dialog_plugin_command(const std::string& cmd, const Invocation& inv, const nlohmann::json& args,
                           InvokeResponder respond);

// The zenity argument vector of a dialog request (exposed for tests).
std::vector<std::string> zenity_arguments(const std::string& cmd, const nlohmann::json& args);

}  // namespace quillon::shell
