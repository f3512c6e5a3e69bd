#include "focus/focus_parts.h"

#include <mutex>

namespace quillon::focus {

namespace {

struct Slot {
  std::mutex mu;
  FocusParts parts;
};

Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

}  // namespace

void focus_connect(FocusParts parts) {
  std::lock_guard g(slot().mu);
  slot().parts = std::move(parts);
}

FocusParts focus_parts() {
  std::lock_guard g(slot().mu);
  return slot().parts;
}

std::vector<std::string> focus_parts_missing() {
  FocusParts p = focus_parts();
  std::vector<std::string> out;
  if (!p.block_screen_show) out.push_back("block_screen_show");
  if (!p.block_screen_hide) out.push_back("block_screen_hide");
  if (!p.emit_to_all) out.push_back("emit_to_all");
  if (!p.tombstone_record) out.push_back("tombstone_record");
  if (!p.pointer_speed_restore) out.push_back("pointer_speed_restore");
  if (!p.app_exit) out.push_back("app_exit");
  return out;
}

}  // namespace quillon::focus
