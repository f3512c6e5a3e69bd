// The program's mouse-keys ports: the "mouse-keys-overlay" window over the
// whole desktop, its page hooks (JSON arguments), and the pointer.
#include <nlohmann/json.hpp>

#include "core/console.h"
#include "mouse_keys/mouse_keys.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/tap_state.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::mouse_keys {

namespace mac = platform::macos;

namespace {

constexpr GridRect kDefaultDesktop{0, 0, shell::kDesktopWidth, shell::kDesktopHeight};

GridRect desktop_pixels() {
  auto b = mac::desktop_bounds_pixels();
  if (!b) return kDefaultDesktop;
  return {b->left, b->top, b->right - b->left, b->bottom - b->top};
}

void draw(const GridRect& r, uint32_t rows, uint32_t cols, const std::vector<std::string>& labels, int level) {
  auto* handle = mac::hook_app_handle().get();
  auto win = handle && *handle ? windows::window_get_or_create_settled(**handle, kOverlayWindow)
                               : core::Result<windows::WindowPtr>(core::err("no application"));
  if (!win) {
    core::print_out("[MouseKeys] failed to create overlay: {}", win.error());
    return;
  }
  shell::Window& w = **win;
  if (auto b = mac::desktop_bounds_points()) {
    w.set_position(mac::round_to_i32(b->left), mac::round_to_i32(b->top));
    w.set_size(mac::round_to_i32(b->right - b->left), mac::round_to_i32(b->bottom - b->top));
  }
  w.set_always_on_top(true);
  mac::overlay_panel_show({w.label(), w.native()});
  const GridRect desktop = desktop_pixels();
  shell::hook_call(kOverlayWindow, "mouseKeysDraw",
                   nlohmann::json::array({r.x - desktop.x, r.y - desktop.y, r.width, r.height, rows, cols, labels, level}));
}

void highlight_pending(const std::string& key) {
  if (!shell::window_find(kOverlayWindow)) return;
  shell::hook_call(kOverlayWindow, "mouseKeysHighlightPending", nlohmann::json::array({key}));
}

void clear() {
  auto w = shell::window_find(kOverlayWindow);
  if (!w) return;
  shell::hook_call(kOverlayWindow, "mouseKeysClear", nlohmann::json::array());
  mac::overlay_panel_hide({w->label(), w->native()});
}

core::Status act(const std::string& action, int32_t x, int32_t y) {
  auto [px, py] = mac::pixels_to_points(x, y);
  if (action == "move") {
    mac::mouse_move_to(px, py);
    return {};
  }
  return mac::mouse_click_at(action == "right_click" ? 1 : 0, px, py);
}

}  // namespace

MouseKeysPorts mouse_keys_program_ports() { return {desktop_pixels, draw, highlight_pending, clear, act}; }

}  // namespace quillon::mouse_keys
