#include "platform/macos/inject/inject_post_input.h"

#include <chrono>

#include "app/logger.h"
#include "core/clock.h"
#include "core/text_fold.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/synthetic_modifiers.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"

namespace quillon::platform::macos {

namespace {

constexpr uint64_t kOrphanWarnAfterMs = 2000;

void sleep_ms(int ms) { core::clock().sleep_for(std::chrono::milliseconds(ms)); }

bool post_key(Key key, bool press) {
  auto code = keycode_for_key(key, keyboard_layout_variant_flag());
  if (!code) return true;
  auto& mods = synthetic_modifiers();
  if (auto flag = modifier_flag_for_key(key)) {
    uint64_t mask = press ? (mods.mask.fetch_or(*flag) | *flag) : (mods.mask.fetch_and(~*flag) & ~*flag);
    synthetic_modifiers_track(mask);
    auto e = host::event_create_keyboard(synthetic_event_source(), *code, press);
    if (e) {
      e->set_type(host::kEventFlagsChanged);
      e->set_flags(mask);
    }
    return !post_marked_event(e).ok();
  }
  uint64_t mask = mods.mask.load();
  if (press && mask != 0) {
    uint64_t since = mods.since_ms.load();
    uint64_t now = unix_now_ms();
    if (since != 0 && now > since + kOrphanWarnAfterMs && !mods.warned.exchange(true)) {
      app::session_log_line(app::LogLevel::Warn, "mac/tap",
                            "posting a key with synthetic " + modifier_flags_text(mask) + " held for " +
                                std::to_string(now - since) + " ms — likely orphaned");
    }
  }
  return !post_key_event(*code, press, mask | key_extra_event_flags(key)).ok();
}

bool post_button(Button button, bool press) {
  uint32_t type;
  int64_t number;
  switch (button.kind) {
    case Button::Left: type = press ? 1 : 2; number = 0; break;
    case Button::Right: type = press ? 3 : 4; number = 1; break;
    case Button::Middle: type = press ? 25 : 26; number = 2; break;
    default: type = press ? 25 : 26; number = button.number; break;
  }
  auto [x, y] = cursor_location_points();
  auto e = host::event_create_mouse(synthetic_event_source(), type, {x, y}, static_cast<uint32_t>(number));
  if (e) {
    e->set_flags(synthetic_modifiers().mask.load());
    e->set_integer_field(host::kFieldMouseButtonNumber, number);
  }
  return !post_marked_event(e).ok();
}

}  // namespace

bool inject_post_input(const SyntheticInput& input) {
  return std::visit(
      [](const auto& in) -> bool {
        using T = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<T, KeyPress>) return post_key(in.key, true);
        else if constexpr (std::is_same_v<T, KeyRelease>) return post_key(in.key, false);
        else if constexpr (std::is_same_v<T, ButtonPress>) return post_button(in.button, true);
        else if constexpr (std::is_same_v<T, ButtonRelease>) return post_button(in.button, false);
        else if constexpr (std::is_same_v<T, MouseMove>) {
          auto e = host::event_create_mouse(synthetic_event_source(), host::kEventMouseMoved, {in.x, in.y}, 0);
          return !post_marked_event(e).ok();
        } else {
          return true;  // wheel input is posted with scroll_wheel_post
        }
      },
      input);
}

core::Status mac_key_tap_repeat(uint16_t keycode, uint64_t flags, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (auto st = post_key_event(keycode, true, flags); !st) return st;
    if (auto st = post_key_event(keycode, false, flags); !st) return st;
  }
  return {};
}

bool posted_input_wait_delivered(std::chrono::milliseconds limit) {
  return host::event_wait_processed(host::event_post_last_ticket(), limit);
}

core::Status mac_key_tap_cmd_v() { return mac_key_tap_repeat(kKeyCodeV, kFlagMaskCommand, 1); }

core::Status mac_key_tap_delete_n(uint32_t n) { return mac_key_tap_repeat(kKeyCodeBackspace, 0, n); }

// Both raise the synthetic-input state as one raiser among others: lowering
// it outright would end another thread's injection too.
void space_tap_marked() {
  SyntheticInputScope raised;
  inject_post_input(KeyPress{Key::Space});
  sleep_ms(10);
  inject_post_input(KeyRelease{Key::Space});
}

void right_release_escape() {
  sleep_ms(5);
  synthetic_right_release().store(true);
  inject_post_input(ButtonRelease{Button::Right});
  sleep_ms(20);
  synthetic_right_release().store(false);
  SyntheticInputScope raised;
  inject_post_input(KeyPress{Key::Escape});
  sleep_ms(2);
  inject_post_input(KeyRelease{Key::Escape});
}

void button_click_unmarked(Button button) {
  if (button.kind != Button::Left && button.kind != Button::Right) return;
  bool left = button.kind == Button::Left;
  SyntheticInputScope raised;
  auto post = [&](bool down) {
    uint32_t type = left ? (down ? 1 : 2) : (down ? 3 : 4);
    auto e = host::event_create_mouse(nullptr, type, host::hid_cursor_location(), left ? 0 : 1);
    if (e) host::event_post(host::TapLocation::HID, e);
  };
  post(true);
  sleep_ms(10);
  post(false);
}

void scroll_wheel_post(int32_t amount) {
  if (amount >= -2 && amount <= 2) return;
  auto e = host::event_create_scroll_wheel(synthetic_event_source(), host::ScrollUnit::Pixel, amount / 3);
  (void)post_marked_event(e);
}

std::optional<bool> char_key_is_down(Key key) {
  auto code = keycode_for_key(key, keyboard_layout_variant_flag());
  if (!code) return std::nullopt;
  return host::event_source_key_state(host::EventSourceState::HIDSystem, *code);
}

bool digit_key_is_down(uint8_t d) {
  static const Key kDigits[] = {Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5,
                                Key::Num6, Key::Num7, Key::Num8, Key::Num9};
  if (d < 1 || d > 9) return false;
  return char_key_is_down(kDigits[d - 1]).value_or(false);
}

bool any_name_in_set(const std::vector<std::string>& names, const std::set<std::string>& set) {
  for (const auto& name : names) {
    if (set.count(core::unicode_lower(name))) return true;
  }
  return false;
}

}  // namespace quillon::platform::macos
