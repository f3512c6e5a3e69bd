// The keyboard's keymap and state as xkbcommon keeps them for one X
// connection, in one place: X keycodes to the macOS virtual key codes and
// back, the modifier flags and Caps Lock of the current state, the layouts
// (XKB groups) and their names, and what text a key gives. The owner keeps
// the state current (update_state, from XKB state notifications) and loads
// a new keyboard when the server's keymap changes.
//
// Not thread-safe: each connection's owner has its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;

namespace quillon::platform::x11 {

// A key and the Shift it needs to give a character on the current layout.
struct KeyStroke {
  uint32_t x_keycode = 0;
  bool shift = false;
};

class XkbKeyboard {
 public:
  // Loads the core keyboard's keymap and state; the connection must have
  // set up the XKB extension (xkb_x11_setup_xkb_extension).
  static core::Result<std::unique_ptr<XkbKeyboard>> load(xcb_connection_t* connection);
  ~XkbKeyboard();
  XkbKeyboard(const XkbKeyboard&) = delete;
  XkbKeyboard& operator=(const XkbKeyboard&) = delete;

  int32_t device_id() const { return device_id_; }
  void update_state(uint32_t base_mods, uint32_t latched_mods, uint32_t locked_mods, int32_t base_group,
                    int32_t latched_group, int32_t locked_group);

  // The flag word of the held modifiers and the Caps Lock lock (Control →
  // Control, Super → Command, Alt → Option), without device bits.
  uint64_t mac_flags() const;
  bool caps_lock() const;
  uint32_t group() const;  // the effective layout

  std::optional<uint16_t> mac_keycode(uint32_t x_keycode) const;
  std::optional<uint32_t> x_keycode(uint16_t mac_keycode) const;

  std::vector<std::string> layout_names() const;
  // The UTF-8 text of a key on `group` with the macOS modifier flags held
  // (Shift, Option as AltGr's level, Caps Lock); empty when it gives none.
  std::string key_text(uint32_t x_keycode, uint64_t mac_flags, uint32_t group) const;
  // The keysym a key gives on `group` with the flags held (0 for none).
  uint32_t key_sym(uint32_t x_keycode, uint64_t mac_flags, uint32_t group) const;
  // What a dead key and the keysym after it give through the compose table
  // (the one for en_US.UTF-8); none when they compose to nothing.
  std::optional<std::string> compose(uint32_t dead_keysym, uint32_t keysym);
  // The key that gives `ch` on the current layout and locks, without or
  // with Shift; none when the layout lacks it.
  std::optional<KeyStroke> stroke_for(char32_t ch) const;
  // Keycodes that carry no symbols: room for a scratch mapping.
  std::vector<uint32_t> free_keycodes() const;

 private:
  XkbKeyboard() = default;
  std::string text_with_mask(uint32_t x_keycode, uint32_t depressed, uint32_t locked, uint32_t group) const;
  void masks_for(uint64_t mac_flags, uint32_t& depressed, uint32_t& locked) const;

  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  xkb_compose_table* compose_ = nullptr;  // loaded at the first compose
  bool compose_tried_ = false;
  int32_t device_id_ = -1;
  uint32_t shift_ = 0, lock_ = 0, control_ = 0, alt_ = 0, super_ = 0, level3_ = 0;
  std::vector<int32_t> x_to_mac_;           // by X keycode; -1 none
  std::vector<int32_t> mac_to_x_;           // by virtual key code; -1 none
};

}  // namespace quillon::platform::x11
