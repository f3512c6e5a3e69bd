#include "platform/host/key_input.h"

#include <cctype>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/clock.h"
#include "platform/host/caps_lock.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/host/keyboard_layout.h"
#include "core/clock.h"
#include "core/utf8.h"

namespace quillon::platform::host {

namespace {

const std::map<std::string, uint16_t, std::less<>>& key_names() {
  static const auto* m = new std::map<std::string, uint16_t, std::less<>>{
      {"KeyA", 0}, {"KeyS", 1}, {"KeyD", 2}, {"KeyF", 3}, {"KeyH", 4}, {"KeyG", 5},
      {"KeyZ", 6}, {"KeyX", 7}, {"KeyC", 8}, {"KeyV", 9}, {"IntlBackslash", 10}, {"KeyB", 11},
      {"KeyQ", 12}, {"KeyW", 13}, {"KeyE", 14}, {"KeyR", 15}, {"KeyY", 16}, {"KeyT", 17},
      {"Num1", 18}, {"Num2", 19}, {"Num3", 20}, {"Num4", 21}, {"Num6", 22}, {"Num5", 23},
      {"Equal", 24}, {"Num9", 25}, {"Num7", 26}, {"Minus", 27}, {"Num8", 28}, {"Num0", 29},
      {"RightBracket", 30}, {"KeyO", 31}, {"KeyU", 32}, {"LeftBracket", 33}, {"KeyI", 34},
      {"KeyP", 35}, {"Return", 36}, {"KeyL", 37}, {"KeyJ", 38}, {"Quote", 39}, {"KeyK", 40},
      {"SemiColon", 41}, {"BackSlash", 42}, {"Comma", 43}, {"Slash", 44}, {"KeyN", 45},
      {"KeyM", 46}, {"Dot", 47}, {"Tab", 48}, {"Space", 49}, {"BackQuote", 50},
      {"Backspace", 51}, {"Escape", 53}, {"MetaRight", 54}, {"MetaLeft", 55},
      {"ShiftLeft", 56}, {"CapsLock", 57}, {"Alt", 58}, {"ControlLeft", 59},
      {"ShiftRight", 60}, {"AltGr", 61}, {"ControlRight", 62}, {"Function", 63},
      {"KpDelete", 65}, {"KpMultiply", 67}, {"KpPlus", 69}, {"NumLock", 71}, {"KpDivide", 75},
      {"KpReturn", 76}, {"KpMinus", 78}, {"Kp0", 82}, {"Kp1", 83}, {"Kp2", 84}, {"Kp3", 85},
      {"Kp4", 86}, {"Kp5", 87}, {"Kp6", 88}, {"Kp7", 89}, {"Kp8", 91}, {"Kp9", 92},
      {"F5", 96}, {"F6", 97}, {"F7", 98}, {"F3", 99}, {"F8", 100}, {"F9", 101}, {"F11", 103},
      {"F10", 109}, {"F12", 111}, {"Insert", 114}, {"Home", 115}, {"PageUp", 116},
      {"Delete", 117}, {"F4", 118}, {"End", 119}, {"F2", 120}, {"PageDown", 121}, {"F1", 122},
      {"LeftArrow", 123}, {"RightArrow", 124}, {"DownArrow", 125}, {"UpArrow", 126},
      {"Left", 123}, {"Right", 124}, {"Down", 125}, {"Up", 126}, {"Enter", 36}};
  return *m;
}

struct Modifier {
  uint16_t keycode;
  uint64_t device_bit;
  uint64_t flag;
};

std::optional<Modifier> modifier_for_keycode(uint16_t code) {
  switch (code) {
    case 55: return Modifier{55, kDeviceLeftCommand, kFlagCommand};
    case 54: return Modifier{54, kDeviceRightCommand, kFlagCommand};
    case 56: return Modifier{56, kDeviceLeftShift, kFlagShift};
    case 60: return Modifier{60, kDeviceRightShift, kFlagShift};
    case 58: return Modifier{58, kDeviceLeftOption, kFlagOption};
    case 61: return Modifier{61, kDeviceRightOption, kFlagOption};
    case 59: return Modifier{59, kDeviceLeftControl, kFlagControl};
    case 62: return Modifier{62, kDeviceRightControl, kFlagControl};
    case 63: return Modifier{63, 0, kFlagSecondaryFn};
    default: return std::nullopt;
  }
}

std::optional<uint16_t> modifier_keycode_for_name(std::string_view name) {
  if (name == "cmd") return 55;
  if (name == "shift") return 56;
  if (name == "alt") return 58;
  if (name == "ctrl") return 59;
  return std::nullopt;
}

// Flags a keyboard adds by itself to the navigation and function keys.
uint64_t hardware_key_flags(uint16_t code) {
  if (code >= 123 && code <= 126) return kFlagSecondaryFn | kFlagNumericPad;
  switch (code) {
    case 114: case 115: case 116: case 117: case 119: case 121:
    case 96: case 97: case 98: case 99: case 100: case 101: case 103: case 109:
    case 111: case 118: case 120: case 122:
      return kFlagSecondaryFn;
    default:
      return (code >= 65 && code <= 92) ? kFlagNumericPad : 0;
  }
}

// The physical devices' state.
struct Hands {
  std::mutex mu;            // serialises whole calls
  uint64_t held_flags = 0;  // generic flags and device bits of held modifiers
  uint64_t last_ticket = 0;
  uint32_t held_buttons = 0;  // bit n: button n is down (as posted)
};

Hands& hands() {
  static Hands* h = new Hands;
  return *h;
}

uint64_t current_flags() {
  return hands().held_flags | (caps_lock_hid_state() ? kFlagCapsLock : 0);
}

core::Status post(const EventRef& e) {
  if (!e) return core::err("event creation failed");
  hands().last_ticket = event_post(TapLocation::HID, e);
  return {};
}

core::Status modifier_event(const Modifier& m, bool down) {
  uint64_t& held = hands().held_flags;
  if (down) {
    held |= m.flag | m.device_bit;
  } else {
    held &= ~m.device_bit;
    // The generic flag stays while the other key of the pair is down.
    static const std::pair<uint64_t, uint64_t> groups[] = {
        {kFlagCommand, kDeviceLeftCommand | kDeviceRightCommand},
        {kFlagShift, kDeviceLeftShift | kDeviceRightShift},
        {kFlagOption, kDeviceLeftOption | kDeviceRightOption},
        {kFlagControl, kDeviceLeftControl | kDeviceRightControl}};
    for (auto [flag, bits] : groups) {
      if (flag == m.flag && !(held & bits)) held &= ~flag;
    }
    if (m.flag == kFlagSecondaryFn) held &= ~kFlagSecondaryFn;
  }
  auto e = event_create_keyboard(nullptr, m.keycode, down);
  if (!e) return core::err("event creation failed");
  e->set_type(kEventFlagsChanged);
  e->set_flags(current_flags());
  return post(e);
}

core::Status key_event(uint16_t code, KeyAction action) {
  const bool down = action != KeyAction::Up;
  if (code == 57) {  // Caps Lock toggles the lock on press
    if (down) hands().last_ticket = caps_lock_key_toggle(hands().held_flags);
    return {};
  }
  if (auto m = modifier_for_keycode(code)) return modifier_event(*m, down);
  auto e = event_create_keyboard(nullptr, code, down);
  if (!e) return core::err("event creation failed");
  e->set_flags(current_flags() | hardware_key_flags(code));
  if (action == KeyAction::AutoRepeat) e->set_integer_field(kFieldKeyboardAutorepeat, 1);
  return post(e);
}

core::Status stroke(uint16_t code, const std::vector<uint16_t>& modifier_codes) {
  for (uint16_t m : modifier_codes) {
    if (auto st = key_event(m, KeyAction::Down); !st) return st;
  }
  auto st = key_event(code, KeyAction::Down);
  if (st) st = key_event(code, KeyAction::Up);
  for (auto it = modifier_codes.rbegin(); it != modifier_codes.rend(); ++it) {
    auto rst = key_event(*it, KeyAction::Up);
    if (st && !rst) st = rst;
  }
  return st;
}

core::Status wait_delivered() {
  if (!event_wait_processed(hands().last_ticket)) return core::err("events were not delivered in time");
  return {};
}

// A key press on the current layout that gives one character: the key, the
// modifier keys to hold, and a dead key to press first when needed.
struct CharStroke {
  uint16_t code;
  uint32_t mods;  // Carbon modifier byte: shift 2, option 8
  std::optional<std::pair<uint16_t, uint32_t>> dead_first;
};

std::vector<uint16_t> modifier_keys_of(uint32_t mods) {
  std::vector<uint16_t> out;
  if (mods & 8) out.push_back(58);
  if (mods & 2) out.push_back(56);
  return out;
}

std::optional<CharStroke> find_stroke(const KeyLayoutData& layout, char32_t ch) {
  static const uint32_t kMods[] = {0, 2, 8, 10};
  const uint8_t kbd = keyboard_hardware_type();
  auto keypad = [](uint16_t c) { return c >= 65 && c <= 92; };
  char16_t buf[4];
  size_t n;
  for (uint32_t mods : kMods) {
    for (uint16_t code = 0; code < 128; ++code) {
      if (keypad(code)) continue;
      uint32_t dead = 0;
      if (uc_key_translate(layout, code, kUCKeyActionDown, mods, kbd, 0, &dead, 4, &n, buf) == 0 &&
          dead == 0 && n == 1 && buf[0] == ch) {
        return CharStroke{code, mods, std::nullopt};
      }
    }
  }
  // A dead key followed by a base key (or by Space for the accent alone).
  for (uint32_t dmods : kMods) {
    for (uint16_t dcode = 0; dcode < 128; ++dcode) {
      uint32_t dead = 0;
      if (uc_key_translate(layout, dcode, kUCKeyActionDown, dmods, kbd, 0, &dead, 4, &n, buf) != 0 ||
          dead == 0) {
        continue;
      }
      for (uint32_t mods : kMods) {
        for (uint16_t code = 0; code < 128; ++code) {
          if (keypad(code)) continue;
          uint32_t state = dead;
          if (uc_key_translate(layout, code, kUCKeyActionDown, mods, kbd, 0, &state, 4, &n, buf) == 0 &&
              state == 0 && n == 1 && buf[0] == ch) {
            return CharStroke{code, mods, std::make_pair(dcode, dmods)};
          }
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> key_input_keycode_for_name(std::string_view name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    std::string full = std::isdigit(static_cast<unsigned char>(c)) ? std::string("Num") + c
                                                                   : std::string("Key") + c;
    return key_names().at(full);
  }
  auto it = key_names().find(name);
  if (it == key_names().end()) return std::nullopt;
  return it->second;
}

core::Status key_input_press(const std::vector<KeyPress>& keys) {
  std::lock_guard g(hands().mu);
  core::Status st;
  for (const auto& k : keys) {
    auto code = key_input_keycode_for_name(k.key);
    if (!code) {
      st = core::err("unknown key: " + k.key);
      break;
    }
    std::vector<uint16_t> mods;
    for (const auto& m : k.modifiers) {
      auto mc = modifier_keycode_for_name(m);
      if (!mc) {
        st = core::err("unknown modifier: " + m);
        break;
      }
      mods.push_back(*mc);
    }
    if (!st) break;
    if (st = stroke(*code, mods); !st) break;
  }
  auto wt = wait_delivered();
  return st ? wt : st;
}

core::Status key_input_play(const std::vector<KeyEntry>& entries) {
  struct Checked {
    KeyEntry::Kind kind;
    uint16_t code = 0;
    std::vector<uint16_t> mods;
    uint32_t wait_ms = 0;
  };
  std::vector<Checked> plan;
  plan.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    Checked c;
    c.kind = e.kind;
    if (e.kind == KeyEntry::Kind::Wait) {
      if (e.wait_ms > kKeyWaitMaxMs)
        return core::err(fmt::format("entry {}: waitMs must be at most {}", i, kKeyWaitMaxMs));
      c.wait_ms = e.wait_ms;
    } else {
      auto code = key_input_keycode_for_name(e.press.key);
      if (!code) return core::err(fmt::format("entry {}: unknown key: {}", i, e.press.key));
      c.code = *code;
      for (const auto& m : e.press.modifiers) {
        auto mc = modifier_keycode_for_name(m);
        if (!mc) return core::err(fmt::format("entry {}: unknown modifier: {}", i, m));
        c.mods.push_back(*mc);
      }
    }
    plan.push_back(std::move(c));
  }

  std::lock_guard g(hands().mu);
  core::Status st;
  for (const auto& c : plan) {
    switch (c.kind) {
      case KeyEntry::Kind::Stroke: st = stroke(c.code, c.mods); break;
      case KeyEntry::Kind::Down: st = key_event(c.code, KeyAction::Down); break;
      case KeyEntry::Kind::Up: st = key_event(c.code, KeyAction::Up); break;
      case KeyEntry::Kind::Wait:
        // The pause starts once what came before has reached the taps' receiver.
        st = wait_delivered();
        if (st) core::clock().sleep_for(std::chrono::milliseconds(c.wait_ms));
        break;
    }
    if (!st) break;
  }
  auto wt = wait_delivered();
  return st ? wt : st;
}

core::Status key_input_type_text(std::string_view utf8) {
  std::lock_guard g(hands().mu);
  auto source = copy_current_keyboard_layout_input_source();
  if (!source || !source->layout_data) return core::err("no keyboard layout");
  core::Status st;
  for (char32_t ch : core::utf8_to_u32(utf8)) {
    if (ch == U'\n' || ch == U'\r') {
      st = stroke(36, {});
    } else if (ch == U'\t') {
      st = stroke(48, {});
    } else {
      auto s = find_stroke(*source->layout_data, ch);
      if (!s) {
        st = core::err(fmt::format("no key types U+{:04X} on the current layout", static_cast<uint32_t>(ch)));
        break;
      }
      if (s->dead_first) st = stroke(s->dead_first->first, modifier_keys_of(s->dead_first->second));
      if (st) st = stroke(s->code, modifier_keys_of(s->mods));
    }
    if (!st) break;
  }
  auto wt = wait_delivered();
  return st ? wt : st;
}

core::Status key_input_key_event(uint16_t keycode, KeyAction action) {
  std::lock_guard g(hands().mu);
  auto st = key_event(keycode, action);
  auto wt = wait_delivered();
  return st ? wt : st;
}

namespace {

uint32_t button_down_type(uint32_t button, bool down) {
  return button == 0   ? (down ? kEventLeftMouseDown : kEventLeftMouseUp)
         : button == 1 ? (down ? kEventRightMouseDown : kEventRightMouseUp)
                       : (down ? kEventOtherMouseDown : kEventOtherMouseUp);
}

// The buttons as the HID state holds them (other posters press buttons too).
void buttons_from_hid() {
  uint32_t held = 0;
  for (uint32_t b = 0; b < kPointerButtons; ++b)
    if (event_source_button_state(EventSourceState::HIDSystem, b)) held |= 1u << b;
  hands().held_buttons = held;
}

core::Status post_move(Point to) {
  uint32_t held = hands().held_buttons;
  uint32_t type = kEventMouseMoved;
  uint32_t button = 0;
  if (held & 1u) type = kEventLeftMouseDragged;
  else if (held & 2u) type = kEventRightMouseDragged, button = 1;
  else if (held) {
    type = kEventOtherMouseDragged;
    while (!(held & (1u << button))) ++button;
  }
  auto e = event_create_mouse(nullptr, type, to, button);
  if (e) e->set_flags(current_flags());
  return post(e);
}

core::Status post_button(uint32_t button, bool down, Point at, int64_t click_state) {
  auto e = event_create_mouse(nullptr, button_down_type(button, down), at, button);
  if (e) {
    e->set_flags(current_flags());
    e->set_integer_field(kFieldMouseClickState, click_state);
  }
  auto st = post(e);
  if (st && button < kPointerButtons) {
    if (down) hands().held_buttons |= 1u << button;
    else hands().held_buttons &= ~(1u << button);
  }
  return st;
}

core::Status post_scroll(int32_t dx_lines, int32_t dy_lines, std::optional<Point> at) {
  auto e = event_create_scroll_wheel(nullptr, ScrollUnit::Line, dy_lines, dx_lines);
  if (e) {
    e->set_flags(current_flags());
    if (at) e->set_location(*at);
  }
  return post(e);
}

core::Status run_action(const PointerAction& a, const std::vector<uint16_t>& mods, Point& pointer) {
  for (uint16_t m : mods) {
    if (auto st = key_event(m, KeyAction::Down); !st) return st;
  }
  core::Status st;
  if (a.type == PointerAction::Type::Move || a.at.x != pointer.x || a.at.y != pointer.y) st = post_move(a.at);
  pointer = a.at;
  if (st) {
    switch (a.type) {
      case PointerAction::Type::Move: break;
      case PointerAction::Type::Down: st = post_button(a.button, true, a.at, 1); break;
      case PointerAction::Type::Up: st = post_button(a.button, false, a.at, 1); break;
      case PointerAction::Type::Click:
        for (int n = 1; st && n <= a.click_count; ++n) {
          st = post_button(a.button, true, a.at, n);
          if (st) st = post_button(a.button, false, a.at, n);
        }
        break;
      case PointerAction::Type::Wheel: st = post_scroll(a.dx, a.dy, a.at); break;
    }
  }
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
    auto rst = key_event(*it, KeyAction::Up);
    if (st && !rst) st = rst;
  }
  return st;
}

}  // namespace

core::Status pointer_move(Point to) {
  std::lock_guard g(hands().mu);
  buttons_from_hid();
  auto st = post_move(to);
  auto wt = wait_delivered();
  return st ? wt : st;
}

core::Status pointer_button(uint32_t button, bool down) {
  std::lock_guard g(hands().mu);
  buttons_from_hid();
  auto st = post_button(button, down, hid_cursor_location(), 1);
  auto wt = wait_delivered();
  return st ? wt : st;
}

core::Status pointer_scroll(int32_t dx_lines, int32_t dy_lines) {
  std::lock_guard g(hands().mu);
  auto st = post_scroll(dx_lines, dy_lines, std::nullopt);
  auto wt = wait_delivered();
  return st ? wt : st;
}

core::Status pointer_input_run(const std::vector<PointerAction>& actions) {
  std::vector<std::vector<uint16_t>> mods;
  for (const auto& a : actions) {
    auto& codes = mods.emplace_back();
    for (const auto& m : a.modifiers) {
      auto mc = modifier_keycode_for_name(m);
      if (!mc) return core::err("unknown modifier: " + m);
      codes.push_back(*mc);
    }
  }
  std::lock_guard g(hands().mu);
  if (auto st = wait_delivered(); !st) return st;
  buttons_from_hid();
  Point pointer = hid_cursor_location();
  core::Status st;
  for (size_t i = 0; st && i < actions.size(); ++i) {
    if (actions[i].wait_ms > 0) {
      if (st = wait_delivered(); !st) break;
      core::clock().sleep_for(std::chrono::milliseconds(actions[i].wait_ms));
    }
    st = run_action(actions[i], mods[i], pointer);
  }
  auto wt = wait_delivered();
  return st ? wt : st;
}

}  // namespace quillon::platform::host
