#include "mouse_menu/router_steps.h"

#include "keyboard/hook_worker_pool.h"
#include "mouse_menu/menu_view.h"

namespace quillon::mouse_menu {

namespace mac = platform::macos;
using keyboard::Verdict;

namespace {

uint32_t bit_of(mac::Button b) { return 1u << static_cast<uint32_t>(b.kind); }

}  // namespace

Verdict mouse_menu_hover(keyboard::MoveCtx& c) {
  if (mouse_menu().visible()) mouse_menu().pointer_moved(c.x, c.y);
  return Verdict::Continue;
}

Verdict mouse_menu_hold_release(keyboard::KeyCtx& c) {
  auto& menu = mouse_menu();
  if (!menu.visible() || menu.trigger_mode() != "hold") return Verdict::Continue;
  auto key = menu.hold_key();
  if (!key || *key != c.key) return Verdict::Continue;
  keyboard::hook_worker_post([] { mouse_menu().expand(); });
  return Verdict::Swallow;
}

Verdict mouse_menu_clicks(keyboard::ButtonCtx& c) {
  auto& menu = mouse_menu();
  if (!menu.visible() || menu.trigger_mode() != "toggle") return Verdict::Continue;
  if (c.button == mac::Button::Right) {
    keyboard::hook_worker_post([] { mouse_menu().hide(); });
  } else if (c.button == mac::Button::Left) {
    keyboard::hook_worker_post([] { mouse_menu().expand(); });
  } else {
    return Verdict::Continue;
  }
  c.st.swallowed_releases |= bit_of(c.button);
  return Verdict::Swallow;
}

}  // namespace quillon::mouse_menu
