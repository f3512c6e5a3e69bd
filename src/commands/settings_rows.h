// Adapters between the command table and the settings module's bodies: the
// commands that answer the whole record send its page form (the compact
// record with the secrets masked) as written by the settings module, and
// update_settings hands the sign-in gate's answer to its body, which tests it
// first. Given `base`, the copy the page read and changed, update_settings
// first lays the page's changes over the record in force (settings_rebase),
// so that what was committed since the page's read stays.
// Synchronous; the command thread.
#pragma once

#include <optional>
#include <string>

#include "commands/reply_json.h"
#include "core/result.h"
#include "settings/settings.h"

namespace quillon::commands {

core::Result<JsonText> settings_get_reply();
core::Result<JsonText> settings_update_reply(settings::Settings incoming, std::optional<settings::Settings> base);
core::Result<std::string> settings_resolved_ui_language();
core::Result<JsonText> settings_add_ignored_window(std::string title, std::string class_name,
                                                   std::optional<std::string> exe_name);
core::Result<JsonText> settings_remove_ignored_window(std::string title, std::string class_name,
                                                      std::optional<std::string> exe_name);
core::Result<JsonText> settings_set_window_chords(std::string title, std::string class_name,
                                                  std::optional<std::string> exe_name, bool enabled);
core::Result<JsonText> settings_set_window_empowered_mouse(std::string title, std::string class_name,
                                                           std::optional<std::string> exe_name, bool enabled);

}  // namespace quillon::commands
