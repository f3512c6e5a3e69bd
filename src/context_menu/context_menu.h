// The custom context menu: Option + right click (a user signed in) opens the
// "context-menu" window at the pointer with the details of the application
// in front and the switches that apply to it; the page draws the entries.
// The menu flips left or up so that it stays on screen, and the window hides
// again 80 ms after it loses the focus, handing the focus back to the
// application that had it.
// Any thread: the remembered application has its own lock; the stored
// pointer and the flags are atomic. The show runs on the hook-worker pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "keyboard/route_steps.h"
#include "platform/macos/screen/displays.h"
#include "settings/settings.h"

namespace quillon::context_menu {

inline constexpr const char* kLabel = "context-menu";
inline constexpr int32_t kMenuWidth = 220;
inline constexpr int32_t kBottomMargin = 10;

// The application the menu is about.
struct MenuApp {
  std::string window_title;
  std::string bundle_id;
  std::string exe_name;
  std::string exe_path;
  int32_t pid = 0;
};

struct ContextMenuData {
  std::string window_title, window_class, exe_name, full_exe_path, exe_args;
  bool expansion_disabled = false;
  bool templates_enabled = false;
  bool quick_launch_enabled = false;
  bool is_window_ignored = false;
  bool chords_enabled = false;
  bool chords_disabled_here = false;
  bool empowered_mouse_enabled = false;
  bool empowered_mouse_disabled_here = false;
  // The "show-context-menu" payload, keys in this order.
  nlohmann::ordered_json to_json() const;
};

// The payload for an application; without settings every settings flag is false.
ContextMenuData context_menu_data(const MenuApp& app, bool expansion_disabled, const settings::Settings* settings);
// The menu's estimated height in points.
int32_t context_menu_height(const ContextMenuData& d);
// The window's top-left corner for a pointer in points on a screen.
std::pair<double, double> context_menu_origin(double px, double py, int32_t height,
                                              const platform::macos::PointBounds& screen);

// The show job (pointer in pixels).
void context_menu_show(double x, double y);
// The router's step "option_right_click" (button press).
keyboard::Verdict option_right_click(keyboard::ButtonCtx& c);

bool context_menu_open();
// The pointer position stored at the last show, in pixels.
std::pair<int32_t, int32_t> context_menu_stored_pointer();
// A copy of the remembered application.
MenuApp context_menu_remembered();
// The sign-in completion: the open and handler-installed flags are cleared.
void context_menu_reset();

}  // namespace quillon::context_menu
