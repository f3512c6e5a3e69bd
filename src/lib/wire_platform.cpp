// The platform layer's wiring: what the tap's dispatch worker uses of the
// input pipeline, the shell and the pointer throttle, and what the desktop
// code asks of the application, the settings, the typing sounds and the
// context menu.
#include <cmath>
#include <optional>

#include "context_menu/context_menu.h"
#include "indicators/indicators.h"
#include "keyboard/key_buffer.h"
#include "keyboard/modal_mode.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/trigger_key.h"
#include "lib/wiring.h"
#include "mouse_throttle/mouse_throttle.h"
#include "platform/host/event_tap.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/tap/pipeline_parts.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "smart_complete/popup_state.h"
#include "shell/windows.h"

namespace quillon::lib {

namespace {

// The keys the router may swallow now. The word boundaries that fire an
// expansion (Space, Return, Tab, keypad Enter), Backspace (an expansion's
// undo) and the completion popup's keys (Escape, Up, Down) are claimed all
// the time: the popup shows from another thread, after the key that opened
// it, so claiming them only while it shows would let the next key slip by. A
// modal mode on, the chords engine or the keyboard layers take any key.
platform::host::SwallowableKeys swallowable_keys_now() {
  static constexpr uint16_t kSpace = 49, kReturn = 36, kTab = 48, kKeypadEnter = 76, kBackspace = 51,
                            kEscape = 53, kDown = 125, kUp = 126;
  platform::host::SwallowableKeys keys;
  keys.keycodes = {kSpace, kReturn, kTab, kKeypadEnter, kBackspace, kEscape, kDown, kUp};
  auto s = settings::settings_snapshot();
  keys.all = keyboard::modal_modes_any_active() || (s && ((*s)->chordsEnabled || (*s)->keyboardLayersEnabled));
  return keys;
}

}  // namespace

void wire_platform() {
  platform::macos::PipelineParts pipeline;
  pipeline.popup_ignore_mouse_set = smart_complete::popup_ignore_mouse_set;
  pipeline.key_buffer_read = keyboard::key_buffer_read;
  pipeline.capslock_indicator_show = indicators::capslock_indicator_show;
  pipeline.char_key_cache_clear = keyboard::char_key_cache_clear;
  pipeline.emit_to_window = [](std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
    shell::emit_to(std::string(label), std::string(event), payload);
  };
  pipeline.mouse_throttle_force_restore = mouse_throttle::mouse_throttle_force_restore;
  pipeline.swallowable_keys = swallowable_keys_now;
  platform::macos::pipeline_connect(std::move(pipeline));

  platform::macos::DesktopParts desktop;
  // The shell's application is the active one while one of its windows has
  // the focus.
  desktop.own_app_is_active = [] { return shell::focused_window_label().has_value(); };
  desktop.center_cursor_on_pick = [] {
    auto s = settings::settings_snapshot();
    return s && (*s)->powerUserNavCenterCursorOnPick;
  };
  // The platform layer's cue (a screenshot taken) plays through the typing sounds.
  desktop.musical_notes_play = typing_feedback::musical_notes_play;
  // The application the context menu was opened over gets the focus back.
  desktop.previous_frontmost_pid = [] { return context_menu::context_menu_remembered().pid; };
  // The program's own windows are placed by the shell: size first, then position.
  desktop.own_window_set_frame = [](int32_t number, double x, double y, double width,
                                    double height) -> std::optional<bool> {
    auto w = shell::window_by_number(number);
    if (!w) return std::nullopt;
    w->set_size(static_cast<int32_t>(std::lround(width)), static_cast<int32_t>(std::lround(height)));
    w->set_position(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
    return true;
  };
  desktop.own_focused_window_number = []() -> std::optional<int32_t> {
    auto label = shell::focused_window_label();
    auto w = label ? shell::window_find(*label) : nullptr;
    if (!w) return std::nullopt;
    return w->number();
  };
  // The program's own windows come to the front through the shell, on the
  // main thread: shown (a minimized one comes back) and focused.
  desktop.own_window_raise = [](int32_t number) -> std::optional<bool> {
    auto w = shell::window_by_number(number);
    if (!w) return std::nullopt;
    return platform::macos::post_to_main_thread([w] {
      w->show();
      w->set_focus();
    });
  };
  platform::macos::desktop_connect(std::move(desktop));
}

}  // namespace quillon::lib
