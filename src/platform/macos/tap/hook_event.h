// The record in which every key, click, move and scroll reaches the input
// pipeline's router. Pure value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "platform/macos/tap/key.h"

namespace quillon::platform::macos {

struct Button {
  enum Kind : uint8_t { Left, Right, Middle, Unknown };
  Kind kind = Left;
  uint8_t number = 0;  // only for Unknown
  constexpr Button() = default;
  constexpr Button(Kind k) : kind(k) {}  // NOLINT
  static constexpr Button unknown(uint8_t n) {
    Button b(Unknown);
    b.number = n;
    return b;
  }
  constexpr bool operator==(const Button& o) const {
    return kind == o.kind && (kind != Unknown || number == o.number);
  }
};

struct KeyPress { Key key; };
struct KeyRelease { Key key; };
struct ButtonPress { Button button; };
struct ButtonRelease { Button button; };
struct MouseMove { double x = 0, y = 0; };  // pixels
struct Wheel { int64_t delta_x = 0, delta_y = 0; };

using HookEventKind = std::variant<KeyPress, KeyRelease, ButtonPress, ButtonRelease, MouseMove, Wheel>;

struct HookEvent {
  std::optional<std::string> name;  // the characters a key press produces
  core::WallTime time;              // wall-clock time of dispatch
  HookEventKind kind;
  // When the event happened (the press, release or move itself, on the
  // monotonic clock), which under load can lie well before its dispatch.
  // The epoch when unknown (an event made without a timestamp).
  core::SteadyTime happened{};
};

}  // namespace quillon::platform::macos
