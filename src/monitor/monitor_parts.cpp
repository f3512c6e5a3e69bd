#include "monitor/monitor_parts.h"

#include <mutex>

namespace quillon::monitor {

namespace {

struct Slot {
  std::mutex mu;
  MonitorParts parts;
};

Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

}  // namespace

void monitor_connect(MonitorParts parts) {
  std::lock_guard g(slot().mu);
  slot().parts = std::move(parts);
}

MonitorParts monitor_parts() {
  std::lock_guard g(slot().mu);
  return slot().parts;
}

std::vector<std::string> monitor_parts_missing() {
  MonitorParts p = monitor_parts();
  std::vector<std::string> out;
  if (!p.confirm_window_hide) out.push_back("confirm_window_hide");
  if (!p.emit_to_all) out.push_back("emit_to_all");
  if (!p.tombstone_record) out.push_back("tombstone_record");
  return out;
}

}  // namespace quillon::monitor
