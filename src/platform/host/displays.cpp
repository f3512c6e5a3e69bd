#include "platform/host/displays.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

constexpr double kMenuBarHeight = 25;

std::vector<HostDisplay> default_displays() {
  HostDisplay d;
  d.frame = {0, 0, 1920, 1080};
  d.visible_frame = HostRect{0, kMenuBarHeight, 1920, 1080 - kMenuBarHeight};
  d.scale = 1.0;
  d.built_in = true;
  d.main = true;
  return {d};
}

std::string uuid_for(uint32_t id) { return fmt::format("9A3F1C2E-5B7D-4E61-8C0A-{:012X}", id); }

struct Displays {
  std::mutex mu;
  std::vector<HostDisplay> list;
  std::atomic<bool> fail{false};
};

void normalise(std::vector<HostDisplay>& list) {
  std::set<uint32_t> used;
  for (auto& d : list) used.insert(d.id);
  uint32_t next = 1;
  bool any_main = false;
  for (auto& d : list) {
    if (d.id == 0) {
      while (used.count(next)) ++next;
      d.id = next;
      used.insert(next);
    }
    if (d.uuid.empty()) d.uuid = uuid_for(d.id);
    if (!d.visible_frame) d.visible_frame = d.frame;
    if (d.main) {
      if (any_main) d.main = false;
      any_main = true;
    }
  }
  if (!any_main && !list.empty()) list.front().main = true;
}

Displays& displays() {
  static Displays* s = [] {
    auto* d = new Displays;
    d->list = default_displays();
    normalise(d->list);
    return d;
  }();
  return *s;
}

const HostDisplay* find(const std::vector<HostDisplay>& list, uint32_t id) {
  for (auto& d : list) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

}  // namespace

core::Status displays_replace(std::vector<HostDisplay> list) {
  if (list.empty()) return core::err("displays must not be empty");
  std::set<uint32_t> ids;
  for (auto& d : list) {
    if (!(d.frame.width > 0) || !(d.frame.height > 0)) return core::err("frame size must be positive");
    if (!(d.scale > 0) || !std::isfinite(d.scale)) return core::err("scale must be positive");
    if (d.id != 0 && !ids.insert(d.id).second) return core::err("display ids must be distinct");
  }
  normalise(list);
  std::lock_guard g(displays().mu);
  displays().list = std::move(list);
  return {};
}

void displays_reset() {
  auto list = default_displays();
  normalise(list);
  std::lock_guard g(displays().mu);
  displays().list = std::move(list);
  displays().fail.store(false);
}

std::vector<HostDisplay> displays_current() {
  std::lock_guard g(displays().mu);
  return displays().list;
}

void displays_fail_queries(bool on) { displays().fail.store(on); }

core::Result<std::vector<uint32_t>> SimDisplays::active_display_list(uint32_t max_displays) {
  if (displays().fail.load()) return core::err("kCGErrorFailure");
  std::lock_guard g(displays().mu);
  std::vector<uint32_t> ids;
  for (auto& d : displays().list) {
    if (ids.size() >= max_displays) break;
    ids.push_back(d.id);
  }
  return ids;
}

HostRect SimDisplays::display_bounds(uint32_t id) {
  std::lock_guard g(displays().mu);
  auto* d = find(displays().list, id);
  return d ? d->frame : HostRect{};
}

std::optional<DisplayMode> SimDisplays::display_copy_mode(uint32_t id) {
  std::lock_guard g(displays().mu);
  auto* d = find(displays().list, id);
  if (!d) return std::nullopt;
  return DisplayMode{d->frame.width, static_cast<uint64_t>(std::llround(d->frame.width * d->scale))};
}

uint32_t SimDisplays::main_display_id() {
  std::lock_guard g(displays().mu);
  for (auto& d : displays().list) {
    if (d.main) return d.id;
  }
  return 0;
}

bool SimDisplays::display_is_builtin(uint32_t id) {
  std::lock_guard g(displays().mu);
  auto* d = find(displays().list, id);
  return d && d->built_in;
}

std::string SimDisplays::display_uuid_string(uint32_t id) {
  std::lock_guard g(displays().mu);
  auto* d = find(displays().list, id);
  return d ? d->uuid : std::string();
}

std::vector<ScreenFrames> SimDisplays::screens() {
  std::lock_guard g(displays().mu);
  std::vector<ScreenFrames> out;
  // Cocoa's y axis points up from the bottom of the first screen (the one
  // with the menu bar, which is the main display).
  const HostDisplay* primary = nullptr;
  for (auto& d : displays().list) {
    if (d.main) primary = &d;
  }
  if (!primary) return out;
  double h = primary->frame.height;
  auto flip = [&](const HostRect& r) { return HostRect{r.x, h - (r.y + r.height), r.width, r.height}; };
  out.push_back({flip(primary->frame), flip(*primary->visible_frame)});
  for (auto& d : displays().list) {
    if (&d != primary) out.push_back({flip(d.frame), flip(*d.visible_frame)});
  }
  return out;
}

}  // namespace quillon::platform::host
