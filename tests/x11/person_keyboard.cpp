#include "x11/person_keyboard.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace quillon::testing {

core::Result<std::unique_ptr<PersonKeyboard>> PersonKeyboard::open(const std::string& display) {
  std::unique_ptr<PersonKeyboard> p(new PersonKeyboard());
  p->c_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(p->c_)) return core::err("the person cannot connect to " + display);
  const xcb_setup_t* setup = xcb_get_setup(p->c_);
  p->min_ = setup->min_keycode;
  auto* r = xcb_get_keyboard_mapping_reply(
      p->c_, xcb_get_keyboard_mapping(p->c_, setup->min_keycode,
                                      static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
      nullptr);
  if (!r) return core::err("no keyboard mapping");
  p->per_ = r->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  p->syms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
  std::free(r);
  return p;
}

PersonKeyboard::~PersonKeyboard() {
  if (c_) xcb_disconnect(c_);
}

uint32_t PersonKeyboard::keycode_for_keysym(uint32_t keysym) const {
  for (size_t i = 0; per_ && i < syms_.size(); i += per_) {
    if (syms_[i] == keysym) return static_cast<uint32_t>(min_ + i / per_);
  }
  return 0;
}

void PersonKeyboard::key(uint32_t keycode, bool down) {
  xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(keycode), XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  xcb_flush(c_);
}

void PersonKeyboard::play(std::vector<KeyStep> steps) {
  std::stable_sort(steps.begin(), steps.end(), [](const KeyStep& a, const KeyStep& b) { return a.at_ms < b.at_ms; });
  auto start = std::chrono::steady_clock::now();
  for (const auto& s : steps) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(s.at_ms));
    key(s.keycode, s.down);
  }
}

std::vector<KeyStep> PersonKeyboard::typing(const std::string& text, int ms_per_key, int start_ms) const {
  std::vector<KeyStep> out;
  int t = start_ms;
  for (char c : text) {
    uint32_t kc = keycode(c);
    out.push_back({t, kc, true});
    out.push_back({t + ms_per_key / 2, kc, false});
    t += ms_per_key;
  }
  return out;
}

void PersonKeyboard::sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

}  // namespace quillon::testing
