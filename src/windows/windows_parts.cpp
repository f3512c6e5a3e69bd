#include "windows/windows_parts.h"

#include <mutex>

namespace quillon::windows {

namespace {
struct Cell {
  std::mutex mu;
  WindowsParts parts;
};
Cell& cell() {
  static auto* c = new Cell;
  return *c;
}
}  // namespace

void windows_connect(WindowsParts parts) {
  std::lock_guard g(cell().mu);
  cell().parts = std::move(parts);
}

WindowsParts windows_parts() {
  std::lock_guard g(cell().mu);
  return cell().parts;
}

std::vector<std::string> windows_parts_missing() {
  auto p = windows_parts();
  std::vector<std::string> out;
  auto need = [&out](bool present, const char* name) {
    if (!present) out.emplace_back(name);
  };
  need(bool(p.settings_snapshot), "settings_snapshot");
  need(bool(p.settings_commit), "settings_commit");
  need(bool(p.page_events), "page_events");
  need(bool(p.element_hints_prewarm), "element_hints_prewarm");
  need(bool(p.last_activated_pid), "last_activated_pid");
  need(bool(p.focus_hand_back), "focus_hand_back");
  need(bool(p.cursor_location_pixels), "cursor_location_pixels");
  need(bool(p.scale_factor_at_pixel), "scale_factor_at_pixel");
  need(bool(p.follower_default_bounds), "follower_default_bounds");
  return out;
}

}  // namespace quillon::windows
