// Bodies of the settings, expansion-switch and window-rule commands. The
// command table reads the arguments, applies the sign-in gate where the
// table says so, and turns a record answer into its page form
// (settings_reply_json). The permission commands' bodies are
// platform/macos/permissions. Synchronous; the command thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

// get_settings: the one-time moves of the profile, layer and chord lists into
// their own files, the system chords, and the current record with the three
// lists taken from their stores. Nothing is committed.
core::Result<Settings> get_settings();

// get_resolved_ui_language: "en" or "es-CL". `system_locale` gives the
// system's preferred locale, none when unknown.
core::Result<std::string> get_resolved_ui_language(
    const std::function<std::optional<std::string>()>& system_locale);

// The window-rule commands; `exe_name` none counts as empty text.
core::Result<Settings> add_ignored_window(std::string_view title, std::string_view class_name,
                                          const std::optional<std::string>& exe_name);
core::Result<Settings> remove_ignored_window(std::string_view title, std::string_view class_name,
                                             const std::optional<std::string>& exe_name);
core::Result<Settings> set_window_chords(std::string_view title, std::string_view class_name,
                                         const std::optional<std::string>& exe_name, bool enabled);
core::Result<Settings> set_window_empowered_mouse(std::string_view title, std::string_view class_name,
                                                  const std::optional<std::string>& exe_name, bool enabled);
std::vector<std::string> window_rule_title_words(std::string_view title);

enum class WindowRuleFlag { Chords, EmpoweredMouse };
struct FlagUpdate {
  Settings record;
  bool changed = false;
};
// Sets the flag of the window's first matching rule (creating a rule with the
// flag off when there is none and `enabled` is false), switching window
// rules on when a flag goes off; commits only a change.
core::Result<FlagUpdate> window_rule_flag_update(std::string_view title, std::string_view class_name,
                                                 std::string_view exe_name, bool enabled, WindowRuleFlag flag);

}  // namespace quillon::settings
