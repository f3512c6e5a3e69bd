// What the focus feature uses outside its module, connected by the start-up
// wiring (src/lib/wire_focus.cpp): the block-screen window, events to the
// pages, deletion tombstones, the pointer speed and the end of the
// application. Every member is required;
// focus_parts_missing() names the empty ones for the start-up check.
// Tests connect recording parts.
//
// The application handle is passed through as it was handed to the feature
// (null in tests without an application).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::shell {
class App;
}

namespace quillon::focus {

struct FocusParts {
  // The application handle for work that starts outside a command (the
  // toggle shortcut).
  shell::App* app = nullptr;
  // Gets or creates the window "focus-block-screen", shows it on top with the
  // focus and emits "block-screen-show" with the text to it alone. False when
  // the window could not be made.
  std::function<bool(shell::App* app, const std::string& text)> block_screen_show;
  // Hides "focus-block-screen" (errors ignored).
  std::function<void(shell::App* app)> block_screen_hide;
  // An event to every window.
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> emit_to_all;
  // A deletion tombstone of a FocusProfiles record.
  std::function<void(const std::string& id)> tombstone_record;
  // Restores the pointer speed the throttle may have lowered.
  std::function<void()> pointer_speed_restore;
  // Ends the application with the exit code, as the tray's Quit does.
  std::function<void(shell::App* app, int code)> app_exit;
};

void focus_connect(FocusParts parts);
FocusParts focus_parts();
std::vector<std::string> focus_parts_missing();

}  // namespace quillon::focus
