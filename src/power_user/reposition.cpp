#include "power_user/reposition.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/macos/ax/window_frame.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/screen/screen_frames.h"
#include "power_user/grid_prompt.h"
#include "power_user/mode.h"
#include "power_user/state.h"
#include "power_user/window_numbers.h"
#include "windows/command_overlay.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;

struct Grid {
  bool present = false;
  std::optional<size_t> anchor, span_end;
  std::string label;
  std::vector<GridCell> cells;
  std::array<std::optional<core::SteadyTime>, 10> pressed_at{};
  std::array<bool, 10> held{};
  std::array<uint8_t, 10> partner{};
  int32_t target_window = 0;
  PixelRect area;
  bool moving = false;
};

struct GridState {
  std::mutex mu;
  Grid grid;
  std::atomic<bool> space_held{false};
  std::atomic<uint64_t> gen{0}, last_emitted_gen{0};
  std::atomic<uint32_t> stranded_passes{0};
  std::atomic<int64_t> last_reposition_ms{0};
};

GridState& gs() {
  static auto* s = new GridState;
  return *s;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch()).count();
}

void clear_slot(Grid& g, size_t k) {
  g.held[k] = false;
  g.partner[k] = 0;
  g.pressed_at[k].reset();
}

bool stale(const Grid& g, size_t k, core::SteadyTime now) {
  return !mac::digit_key_is_down(static_cast<uint8_t>(k)) && g.pressed_at[k] &&
         now - *g.pressed_at[k] >= kStrandedDigitAge;
}

std::optional<PixelRect> selection_rect(const Grid& g) {
  if (!g.anchor || *g.anchor >= g.cells.size()) return std::nullopt;
  if (!g.span_end || *g.span_end >= g.cells.size()) return cells_span_rect(g.cells, *g.anchor, *g.anchor);
  return cells_span_rect(g.cells, *g.anchor, *g.span_end);
}

// The keyboard inverter's Space layer holds Space for itself.
bool space_layer_active() { return halfqwerty::inverter_space_state().hq_active.load(); }

PixelRect cell_rect(const GridCell& c) { return {c.x, c.y, c.w, c.h}; }

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return int64_t{a.x} < int64_t{b.x} + b.w && int64_t{b.x} < int64_t{a.x} + a.w && int64_t{a.y} < int64_t{b.y} + b.h &&
         int64_t{b.y} < int64_t{a.y} + a.h;
}

std::optional<PixelRect> frame_of(int32_t window) {
  auto f = mac::window_frame_pixels_by_id(window);
  if (!f) return std::nullopt;
  return PixelRect{f->left, f->top, f->right - f->left, f->bottom - f->top};
}

bool inside(const PixelRect& outer, const PixelRect& r) {
  return r.x >= outer.x && r.y >= outer.y && int64_t{r.x} + r.w <= int64_t{outer.x} + outer.w &&
         int64_t{r.y} + r.h <= int64_t{outer.y} + outer.h;
}

// Marks the digits 1 to 9 that are physically down as pressed now, with
// anchor and span from them (after the grid moved to another display).
void remark_held_digits(Grid& g, core::SteadyTime now) {
  for (uint8_t d = 1; d <= 9; ++d) {
    if (!mac::digit_key_is_down(d) || d - 1u >= g.cells.size()) continue;
    g.held[d] = true;
    g.pressed_at[d] = now;
    if (!g.anchor) g.anchor = d - 1u;
    else g.span_end = d - 1u;
  }
}

}  // namespace

PixelRect cells_span_rect(const std::vector<GridCell>& cells, size_t i, size_t j) {
  const GridCell& a = cells.at(i);
  const GridCell& b = cells.at(j);
  const int64_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int64_t right = std::max(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t bottom = std::max(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
}

bool rect_matches(const PixelRect& a, const PixelRect& b) {
  auto near = [](int64_t u, int64_t v) { return std::abs(u - v) <= kRectMatchSlack; };
  return near(a.x, b.x) && near(a.y, b.y) && near(int64_t{a.x} + a.w, int64_t{b.x} + b.w) &&
         near(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
}

bool window_set_frame_pixels(int32_t window, const PixelRect& r) {
  if (window <= 0 || r.w <= 0 || r.h <= 0) return false;
  auto [px, py] = mac::pixels_to_points(r.x, r.y);
  const double s = mac::scale_factor_at(px, py);
  const double scale = s > 0 ? s : 1.0;
  return mac::ax_set_window_frame(static_cast<uint32_t>(window), px, py, r.w / scale, r.h / scale);
}

PixelRect display_work_area_pixels(int32_t x, int32_t y) {
  auto [px, py] = mac::pixels_to_points(x + 1, y + 1);
  const auto screen = mac::screen_at_point_cached(px, py);
  const double s = mac::scale_factor_at(px, py);
  return {mac::round_to_i32(screen.left * s), mac::round_to_i32(screen.top * s),
          mac::round_to_i32((screen.right - screen.left) * s), mac::round_to_i32((screen.bottom - screen.top) * s)};
}

bool workspace_grid_layout_apply(int32_t window, const PixelRect& area, workspace::MonitorGrid grid) {
  const auto rects = workspace::workspace_grid_cells(area, grid.rows, grid.cols, workspace::workspace_snap_gap());
  if (rects.empty()) return false;
  auto& s = gs();
  {
    std::lock_guard g(s.mu);
    Grid fresh;
    fresh.present = true;
    fresh.label = std::move(grid.monitorId);
    for (const auto& r : rects)
      fresh.cells.push_back(GridCell{r.x, r.y, r.w, r.h, static_cast<uint32_t>(r.row), static_cast<uint32_t>(r.col)});
    fresh.target_window = window;
    fresh.area = area;
    s.grid = std::move(fresh);
  }
  s.space_held.store(false);
  s.gen.store(0);
  s.last_emitted_gen.store(0);
  s.stranded_passes.store(0);
  power_user_state().grid_shown.store(true);
  reposition_grid_emit();
  return true;
}

bool reposition_grid_key_press(uint8_t d, uint8_t v) {
  if (d < 1 || d > 9) return false;
  auto& s = gs();
  std::lock_guard g(s.mu);
  Grid& grid = s.grid;
  const auto now = core::clock().now();
  if (grid.present)
    for (size_t k = 1; k <= 9; ++k)
      if (grid.held[k] && stale(grid, k, now)) clear_slot(grid, k);
  grid.pressed_at[d] = now;
  if (!grid.present || v < 1 || v > 9 || v - 1u >= grid.cells.size() || grid.held[d]) return false;
  grid.held[d] = true;
  grid.partner[d] = v != d ? v : 0;
  if (!grid.anchor) grid.anchor = v - 1u;
  else grid.span_end = v - 1u;
  s.gen.fetch_add(1);
  return true;
}

void reposition_grid_emit() {
  auto& s = gs();
  nlohmann::ordered_json cells = nlohmann::ordered_json::array();
  {
    std::lock_guard g(s.mu);
    const Grid& grid = s.grid;
    if (!grid.present) return;
    const auto sel = selection_rect(grid);
    for (size_t i = 0; i < grid.cells.size(); ++i) {
      const auto& c = grid.cells[i];
      cells.push_back({{"label", i < 9 ? std::to_string(i + 1) : std::string()},
                       {"x", c.x},
                       {"y", c.y},
                       {"w", c.w},
                       {"h", c.h},
                       {"selected", sel && inside(*sel, cell_rect(c))},
                       {"anchor", grid.anchor == i},
                       {"row", c.row},
                       {"col", c.col}});
    }
    const uint64_t gen = s.gen.load();
    if (gen != 0) {
      uint64_t seen = s.last_emitted_gen.load();
      while (seen < gen && !s.last_emitted_gen.compare_exchange_weak(seen, gen)) {
      }
      if (seen >= gen) return;
    }
  }
  windows::command_overlay_emit("power-user-grid", {{"cells", cells}});
}

void power_user_grid_hide() {
  auto& s = gs();
  if (!power_user_state().grid_shown.exchange(false)) return;
  s.space_held.store(false);
  {
    std::lock_guard g(s.mu);
    s.grid = Grid{};
  }
  windows::command_overlay_emit("power-user-grid", {{"cells", nlohmann::json::array()}});
}

void reposition_job(std::optional<PixelRect> target) {
  auto& s = gs();
  int32_t window = 0;
  PixelRect area;
  std::vector<GridCell> cells;
  {
    std::lock_guard g(s.mu);
    if (!s.grid.present) return;
    if (!target) target = selection_rect(s.grid);
    if (!target) return;
    window = s.grid.target_window;
    area = s.grid.area;
    cells = s.grid.cells;
    s.last_reposition_ms.store(now_ms());
  }
  const auto old_frame = frame_of(window);
  struct Kept {
    int32_t number;
    PixelRect frame;
  };
  std::vector<Kept> kept;
  std::optional<Kept> occupant;
  for (const auto& w : visible_windows()) {
    const int64_t cx = (int64_t{w.window.left} + w.window.right) / 2, cy = (int64_t{w.window.top} + w.window.bottom) / 2;
    if (cx < area.x || cx >= int64_t{area.x} + area.w || cy < area.y || cy >= int64_t{area.y} + area.h) continue;
    if (w.number == window) continue;
    auto f = frame_of(w.number);
    if (!f) continue;
    kept.push_back({w.number, *f});
    if (!occupant && rect_matches(*f, *target)) occupant = kept.back();
  }
  (void)window_set_frame_pixels(window, *target);
  if (occupant) {
    std::optional<PixelRect> best;
    int64_t best_d = std::numeric_limits<int64_t>::max();
    const int64_t ox = int64_t{occupant->frame.x} + occupant->frame.w / 2;
    const int64_t oy = int64_t{occupant->frame.y} + occupant->frame.h / 2;
    for (const auto& c : cells) {
      const PixelRect r = cell_rect(c);
      if (overlaps(r, *target)) continue;
      bool taken = false;
      for (const auto& k : kept)
        if (k.number != occupant->number && rect_matches(k.frame, r)) taken = true;
      if (taken) continue;
      const int64_t dx = int64_t{r.x} + r.w / 2 - ox, dy = int64_t{r.y} + r.h / 2 - oy;
      if (dx * dx + dy * dy < best_d) {
        best_d = dx * dx + dy * dy;
        best = r;
      }
    }
    if (best) (void)window_set_frame_pixels(occupant->number, *best);
    else if (old_frame) (void)window_set_frame_pixels(occupant->number, *old_frame);
  }
  power_user_grid_hide();
}

void reposition_grid_next_display() {
  auto& s = gs();
  int32_t window = 0;
  std::string label;
  {
    std::lock_guard g(s.mu);
    if (!s.grid.present || s.grid.moving) return;
    s.grid.moving = true;
    window = s.grid.target_window;
    label = s.grid.label;
  }
  auto done = [&s] {
    std::lock_guard g(s.mu);
    s.grid.moving = false;
  };
  auto targets = display_targets(window);
  if (targets.empty()) {
    done();
    power_user_chirp("r");
    return;
  }
  std::stable_sort(targets.begin(), targets.end(), [](const DisplayTarget& a, const DisplayTarget& b) {
    return a.area.x != b.area.x ? a.area.x < b.area.x : a.area.y < b.area.y;
  });
  size_t next = 0;
  for (size_t i = 0; i < targets.size(); ++i)
    if (targets[i].id == label) next = (i + 1) % targets.size();
  const DisplayTarget& to = targets[next];
  const auto profile = grid_profile();
  std::optional<workspace::MonitorGrid> grid;
  if (profile)
    for (const auto& g : profile->monitorGrids)
      if (g.monitorId == to.id) {
        grid = g;
        break;
      }
  if (grid) {
    // Installing replaces the grid (and its moving mark). A stored grid
    // without rows or columns installs nothing: the grid stays where it was.
    if (!workspace_grid_layout_apply(window, to.area, std::move(*grid))) {
      done();
      power_user_chirp("r");
      return;
    }
    {
      std::lock_guard g(s.mu);
      remark_held_digits(s.grid, core::clock().now());
    }
    s.gen.fetch_add(1);
    s.space_held.store(mac::char_key_is_down(mac::Key::Space).value_or(false) && !space_layer_active());
    reposition_grid_emit();
    return;
  }
  done();
  if (auto active = active_workspace_profile_id()) {
    power_user_grid_hide();
    DisplayTarget prompt_for = to;
    prompt_for.window = window;
    grid_prompt_open(prompt_for, *active, std::nullopt);
  } else {
    power_user_chirp("r");
  }
}

void reposition_grid_digit_release(uint8_t d) {
  if (d < 1 || d > 9) return;
  auto& s = gs();
  std::optional<PixelRect> target;
  {
    std::lock_guard g(s.mu);
    Grid& grid = s.grid;
    if (!grid.present || !grid.held[d]) return;
    grid.held[d] = false;
    grid.partner[d] = 0;
    bool any_held = false;
    for (size_t k = 1; k <= 9; ++k) any_held = any_held || grid.held[k];
    if (s.space_held.load() || any_held || !grid.anchor) return;
    target = selection_rect(grid);
  }
  if (target) keyboard::hook_worker_post([t = *target] { reposition_job(t); });
}

void reposition_grid_selection_clear() {
  auto& s = gs();
  {
    std::lock_guard g(s.mu);
    Grid& grid = s.grid;
    if (!grid.present) return;
    grid.anchor.reset();
    grid.span_end.reset();
    for (size_t k = 1; k <= 9; ++k) clear_slot(grid, k);
  }
  s.space_held.store(false);
  s.gen.fetch_add(1);
  keyboard::hook_worker_post(reposition_grid_emit);
}

void reposition_grid_space_press() {
  if (power_user_state().grid_shown.load()) gs().space_held.store(true);
}

void reposition_grid_space_release() {
  if (!power_user_state().grid_shown.load()) return;
  gs().space_held.store(false);
  keyboard::hook_worker_post([] { reposition_job(); });
}

void reposition_grid_watchdog_pass() {
  auto& s = gs();
  if (!power_user_state().grid_shown.load()) {
    s.stranded_passes.store(0);
    return;
  }
  auto all_stale = [&s](std::vector<int>& digits) {
    const auto now = core::clock().now();
    bool any_fresh = false;
    for (size_t k = 1; k <= 9; ++k) {
      if (!s.grid.held[k]) continue;
      if (stale(s.grid, k, now)) digits.push_back(static_cast<int>(k));
      else any_fresh = true;
    }
    return !digits.empty() && !any_fresh;
  };
  {
    std::lock_guard g(s.mu);
    std::vector<int> digits;
    if (!s.grid.present || !all_stale(digits)) {
      s.stranded_passes.store(0);
      return;
    }
  }
  if (s.stranded_passes.fetch_add(1) + 1 <= kStrandedPassesToClear) return;
  s.stranded_passes.store(0);
  std::vector<int> digits;
  {
    std::lock_guard g(s.mu);
    if (!s.grid.present || !all_stale(digits)) return;
    for (size_t k = 0; k < 10; ++k) clear_slot(s.grid, k);
    s.grid.anchor.reset();
    s.grid.span_end.reset();
    s.gen.fetch_add(1);
  }
  std::string list = "[";
  for (size_t i = 0; i < digits.size(); ++i) list += (i ? ", " : "") + std::to_string(digits[i]);
  list += "]";
  app::session_log_line(app::LogLevel::Warn, "power-user",
                        "reposition: stranded gesture dropped (keys=" + list + " physically up AND no auto-repeat for >" +
                            std::to_string(kStrandedDigitAge.count()) + "ms — release events lost)");
  reposition_grid_emit();
}

bool reposition_recent() {
  const int64_t at = gs().last_reposition_ms.load();
  return at != 0 && now_ms() - at < kAfterRepositionGuard.count();
}

std::optional<RepositionGridView> reposition_grid_view() {
  auto& s = gs();
  std::lock_guard g(s.mu);
  if (!s.grid.present) return std::nullopt;
  return RepositionGridView{s.grid.label, s.grid.cells, s.grid.anchor, s.grid.span_end, s.grid.target_window,
                            s.grid.area};
}

}  // namespace quillon::power_user
