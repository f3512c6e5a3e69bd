#include "platform/x11/xkb_keyboard.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/host/event.h"
#include "platform/x11/key_names.h"

namespace quillon::platform::x11 {

namespace h = quillon::platform::host;

namespace {
constexpr size_t kMacCodes = 128;

uint32_t mod_bit(xkb_keymap* keymap, const char* name) {
  xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, name);
  return i == XKB_MOD_INVALID ? 0 : (1u << i);
}
}  // namespace

core::Result<std::unique_ptr<XkbKeyboard>> XkbKeyboard::load(xcb_connection_t* connection) {
  std::unique_ptr<XkbKeyboard> k(new XkbKeyboard());
  k->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!k->context_) return core::err("xkbcommon: no context");
  k->device_id_ = xkb_x11_get_core_keyboard_device_id(connection);
  if (k->device_id_ < 0) return core::err("XKB: no core keyboard");
  k->keymap_ = xkb_x11_keymap_new_from_device(k->context_, connection, k->device_id_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!k->keymap_) return core::err("XKB: the keymap did not load");
  k->state_ = xkb_x11_state_new_from_device(k->keymap_, connection, k->device_id_);
  if (!k->state_) return core::err("XKB: the keyboard state did not load");
  k->shift_ = mod_bit(k->keymap_, XKB_MOD_NAME_SHIFT);
  k->lock_ = mod_bit(k->keymap_, XKB_MOD_NAME_CAPS);
  k->control_ = mod_bit(k->keymap_, XKB_MOD_NAME_CTRL);
  k->alt_ = mod_bit(k->keymap_, XKB_MOD_NAME_ALT);
  k->super_ = mod_bit(k->keymap_, XKB_MOD_NAME_LOGO);
  k->level3_ = mod_bit(k->keymap_, "Mod5");
  xkb_keycode_t max = xkb_keymap_max_keycode(k->keymap_);
  k->x_to_mac_.assign(max + 1, -1);
  k->mac_to_x_.assign(kMacCodes, -1);
  for (xkb_keycode_t kc = xkb_keymap_min_keycode(k->keymap_); kc <= max; ++kc) {
    const char* name = xkb_keymap_key_get_name(k->keymap_, kc);
    if (!name) continue;
    auto mac = mac_keycode_for_xkb_name(name);
    if (!mac) continue;
    k->x_to_mac_[kc] = *mac;
    if (*mac < kMacCodes && k->mac_to_x_[*mac] < 0) k->mac_to_x_[*mac] = static_cast<int32_t>(kc);
  }
  return k;
}

XkbKeyboard::~XkbKeyboard() {
  if (compose_) xkb_compose_table_unref(compose_);
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

void XkbKeyboard::update_state(uint32_t base_mods, uint32_t latched_mods, uint32_t locked_mods,
                               int32_t base_group, int32_t latched_group, int32_t locked_group) {
  xkb_state_update_mask(state_, base_mods, latched_mods, locked_mods, static_cast<xkb_layout_index_t>(base_group),
                        static_cast<xkb_layout_index_t>(latched_group),
                        static_cast<xkb_layout_index_t>(locked_group));
}

uint64_t XkbKeyboard::mac_flags() const {
  auto mods = xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE);
  uint64_t f = 0;
  if (mods & shift_) f |= h::kFlagShift;
  if (mods & control_) f |= h::kFlagControl;
  if (mods & alt_) f |= h::kFlagOption;
  if (mods & super_) f |= h::kFlagCommand;
  if (mods & lock_) f |= h::kFlagCapsLock;
  return f;
}

bool XkbKeyboard::caps_lock() const {
  return (xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED) & lock_) != 0;
}

uint32_t XkbKeyboard::group() const { return xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE); }

std::optional<uint16_t> XkbKeyboard::mac_keycode(uint32_t x_keycode) const {
  if (x_keycode >= x_to_mac_.size() || x_to_mac_[x_keycode] < 0) return std::nullopt;
  return static_cast<uint16_t>(x_to_mac_[x_keycode]);
}

std::optional<uint32_t> XkbKeyboard::x_keycode(uint16_t mac_keycode) const {
  if (mac_keycode >= mac_to_x_.size() || mac_to_x_[mac_keycode] < 0) return std::nullopt;
  return static_cast<uint32_t>(mac_to_x_[mac_keycode]);
}

std::vector<std::string> XkbKeyboard::layout_names() const {
  std::vector<std::string> out;
  for (xkb_layout_index_t i = 0; i < xkb_keymap_num_layouts(keymap_); ++i) {
    const char* n = xkb_keymap_layout_get_name(keymap_, i);
    out.emplace_back(n ? n : "");
  }
  return out;
}

std::string XkbKeyboard::text_with_mask(uint32_t x_keycode, uint32_t depressed, uint32_t locked,
                                        uint32_t group) const {
  xkb_state* s = xkb_state_new(keymap_);
  if (!s) return {};
  xkb_state_update_mask(s, depressed, 0, locked, 0, 0, group);
  char buf[64];
  int n = xkb_state_key_get_utf8(s, x_keycode, buf, sizeof buf);
  xkb_state_unref(s);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

void XkbKeyboard::masks_for(uint64_t mac_flags, uint32_t& depressed, uint32_t& locked) const {
  depressed = 0;
  locked = 0;
  if (mac_flags & h::kFlagShift) depressed |= shift_;
  if (mac_flags & h::kFlagOption) depressed |= level3_;
  if (mac_flags & h::kFlagControl) depressed |= control_;
  if (mac_flags & h::kFlagCapsLock) locked |= lock_;
}

std::string XkbKeyboard::key_text(uint32_t x_keycode, uint64_t mac_flags, uint32_t group) const {
  uint32_t depressed, locked;
  masks_for(mac_flags, depressed, locked);
  return text_with_mask(x_keycode, depressed, locked, group);
}

uint32_t XkbKeyboard::key_sym(uint32_t x_keycode, uint64_t mac_flags, uint32_t group) const {
  uint32_t depressed, locked;
  masks_for(mac_flags, depressed, locked);
  xkb_state* s = xkb_state_new(keymap_);
  if (!s) return 0;
  xkb_state_update_mask(s, depressed, 0, locked, 0, 0, group);
  xkb_keysym_t sym = xkb_state_key_get_one_sym(s, x_keycode);
  xkb_state_unref(s);
  return sym;
}

std::optional<std::string> XkbKeyboard::compose(uint32_t dead_keysym, uint32_t keysym) {
  if (!compose_tried_) {
    compose_tried_ = true;
    compose_ = xkb_compose_table_new_from_locale(context_, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
  }
  if (!compose_) return std::nullopt;
  xkb_compose_state* cs = xkb_compose_state_new(compose_, XKB_COMPOSE_STATE_NO_FLAGS);
  if (!cs) return std::nullopt;
  xkb_compose_state_feed(cs, dead_keysym);
  xkb_compose_state_feed(cs, keysym);
  std::optional<std::string> out;
  if (xkb_compose_state_get_status(cs) == XKB_COMPOSE_COMPOSED) {
    char buf[64];
    int n = xkb_compose_state_get_utf8(cs, buf, sizeof buf);
    if (n > 0 && static_cast<size_t>(n) < sizeof buf) out = std::string(buf, static_cast<size_t>(n));
  }
  xkb_compose_state_unref(cs);
  return out;
}

std::optional<KeyStroke> XkbKeyboard::stroke_for(char32_t ch) const {
  uint32_t locked = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED);
  uint32_t g = group();
  char want[8];
  int n = xkb_keysym_to_utf8(xkb_utf32_to_keysym(ch), want, sizeof want);
  if (n <= 1) return std::nullopt;
  std::string target(want, static_cast<size_t>(n - 1));
  xkb_keycode_t max = xkb_keymap_max_keycode(keymap_);
  for (bool shift : {false, true}) {
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= max; ++kc) {
      if (xkb_keymap_num_layouts_for_key(keymap_, kc) == 0) continue;
      if (text_with_mask(kc, shift ? shift_ : 0, locked, g) == target) return KeyStroke{kc, shift};
    }
  }
  return std::nullopt;
}

std::vector<uint32_t> XkbKeyboard::free_keycodes() const {
  std::vector<uint32_t> out;
  xkb_keycode_t max = xkb_keymap_max_keycode(keymap_);
  for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= max && kc <= 255; ++kc) {
    if (xkb_keymap_num_layouts_for_key(keymap_, kc) == 0) out.push_back(kc);
  }
  return out;
}

}  // namespace quillon::platform::x11
