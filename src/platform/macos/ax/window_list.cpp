#include "platform/macos/ax/window_list.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/host/apps.h"
#include "platform/host/window_list.h"

namespace quillon::platform::macos {

namespace {

struct StandardCache {
  std::mutex mu;
  std::map<int32_t, bool> flags;
};
StandardCache& standard_window_cache() {
  static auto* c = new StandardCache;
  return *c;
}

struct Snapshot {
  std::mutex mu;
  std::map<int32_t, std::pair<bool, core::SteadyTime>> windows;
};
Snapshot& snapshot() {
  static auto* s = new Snapshot;
  return *s;
}

std::atomic<uint64_t> g_click_generation{0};
std::mutex g_click_mu;
std::pair<int32_t, uint64_t> g_click_owner{0, 0};

int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  v = std::round(v);
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

std::vector<CgWindowEntry> cg_window_list(uint32_t option, int32_t window_number) {
  std::vector<CgWindowEntry> out;
  for (const auto& d : host::host_window_list(option, window_number)) {
    if (!d.layer || *d.layer != 0) continue;
    if (d.alpha && *d.alpha <= kCgMinAlpha) continue;
    if (!d.number || !d.owner_pid || !d.bounds) continue;
    if (d.bounds->width < kCgMinWindowSide || d.bounds->height < kCgMinWindowSide) continue;
    out.push_back({d.bounds->x, d.bounds->y, d.bounds->x + d.bounds->width, d.bounds->y + d.bounds->height,
                   *d.number, *d.owner_pid});
  }
  return out;
}

std::optional<CgWindowEntry> window_info_by_id(int32_t window_number) {
  if (window_number == 0) return std::nullopt;
  auto list = cg_window_list(kCgListOnlyWindow, window_number);
  if (list.empty()) return std::nullopt;
  return list.front();
}

std::optional<PixelRect> window_frame_pixels_by_id(int32_t window_number) {
  auto e = window_info_by_id(window_number);
  if (!e) return std::nullopt;
  auto [px, py] = points_to_pixels(e->left, e->top);
  double s = scale_factor_at(e->left, e->top);
  int64_t w = saturate((e->right - e->left) * s), h = saturate((e->bottom - e->top) * s);
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  return PixelRect{px, py, clamp(int64_t{px} + w), clamp(int64_t{py} + h)};
}

std::optional<PixelFrame> window_rect_pixels_by_id(int32_t window_number) {
  auto r = window_frame_pixels_by_id(window_number);
  if (!r) return std::nullopt;
  return PixelFrame{r->left, r->top, r->right - r->left, r->bottom - r->top};
}

std::optional<PointFrame> window_frame_points_by_id(int32_t window_number) {
  auto e = window_info_by_id(window_number);
  if (!e) return std::nullopt;
  return PointFrame{e->left, e->top, e->right - e->left, e->bottom - e->top};
}

bool window_is_standard(int32_t window_number) {
  auto& c = standard_window_cache();
  {
    std::lock_guard g(c.mu);
    auto it = c.flags.find(window_number);
    if (it != c.flags.end()) return it->second;
  }
  auto entry = window_info_by_id(window_number);
  if (!entry) return false;
  auto infos = ax_window_infos(entry->owner_pid);
  std::lock_guard g(c.mu);
  if (c.flags.size() > kStandardCacheLimit) c.flags.clear();
  for (const auto& i : infos) c.flags[i.window_number] = i.standard;
  auto [it, inserted] = c.flags.try_emplace(window_number, false);
  return it->second;
}

bool window_is_foreign_standard(int32_t window_number) {
  if (window_number <= 0) return false;
  auto entry = window_info_by_id(window_number);
  if (!entry || entry->owner_pid == host::apps_own_pid()) return false;
  return window_is_standard(window_number);
}

std::vector<AxWindowInfo> list_onscreen_windows() {
  std::vector<int32_t> owners;
  for (const auto& e : cg_window_list(kCgListExcludeDesktop, 0)) {
    if (e.owner_pid == host::apps_own_pid()) continue;
    if (std::find(owners.begin(), owners.end(), e.owner_pid) == owners.end()) owners.push_back(e.owner_pid);
  }
  std::vector<AxWindowInfo> kept;
  for (int32_t pid : owners) {
    for (auto& info : ax_window_infos(pid)) {
      if (info.standard) kept.push_back(std::move(info));
    }
  }
  auto now = core::clock().now();
  auto& s = snapshot();
  std::lock_guard g(s.mu);
  s.windows.clear();
  for (const auto& w : kept) s.windows[w.window_number] = {w.minimized, now};
  return kept;
}

std::map<int32_t, std::pair<bool, core::SteadyTime>> window_list_snapshot() {
  auto& s = snapshot();
  std::lock_guard g(s.mu);
  return s.windows;
}

std::optional<int32_t> window_owner_pid_at_point(double x, double y) {
  for (const auto& d : host::host_window_list(host::kWindowListOnScreenOnly, 0)) {
    if (!d.bounds) continue;
    const auto& b = *d.bounds;
    if (!(x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height)) continue;
    if (!d.owner_pid || *d.owner_pid == host::apps_own_pid()) continue;
    // The name is read into a 128-byte buffer: longer names do not read.
    if (d.owner_name && d.owner_name->size() < 128 && *d.owner_name == "Dock") continue;
    return *d.owner_pid;
  }
  return std::nullopt;
}

uint64_t click_owner_next_generation() { return g_click_generation.fetch_add(1) + 1; }

void click_owner_refresh_job(double x, double y, uint64_t generation) {
  auto pid = window_owner_pid_at_point(x, y);
  // Checked under the lock: a job overtaken after its check could otherwise
  // store over the newer job's answer.
  std::lock_guard g(g_click_mu);
  if (g_click_generation.load() != generation) return;
  g_click_owner = {pid.value_or(0), generation};
}

std::pair<int32_t, uint64_t> click_owner() {
  std::lock_guard g(g_click_mu);
  return g_click_owner;
}

void standard_window_cache_clear() {
  auto& c = standard_window_cache();
  std::lock_guard g(c.mu);
  c.flags.clear();
}

size_t standard_window_cache_size() {
  auto& c = standard_window_cache();
  std::lock_guard g(c.mu);
  return c.flags.size();
}

}  // namespace quillon::platform::macos
