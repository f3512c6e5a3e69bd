#include "platform/macos/workspace/desktop_parts.h"

#include <mutex>

namespace quillon::platform::macos {

namespace {
struct Cell {
  std::mutex mu;
  DesktopParts parts;
};
Cell& cell() {
  static auto* c = new Cell;
  return *c;
}
}  // namespace

void desktop_connect(DesktopParts parts) {
  std::lock_guard g(cell().mu);
  cell().parts = std::move(parts);
}

DesktopParts desktop_parts() {
  std::lock_guard g(cell().mu);
  return cell().parts;
}

std::vector<std::string> desktop_parts_missing() {
  auto p = desktop_parts();
  std::vector<std::string> out;
  if (!p.own_app_is_active) out.emplace_back("own_app_is_active");
  if (!p.center_cursor_on_pick) out.emplace_back("center_cursor_on_pick");
  if (!p.musical_notes_play) out.emplace_back("musical_notes_play");
  if (!p.previous_frontmost_pid) out.emplace_back("previous_frontmost_pid");
  if (!p.own_window_set_frame) out.emplace_back("own_window_set_frame");
  if (!p.own_focused_window_number) out.emplace_back("own_focused_window_number");
  if (!p.own_window_raise) out.emplace_back("own_window_raise");
  return out;
}

}  // namespace quillon::platform::macos
