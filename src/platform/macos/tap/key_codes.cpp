#include "platform/macos/tap/key_codes.h"

#include <array>

namespace quillon::platform::macos {

namespace {

using K = Key;

// Index: key code 0..126 (ANSI). Unknown entries with number 0 are the codes
// that have no key of their own (they map to 65536 + code).
constexpr std::array<Key, 127> kByCode = [] {
  std::array<Key, 127> t{};
  for (int c = 0; c < 127; ++c) t[c] = K::unknown(65536 + c);
  const std::pair<int, Key> m[] = {
      {0, K::KeyA}, {1, K::KeyS}, {2, K::KeyD}, {3, K::KeyF}, {4, K::KeyH}, {5, K::KeyG},
      {6, K::KeyZ}, {7, K::KeyX}, {8, K::KeyC}, {9, K::KeyV}, {10, K::IntlBackslash},
      {11, K::KeyB}, {12, K::KeyQ}, {13, K::KeyW}, {14, K::KeyE}, {15, K::KeyR}, {16, K::KeyY},
      {17, K::KeyT}, {18, K::Num1}, {19, K::Num2}, {20, K::Num3}, {21, K::Num4}, {22, K::Num6},
      {23, K::Num5}, {24, K::Equal}, {25, K::Num9}, {26, K::Num7}, {27, K::Minus}, {28, K::Num8},
      {29, K::Num0}, {30, K::RightBracket}, {31, K::KeyO}, {32, K::KeyU}, {33, K::LeftBracket},
      {34, K::KeyI}, {35, K::KeyP}, {36, K::Return}, {37, K::KeyL}, {38, K::KeyJ},
      {39, K::Quote}, {40, K::KeyK}, {41, K::SemiColon}, {42, K::BackSlash}, {43, K::Comma},
      {44, K::Slash}, {45, K::KeyN}, {46, K::KeyM}, {47, K::Dot}, {48, K::Tab}, {49, K::Space},
      {50, K::BackQuote}, {51, K::Backspace}, {53, K::Escape}, {54, K::MetaRight},
      {55, K::MetaLeft}, {56, K::ShiftLeft}, {57, K::CapsLock}, {58, K::Alt},
      {59, K::ControlLeft}, {60, K::ShiftRight}, {61, K::AltGr}, {62, K::ControlRight},
      {63, K::Function}, {64, K::unknown(128)}, {65, K::KpDelete}, {67, K::KpMultiply},
      {69, K::KpPlus}, {71, K::NumLock}, {75, K::KpDivide}, {76, K::KpReturn},
      {78, K::KpMinus}, {79, K::unknown(129)}, {80, K::unknown(130)}, {82, K::Kp0},
      {83, K::Kp1}, {84, K::Kp2}, {85, K::Kp3}, {86, K::Kp4}, {87, K::Kp5}, {88, K::Kp6},
      {89, K::Kp7}, {90, K::unknown(131)}, {91, K::Kp8}, {92, K::Kp9}, {96, K::F5},
      {97, K::F6}, {98, K::F7}, {99, K::F3}, {100, K::F8}, {101, K::F9}, {103, K::F11},
      {105, K::unknown(124)}, {106, K::unknown(127)}, {107, K::unknown(125)}, {109, K::F10},
      {111, K::F12}, {113, K::unknown(126)}, {114, K::Insert}, {115, K::Home},
      {116, K::PageUp}, {117, K::Delete}, {118, K::F4}, {119, K::End}, {120, K::F2},
      {121, K::PageDown}, {122, K::F1}, {123, K::LeftArrow}, {124, K::RightArrow},
      {125, K::DownArrow}, {126, K::UpArrow}};
  for (auto& [code, key] : m) t[code] = key;
  return t;
}();

}  // namespace

Key key_for_keycode(uint16_t keycode, bool iso) {
  if (iso && keycode == 10) return K::BackQuote;
  if (iso && keycode == 50) return K::IntlBackslash;
  if (keycode < kByCode.size()) return kByCode[keycode];
  return K::unknown(65536u + keycode);
}

std::optional<uint16_t> keycode_for_key(Key key, bool iso) {
  for (uint16_t c = 0; c < 128; ++c) {
    if (key_for_keycode(c, iso) == key) return c;
  }
  return std::nullopt;
}

std::optional<uint64_t> modifier_flag_for_key(Key key) {
  switch (key.code) {
    case K::Alt: case K::AltGr: return kFlagMaskAlternate;
    case K::ControlLeft: case K::ControlRight: return kFlagMaskControl;
    case K::MetaLeft: case K::MetaRight: return kFlagMaskCommand;
    case K::ShiftLeft: case K::ShiftRight: return kFlagMaskShift;
    default: return std::nullopt;
  }
}

uint64_t key_extra_event_flags(Key key) {
  switch (key.code) {
    case K::Delete: case K::End: case K::Home: case K::PageDown: case K::PageUp: case K::Insert:
      return kFlagMaskSecondaryFn;
    case K::DownArrow: case K::LeftArrow: case K::RightArrow: case K::UpArrow:
      return kFlagMaskSecondaryFn | kFlagMaskNumericPad;
    default:
      return 0;
  }
}

std::string modifier_flags_text(uint64_t flags) {
  std::string out;
  const std::pair<uint64_t, const char*> names[] = {{kFlagMaskControl, "ctrl"},
                                                    {kFlagMaskAlternate, "opt"},
                                                    {kFlagMaskShift, "shift"},
                                                    {kFlagMaskCommand, "cmd"}};
  for (auto [flag, name] : names) {
    if (!(flags & flag)) continue;
    if (!out.empty()) out += "+";
    out += name;
  }
  return out;
}

}  // namespace quillon::platform::macos
