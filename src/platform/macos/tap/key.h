// The system's key enumeration: 106 members in a fixed order (the number is
// the member's position); `Unknown` carries a 32-bit number. Used by the input
// pipeline, chords, layers, remapping and synthetic input. Pure value type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::platform::macos {

struct Key {
  enum Code : uint8_t {
    Alt, AltGr, Backspace, CapsLock, ControlLeft, ControlRight, Delete, DownArrow,
    End, Escape, F1, F10, F11, F12, F2, F3,
    F4, F5, F6, F7, F8, F9, Home, LeftArrow,
    MetaLeft, MetaRight, PageDown, PageUp, Return, RightArrow, ShiftLeft, ShiftRight,
    Space, Tab, UpArrow, PrintScreen, ScrollLock, Pause, NumLock, BackQuote,
    Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8,
    Num9, Num0, Minus, Equal, KeyQ, KeyW, KeyE, KeyR,
    KeyT, KeyY, KeyU, KeyI, KeyO, KeyP, LeftBracket, RightBracket,
    KeyA, KeyS, KeyD, KeyF, KeyG, KeyH, KeyJ, KeyK,
    KeyL, SemiColon, Quote, BackSlash, IntlBackslash, KeyZ, KeyX, KeyC,
    KeyV, KeyB, KeyN, KeyM, Comma, Dot, Slash, Insert,
    KpReturn, KpMinus, KpPlus, KpMultiply, KpDivide, Kp0, Kp1, Kp2,
    Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9, KpDelete,
    Function, Unknown
  };

  Code code = Unknown;
  uint32_t number = 0;  // only for Unknown

  constexpr Key() = default;
  constexpr Key(Code c) : code(c) {}  // NOLINT: a member converts to its key
  static constexpr Key unknown(uint32_t n) {
    Key k(Unknown);
    k.number = n;
    return k;
  }
  constexpr bool operator==(const Key& o) const {
    return code == o.code && (code != Unknown || number == o.number);
  }
};

inline constexpr int kKeyMemberCount = 106;

// The member name as written in the enumeration ("Unknown" for Unknown).
std::string_view key_member_name(Key key);
// Debug text: the member name, or "Unknown(<number>)".
std::string key_debug_text(Key key);

}  // namespace quillon::platform::macos
