#include "power_user/grid_prompt.h"

#include <array>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/screen/monitor_info.h"
#include "power_user/dispatcher.h"
#include "power_user/reposition.h"
#include "power_user/state.h"
#include "settings/store/settings_store.h"
#include "windows/command_overlay.h"
#include "workspace/scratch.h"
#include "workspace/store.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;
using workspace::MonitorGrid;
using workspace::WorkspaceProfile;

constexpr uint32_t kMaxCells = 9;
constexpr const char* kLogTarget = "power-user/grid";

struct Prompt {
  DisplayTarget target;
  std::optional<std::string> profile_id;
  std::optional<uint32_t> pending_rows;
  std::optional<std::pair<uint32_t, uint32_t>> current;
  std::array<bool, 10> latched{};
};

struct PromptState {
  std::mutex mu;
  std::optional<Prompt> prompt;
};

PromptState& ps() {
  static auto* s = new PromptState;
  return *s;
}

void log(app::LogLevel level, const std::string& text, const char* target = kLogTarget) {
  app::session_log_line(level, target, text);
}

// The grid replaces the one of the same display, or joins the list; the app
// profiles' cells of that display belonged to the old grid and go.
void put_grid(WorkspaceProfile& p, const MonitorGrid& grid) {
  bool replaced = false;
  for (auto& g : p.monitorGrids)
    if (g.monitorId == grid.monitorId) {
      g = grid;
      replaced = true;
      break;
    }
  if (!replaced) p.monitorGrids.push_back(grid);
  for (auto& app : p.appProfiles)
    std::erase_if(app.monitorCells, [&](const workspace::MonitorAppCells& m) { return m.monitorId == grid.monitorId; });
}

std::string shape(uint32_t rows, uint32_t cols) { return std::to_string(rows) + "x" + std::to_string(cols); }

}  // namespace

std::vector<DisplayTarget> display_targets(int32_t window) {
  std::vector<DisplayTarget> out;
  auto list = mac::screen_list_displays();
  if (!list) return out;
  for (const auto& m : *list)
    out.push_back(DisplayTarget{m.device_name, m.display_name, display_work_area_pixels(m.position_x, m.position_y),
                                window});
  return out;
}

std::optional<DisplayTarget> foreground_display_target() {
  auto window = focused_target_window();
  if (!window) return std::nullopt;
  auto frame = mac::window_frame_pixels_by_id(*window);
  if (!frame) return std::nullopt;
  auto list = mac::screen_list_displays();
  if (!list) return std::nullopt;
  const int64_t cx = (int64_t{frame->left} + frame->right) / 2, cy = (int64_t{frame->top} + frame->bottom) / 2;
  const mac::MonitorInfo* found = nullptr;
  for (const auto& m : *list)
    if (cx >= m.position_x && cx < int64_t{m.position_x} + m.width && cy >= m.position_y &&
        cy < int64_t{m.position_y} + m.height) {
      found = &m;
      break;
    }
  if (!found)
    for (const auto& m : *list)
      if (m.is_primary) found = &m;
  if (!found) return std::nullopt;
  return DisplayTarget{found->device_name, found->display_name,
                       display_work_area_pixels(found->position_x, found->position_y), *window};
}

std::optional<std::string> active_workspace_profile_id() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return std::nullopt;
  const auto& id = snap.value()->activeWorkspaceProfileId;
  if (!id || id->empty()) return std::nullopt;
  return *id;
}

std::optional<WorkspaceProfile> grid_profile() {
  if (auto scratch = workspace::workspace_scratch_get()) return scratch;
  auto id = active_workspace_profile_id();
  if (!id) return std::nullopt;
  auto found = workspace::workspace_store_find(*id);
  if (!found) return std::nullopt;
  return *found;
}

void grid_prompt_open(const DisplayTarget& target, std::optional<std::string> profile_id,
                      std::optional<std::pair<uint32_t, uint32_t>> current) {
  {
    std::lock_guard g(ps().mu);
    ps().prompt = Prompt{target, std::move(profile_id), std::nullopt, current, {}};
  }
  power_user_state().grid_prompt_open.store(true);
  grid_prompt_emit(false);
}

void grid_prompt_emit(bool error) {
  nlohmann::ordered_json payload;
  {
    std::lock_guard g(ps().mu);
    const auto& p = ps().prompt;
    // A redraw that runs after the shape was finished must not reopen it.
    if (!p) return;
    using oj = nlohmann::ordered_json;
    payload = {{"active", true},
               {"monitorName", p ? p->target.name : std::string()},
               {"rows", p && p->pending_rows ? oj(*p->pending_rows) : oj(nullptr)},
               {"error", error},
               {"current", p && p->current
                               ? oj(std::to_string(p->current->first) + "\u00d7" + std::to_string(p->current->second))
                               : oj(nullptr)},
               {"area", p ? oj{{"x", p->target.area.x},
                               {"y", p->target.area.y},
                               {"w", p->target.area.w},
                               {"h", p->target.area.h}}
                          : oj(nullptr)}};
  }
  windows::command_overlay_emit("power-user-grid-prompt", payload);
}

void power_user_grid_prompt_close() {
  if (!power_user_state().grid_prompt_open.exchange(false)) return;
  {
    std::lock_guard g(ps().mu);
    ps().prompt.reset();
  }
  windows::command_overlay_emit("power-user-grid-prompt", {{"active", false}});
}

GridDigitStep grid_prompt_digit(uint8_t a, uint8_t v) {
  using Kind = GridDigitStep::Kind;
  const auto only = [](Kind kind) {
    GridDigitStep step;
    step.kind = kind;
    return step;
  };
  if (a < 1 || a > 9 || v < 1 || v > 9) return {};
  std::lock_guard g(ps().mu);
  auto& p = ps().prompt;
  if (!p || p->latched[a]) return {};
  p->latched[a] = true;
  if (!p->pending_rows) {
    p->pending_rows = v;
    return only(Kind::Rows);
  }
  const uint32_t rows = *p->pending_rows;
  if (rows * v > kMaxCells) return only(Kind::Refused);
  power_user_state().grid_prompt_open.store(false);
  GridDigitStep step{Kind::Build, std::move(p->target), std::move(p->profile_id), rows, v};
  p.reset();
  return step;
}

void grid_prompt_step_run(const GridDigitStep& step) {
  using Kind = GridDigitStep::Kind;
  if (step.kind == Kind::None) return;
  if (step.kind != Kind::Build) {
    grid_prompt_emit(step.kind == Kind::Refused);
    return;
  }
  const uint32_t rows = step.rows, v = step.cols;
  const MonitorGrid grid{step.target.id, step.target.name, rows, v, {}};
  if (!step.profile_id) {
    WorkspaceProfile p;
    if (auto scratch = workspace::workspace_scratch_get()) {
      p = std::move(*scratch);
    } else if (auto active = grid_profile()) {
      p = std::move(*active);
    } else {
      p.name = workspace::kScratchProfileName;
    }
    put_grid(p, grid);
    p.id = workspace::kScratchProfileId;
    if (auto st = workspace::workspace_scratch_set(std::move(p)); !st)
      log(app::LogLevel::Error, "serialize scratch failed: " + st.error(), "workspace/scratch");
    log(app::LogLevel::Info, "grid builder: wrote " + shape(rows, v) + " grid for monitor into scratch overlay");
  } else {
    const std::string& id = *step.profile_id;
    auto found = workspace::workspace_store_find(id);
    if (!found) {
      log(app::LogLevel::Error, "grid builder: load profile failed: " + found.error());
    } else if (!*found) {
      log(app::LogLevel::Warn, "grid builder: active profile " + id + " vanished before save");
    } else {
      WorkspaceProfile p = std::move(**found);
      put_grid(p, grid);
      auto saved = workspace::workspace_store_update_profile(
          id, workspace::ProfileUpdate{std::nullopt, p.monitorGrids, p.appProfiles, std::nullopt, std::nullopt});
      if (saved)
        log(app::LogLevel::Info,
            "grid builder: rebuilt " + shape(rows, v) + " grid for monitor (profile " + id + ")");
      else
        log(app::LogLevel::Error, "grid builder: save grid failed: " + saved.error());
    }
  }
  windows::command_overlay_emit("power-user-grid-prompt", {{"active", false}});
  (void)workspace_grid_layout_apply(step.target.window, step.target.area, grid);
}

void grid_builder_save(uint8_t a, uint8_t v) { grid_prompt_step_run(grid_prompt_digit(a, v)); }

void grid_prompt_digit_release(uint8_t d) {
  if (d > 9) return;
  std::lock_guard g(ps().mu);
  if (ps().prompt) ps().prompt->latched[d] = false;
}

}  // namespace quillon::power_user
