#include "chords/chord_action_execute.h"

#include <array>

#include "app/logger.h"
#include "core/clock.h"
#include "keyboard/hook_state.h"
#include "indicators/indicators.h"
#include "chords/chords_parts.h"
#include "keyboard/keyboard_parts.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/tap/caps_lock.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "settings/runtime/settings_apply.h"

namespace quillon::chords {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace mac = platform::macos;
using Key = mac::Key;
using Kind = settings::ChordAction::Kind;

namespace {

constexpr const char* kTarget = "chords";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr std::array<Key::Code, 26> kLetters = {
    Key::KeyA, Key::KeyB, Key::KeyC, Key::KeyD, Key::KeyE, Key::KeyF, Key::KeyG, Key::KeyH, Key::KeyI,
    Key::KeyJ, Key::KeyK, Key::KeyL, Key::KeyM, Key::KeyN, Key::KeyO, Key::KeyP, Key::KeyQ, Key::KeyR,
    Key::KeyS, Key::KeyT, Key::KeyU, Key::KeyV, Key::KeyW, Key::KeyX, Key::KeyY, Key::KeyZ};
constexpr std::array<Key::Code, 10> kDigits = {Key::Num0, Key::Num1, Key::Num2, Key::Num3, Key::Num4,
                                               Key::Num5, Key::Num6, Key::Num7, Key::Num8, Key::Num9};
constexpr std::array<Key::Code, 12> kFunctionKeys = {Key::F1, Key::F2, Key::F3, Key::F4,  Key::F5,  Key::F6,
                                                     Key::F7, Key::F8, Key::F9, Key::F10, Key::F11, Key::F12};

struct NamedKey {
  std::string_view name;
  Key::Code code;
};
constexpr NamedKey kNamedKeys[] = {
    {"left", Key::LeftArrow},   {"right", Key::RightArrow}, {"up", Key::UpArrow},       {"down", Key::DownArrow},
    {"home", Key::Home},        {"end", Key::End},          {"pageup", Key::PageUp},    {"pagedown", Key::PageDown},
    {"tab", Key::Tab},          {"enter", Key::Return},     {"return", Key::Return},    {"escape", Key::Escape},
    {"esc", Key::Escape},       {"backspace", Key::Backspace}, {"delete", Key::Delete}, {"del", Key::Delete},
    {"space", Key::Space},
};

std::optional<Key> key_by_name(const std::string& name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return Key(kLetters[c - 'a']);
    if (c >= '0' && c <= '9') return Key(kDigits[c - '0']);
    return std::nullopt;
  }
  for (const auto& k : kNamedKeys)
    if (k.name == name) return Key(k.code);
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    if (n >= 1 && n <= 12 && name[1] != '0') return Key(kFunctionKeys[n - 1]);
  }
  return std::nullopt;
}

const ChordActionTargets& targets() { return chords_parts().targets; }

// Runs a target, or says at DEBUG that its feature is not part of the build.
void call(const std::function<void()>& target, std::string_view what) {
  if (target)
    target();
  else
    log(app::LogLevel::Debug, std::string(what) + ": not available in this build");
}

// Lifts the modifiers pressed so far, last first, each to the flags held
// before it was pressed; failures are ignored.
struct PressedModifier {
  uint16_t keycode;
  uint64_t flags_before;
};
void release_modifiers(const std::vector<PressedModifier>& pressed) {
  for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
    (void)mac::post_modifier_key_event(it->keycode, it->flags_before);
    core::clock().sleep_for(kComboReleaseGap);
  }
}

void run_combo(const settings::ChordAction& a) {
  if (ascii_lower(a.key) == "capslock") {
    mac::caps_lock_toggle();
    core::clock().sleep_for(kCapsLockSettle);
    indicators::capslock_indicator_show();
    return;
  }
  auto plan = combo_translate(a.modifiers, a.key);
  if (!plan) {
    log(app::LogLevel::Warn, "unknown combo key: " + a.key);
    return;
  }
  mac::SyntheticInputScope output;
  std::vector<PressedModifier> pressed;
  auto fail = [&] {
    log(app::LogLevel::Warn, "combo post failed for key " + a.key);
    // A modifier left down would lock the keyboard.
    release_modifiers(pressed);
  };
  const bool iso = mac::keyboard_layout_variant_flag();
  auto keycode = mac::keycode_for_key(plan->key, iso);
  if (!keycode) return fail();
  uint64_t flags = 0;
  for (Key m : plan->modifiers) {
    auto code = mac::keycode_for_key(m, iso);
    auto flag = mac::modifier_flag_for_key(m);
    if (!code || !flag) continue;
    uint64_t before = flags;
    flags |= *flag;
    if (!mac::post_modifier_key_event(*code, flags)) return fail();
    pressed.push_back({*code, before});
    core::clock().sleep_for(kComboModifierGap);
  }
  const uint64_t key_flags = flags | mac::key_extra_event_flags(plan->key);
  if (!mac::post_key_event(*keycode, true, key_flags)) return fail();
  core::clock().sleep_for(kComboKeyHold);
  if (!mac::post_key_event(*keycode, false, key_flags)) return fail();
  core::clock().sleep_for(kComboAfterKey);
  release_modifiers(pressed);
}

void run_command(const std::string& command) {
  if (command == "didivovuv") {
    if (!settings::hotswap_flag().load()) {
      app::session_log_line(app::LogLevel::Debug, "didivovuv", "command trigger ignored — didivovuv disabled");
      return;
    }
    if (hook_shared()) call(targets().smartcomplete_trigger, "didivovuv");
    return;
  }
  if (command == "toggle_newline" || command == "toggle_expansion" || command == "toggle_didivovuv" ||
      command == "toggle_smart_editor")
    return;
  if (command == "tether_push") {
    if (targets().tether_push_start)
      targets().tether_push_start("chord");
    else
      log(app::LogLevel::Debug, "tether_push: not available in this build");
    return;
  }
  if (command == "ocr_to_clipboard") {
    if (const auto& ocr = keyboard_parts().ocr_region_to_clipboard)
      ocr();
    else
      log(app::LogLevel::Debug, "ocr_to_clipboard: not available in this build");
    return;
  }
  if (command == "tether_discard") return call(targets().tether_inbox_discard, "tether_discard");
  log(app::LogLevel::Debug, "command '" + command + "' not available on macOS — no-op");
}

}  // namespace

std::optional<ComboPlan> combo_translate(const std::vector<std::string>& modifiers, std::string_view key) {
  bool C = false, S = false, A = false, M = false, K = false;
  for (const auto& word : modifiers) {
    std::string w = ascii_lower(word);
    if (w == "ctrl" || w == "control") C = true;
    else if (w == "shift") S = true;
    else if (w == "alt" || w == "option") A = true;
    else if (w == "meta" || w == "win") M = true;
    else if (w == "cmd" || w == "command") K = true;
  }
  const std::string name = ascii_lower(key);
  auto k = key_by_name(name);
  if (!k) return std::nullopt;

  bool control = M, option = A, command = C || K;
  Key posted = *k;
  if (name == "left" || name == "right" || name == "backspace" || name == "delete" || name == "del") {
    // Word-wise moves and deletes are Option on macOS.
    option = C || A;
    command = K;
  } else if (name == "home" || name == "end") {
    option = A;
    command = true;
    if (name == "home") posted = C ? Key::UpArrow : Key::LeftArrow;
    else posted = C ? Key::DownArrow : Key::RightArrow;
  } else if (name == "tab" && A && !C) {
    // The application switcher is Command+Tab.
    option = M || K;
    command = M ? K : true;
  }
  ComboPlan plan{{}, posted};
  if (control) plan.modifiers.push_back(Key::ControlLeft);
  if (option) plan.modifiers.push_back(Key::Alt);
  if (command) plan.modifiers.push_back(Key::MetaLeft);
  if (S) plan.modifiers.push_back(Key::ShiftLeft);
  return plan;
}

void chord_action_execute(settings::ChordAction action) {
  switch (action.kind) {
    case Kind::Combo:
      return run_combo(action);
    case Kind::Text:
      (void)mac::type_text_marked(action.content);  // a failure is ignored
      return;
    case Kind::ActivateMadness:
      return call(targets().madness_enter, "activate_madness");
    case Kind::ActivateWindowPicker:
    case Kind::ActivateElementHints:
      return;
    case Kind::ActivatePowerUserNav:
      return call(targets().power_user_enter, "activate_power_user_nav");
    case Kind::ActivateHighlightMode:
      return call(targets().highlight_enter, "activate_highlight_mode");
    case Kind::ActivateMouseGestures:
      log(app::LogLevel::Debug, "activate_mouse_gestures via fire_action — no-op");
      return;
    case Kind::Command:
      return run_command(action.command);
    case Kind::RunChain:
    case Kind::MadnessSequence:
      log(app::LogLevel::Debug, "chain/madness-sequence action not available on macOS — no-op");
      return;
    case Kind::Unknown:
      log(app::LogLevel::Warn, "action written by a newer build (unknown type) — no-op");
      return;
  }
}

}  // namespace quillon::chords
