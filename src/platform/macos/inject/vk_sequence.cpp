#include "platform/macos/inject/vk_sequence.h"

#include <chrono>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/utf8.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"

namespace quillon::platform::macos {

namespace {

constexpr auto kAfterKeyUp = std::chrono::milliseconds(1);

std::optional<uint8_t> modifier_bit(uint16_t code) {
  switch (code) {
    case 16: case 160: case 161: return kVkHeldShift;
    case 17: case 162: case 163: return kVkHeldControl;
    case 18: case 164: case 165: return kVkHeldAlt;
    case 91: case 92: return kVkHeldCommand;
    default: return std::nullopt;
  }
}

std::string vk_hex(uint16_t code) { return fmt::format("{:02X}", code); }

core::Status tap(uint16_t keycode, uint64_t flags) {
  if (auto st = post_key_event(keycode, true, flags); !st) return st;
  if (auto st = post_key_event(keycode, false, flags); !st) return st;
  core::clock().sleep_for(kAfterKeyUp);
  return {};
}

}  // namespace

std::atomic<uint8_t>& vk_held_modifiers() {
  static std::atomic<uint8_t> held{0};
  return held;
}

void vk_push_down_up(std::vector<VkStep>& steps, uint16_t code) {
  steps.push_back({0, 0, code});
  steps.push_back({0, 1, code});
}

std::optional<Key> vk_to_key(uint16_t code) {
  static const Key kDigits[] = {Key::Num0, Key::Num1, Key::Num2, Key::Num3, Key::Num4,
                                Key::Num5, Key::Num6, Key::Num7, Key::Num8, Key::Num9};
  static const Key kLetters[] = {Key::KeyA, Key::KeyB, Key::KeyC, Key::KeyD, Key::KeyE, Key::KeyF, Key::KeyG,
                                 Key::KeyH, Key::KeyI, Key::KeyJ, Key::KeyK, Key::KeyL, Key::KeyM, Key::KeyN,
                                 Key::KeyO, Key::KeyP, Key::KeyQ, Key::KeyR, Key::KeyS, Key::KeyT, Key::KeyU,
                                 Key::KeyV, Key::KeyW, Key::KeyX, Key::KeyY, Key::KeyZ};
  static const Key kF[] = {Key::F1, Key::F2, Key::F3, Key::F4, Key::F5,  Key::F6,
                           Key::F7, Key::F8, Key::F9, Key::F10, Key::F11, Key::F12};
  if (code >= 48 && code <= 57) return kDigits[code - 48];
  if (code >= 65 && code <= 90) return kLetters[code - 65];
  if (code >= 112 && code <= 123) return kF[code - 112];
  if (code >= 124 && code <= 135) return Key::unknown(code);
  switch (code) {
    case 8: return Key::Backspace;
    case 9: return Key::Tab;
    case 13: return Key::Return;
    case 16: return Key::ShiftLeft;
    case 17: return Key::ControlLeft;
    case 18: return Key::Alt;
    case 20: return Key::CapsLock;
    case 27: return Key::Escape;
    case 32: return Key::Space;
    case 33: return Key::PageUp;
    case 34: return Key::PageDown;
    case 35: return Key::End;
    case 36: return Key::Home;
    case 37: return Key::LeftArrow;
    case 38: return Key::UpArrow;
    case 39: return Key::RightArrow;
    case 40: return Key::DownArrow;
    case 45: return Key::Insert;
    case 46: return Key::Delete;
    case 91: return Key::MetaLeft;
    case 92: return Key::MetaRight;
    case 160: return Key::ShiftLeft;
    case 161: return Key::ShiftRight;
    case 162: return Key::ControlLeft;
    case 163: return Key::ControlRight;
    case 164: return Key::Alt;
    case 165: return Key::AltGr;
    default: return std::nullopt;
  }
}

std::optional<std::pair<uint16_t, uint64_t>> vk_to_mac_key(uint16_t code, uint8_t held) {
  const uint64_t shift = (held & kVkHeldShift) ? kFlagMaskShift : 0;
  const uint64_t option = (held & kVkHeldAlt) ? kFlagMaskAlternate : 0;
  const bool control = held & kVkHeldControl;
  std::optional<Key> key;
  uint64_t flags;
  switch (code) {
    case 8: case 37: case 38: case 39: case 40: case 46:
      key = vk_to_key(code);
      flags = shift | ((control || (held & kVkHeldAlt)) ? kFlagMaskAlternate : 0);
      break;
    case 35:
      key = control ? Key::DownArrow : Key::RightArrow;
      flags = shift | kFlagMaskCommand;
      break;
    case 36:
      key = control ? Key::UpArrow : Key::LeftArrow;
      flags = shift | kFlagMaskCommand;
      break;
    default:
      if (code == 89 && control) {
        key = Key::KeyZ;
        flags = kFlagMaskShift | kFlagMaskCommand;
      } else {
        key = vk_to_key(code);
        flags = shift | (control ? kFlagMaskCommand : 0) | option;
      }
      break;
  }
  if (!key) return std::nullopt;
  auto keycode = keycode_for_key(*key, keyboard_layout_variant_flag());
  if (!keycode) return std::nullopt;
  return std::make_pair(*keycode, flags | key_extra_event_flags(*key));
}

core::Status vk_flush_text(std::u16string& buffer) {
  if (buffer.empty()) return {};
  std::string text = core::u16_to_utf8(buffer);
  buffer.clear();
  return type_text_unicode(text);
}

core::Status send_vk_sequence(const std::vector<VkStep>& steps) {
  std::u16string text;
  uint8_t pressed_here = 0;  // modifier bits this sequence set
  auto fail = [&](core::Status st) {
    vk_held_modifiers().fetch_and(static_cast<uint8_t>(~pressed_here));
    return st;
  };
  for (const VkStep& step : steps) {
    if (step.unicode != 0) {
      if (!step.up) text.push_back(static_cast<char16_t>(step.code));
      continue;
    }
    if (auto st = vk_flush_text(text); !st) return fail(st);
    if (auto bit = modifier_bit(step.code)) {
      if (step.up) {
        vk_held_modifiers().fetch_and(static_cast<uint8_t>(~*bit));
        pressed_here &= static_cast<uint8_t>(~*bit);
      } else {
        if (!(vk_held_modifiers().fetch_or(*bit) & *bit)) pressed_here |= *bit;
      }
      continue;
    }
    const uint8_t held = vk_held_modifiers().load();
    if ((held & kVkHeldControl) && step.code == 39) {
      if (step.up) continue;
      auto right = vk_to_mac_key(39, held);
      auto left = vk_to_mac_key(37, held);
      if (!left) return fail(core::err("no macOS key for VK_LEFT"));
      if (!right) return fail(core::err("no macOS key for VK 0x" + vk_hex(39)));
      for (auto [code, flags] : {*right, *right, *left}) {
        if (auto st = tap(code, flags); !st) return fail(st);
      }
      continue;
    }
    auto mapped = vk_to_mac_key(step.code, held);
    if (!mapped) return fail(core::err("no macOS key for VK 0x" + vk_hex(step.code)));
    if (auto st = post_key_event(mapped->first, !step.up, mapped->second); !st) return fail(st);
    if (step.up) core::clock().sleep_for(kAfterKeyUp);
  }
  if (auto st = vk_flush_text(text); !st) return fail(st);
  return {};
}

}  // namespace quillon::platform::macos
