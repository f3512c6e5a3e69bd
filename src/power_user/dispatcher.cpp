#include "power_user/dispatcher.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "keyboard/modal_mode.h"
#include "typing_feedback/musical_notes.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/ax/window_frame.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/screen/screen_frames.h"
#include "power_user/grid_prompt.h"
#include "power_user/mode.h"
#include "power_user/reposition.h"
#include "power_user/pointer.h"
#include "power_user/power_user_parts.h"
#include "power_user/state.h"
#include "power_user/tab_cycle.h"
#include "power_user/window_numbers.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;

std::mutex g_frames_mu;
std::map<int32_t, mac::PointFrame> g_saved_frames;
std::atomic<int64_t> g_drag_ended_ms{0};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch()).count();
}

bool recently_dragged() {
  const int64_t at = g_drag_ended_ms.load();
  return at != 0 && now_ms() - at < kAfterDragGuard.count();
}

void spawn(const char* name, std::function<void()> fn) {
  (void)power_user_threads().spawn_named(name, std::move(fn));
}

// After a single close or minimize: the next window in front gets the pointer.
void after_close_refresh() {
  spawn("power-user-after-close", [] {
    core::clock().sleep_for(kAfterCloseRefresh);
    tab_cycle_hints_refresh();
    if (auto front = foreground_window(); front && mac::window_is_foreign_standard(*front))
      mac::cursor_center_on_window(*front);
  });
}

// Close or minimize: the window in front, or with Shift every listed window
// that is not minimized.
void close_or_minimize(char letter, bool shift) {
  const bool close = letter == 'c';
  auto act = close ? window_close : window_minimize;
  if (!shift) {
    auto target = focused_target_window();
    if (target && act(*target)) {
      after_close_refresh();
    } else {
      power_user_chirp(std::string(1, letter));
    }
    return;
  }
  int count = 0;
  for (const auto& w : mac::list_onscreen_windows()) {
    if (!w.minimized && act(w.window_number)) ++count;
  }
  app::session_log_line(app::LogLevel::Info, "power-user",
                        std::string(close ? "close_all: pressed close on " : "minimize_all: minimized ") +
                            std::to_string(count) + " window(s)");
  if (count == 0) power_user_chirp(std::string(1, letter));
}

bool near(double a, double b) { return std::abs(a - b) <= kMaximizedSlack; }

// Whether a picker has anything to show; unknown (not connected) counts as yes.
bool picker_has_rows(const std::function<bool()>& any) { return !any || any(); }

// G: the grid prompt for the display of the window in front; the result goes
// into the scratch profile. `current` shows the display's grid, if any.
void grid_prompt_for_front() {
  auto target = foreground_display_target();
  if (!target) {
    power_user_chirp("g");
    return;
  }
  std::optional<std::pair<uint32_t, uint32_t>> current;
  if (auto profile = grid_profile())
    for (const auto& g : profile->monitorGrids)
      if (g.monitorId == target->id) {
        current = std::make_pair(g.rows, g.cols);
        break;
      }
  grid_prompt_open(*target, std::nullopt, current);
  typing_feedback::power_user_sound_play();
}

// R: the display's grid from the grid profile; without one, the prompt that
// saves into the active profile.
void grid_for_front() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) {
    power_user_chirp("r");
    return;
  }
  auto target = foreground_display_target();
  if (!target) {
    power_user_chirp("r");
    return;
  }
  if (auto profile = grid_profile())
    for (const auto& g : profile->monitorGrids)
      if (g.monitorId == target->id) {
        if (workspace_grid_layout_apply(target->window, target->area, g)) typing_feedback::power_user_sound_play();
        else power_user_chirp("r");
        return;
      }
  if (auto active = active_workspace_profile_id()) {
    grid_prompt_open(*target, *active, std::nullopt);
    typing_feedback::power_user_sound_play();
    return;
  }
  power_user_chirp("r");
}

}  // namespace

bool window_close(int32_t window_number) {
  // One of the system's own windows: closed through the shell.
  if (auto own = shell::window_by_number(window_number))
    return mac::post_to_main_thread([own] { own->request_close(); });
  auto found = mac::ax_window_for_id(window_number);
  if (!found) return false;
  auto button = mac::ax_copy_attribute(found->second, "AXCloseButton");
  const auto* element = button ? std::get_if<mac::AxElement>(&*button) : nullptr;
  return element && mac::ax_perform_action(*element, "AXPress");
}

bool window_minimize(int32_t window_number) {
  if (auto own = shell::window_by_number(window_number))
    return mac::post_to_main_thread([own] { own->minimize(); });
  auto found = mac::ax_window_for_id(window_number);
  return found && mac::ax_set_bool_attribute(found->second, "AXMinimized", true);
}

std::optional<int32_t> focused_target_window() {
  auto front = foreground_window();
  if (!front) return std::nullopt;
  if (mac::window_is_foreign_standard(*front)) return front;
  // The system's own main window is a target too (placed through the shell).
  if (auto main = shell::window_find("main"); main && main->number() == *front) return front;
  return std::nullopt;
}

bool maximize_toggle() {
  auto target = focused_target_window();
  if (!target) return false;
  auto frame = mac::window_frame_points_by_id(*target);
  if (!frame) return false;
  const auto screen = mac::screen_at_point_cached(frame->x + frame->width / 2, frame->y + frame->height / 2);
  const double vw = screen.right - screen.left, vh = screen.bottom - screen.top;
  mac::PointFrame next{screen.left, screen.top, vw, vh};
  const bool maximized = near(frame->x, screen.left) && near(frame->y, screen.top) &&
                         near(frame->x + frame->width, screen.right) && near(frame->y + frame->height, screen.bottom);
  {
    std::lock_guard g(g_frames_mu);
    if (maximized) {
      auto it = g_saved_frames.find(*target);
      if (it != g_saved_frames.end()) {
        next = it->second;
        g_saved_frames.erase(it);
      } else {
        const double w = vw * kRestoreFraction, h = vh * kRestoreFraction;
        next = {screen.left + (vw - w) / 2, screen.top + (vh - h) / 2, w, h};
      }
    } else {
      g_saved_frames[*target] = *frame;
    }
  }
  if (mac::ax_set_window_frame(static_cast<uint32_t>(*target), next.x, next.y, next.width, next.height)) {
    const int32_t window = *target;
    spawn("power-user-center", [window] {
      core::clock().sleep_for(kCenterAfterFrame);
      mac::cursor_center_on_window(window);
    });
  }
  return true;
}

void power_user_dispatch(shell::App& app, std::function<void()> open, std::function<bool()> is_open, bool sound,
                         const char* thread_name) {
  auto& st = power_user_state();
  if (sound) typing_feedback::power_user_sound_play();
  st.dispatched.store(true);
  st.escape_while_dispatched.store(false);
  power_user_emit_state();
  shell::App* a = &app;
  auto thread = power_user_threads().spawn_named(thread_name, [a, open = std::move(open),
                                                               is_open = std::move(is_open)] {
    auto& s = power_user_state();
    open();
    core::clock().sleep_for(kDispatchFirstCheck);
    while (s.active.load() && is_open()) core::clock().sleep_for(kDispatchPoll);
    if (!s.active.load()) return;
    if (s.escape_while_dispatched.exchange(false)) {
      power_user_exit(*a);
      return;
    }
    s.dispatched.store(false);
    command_overlay_restore(*a);
    power_user_emit_state();
  });
  if (!thread.ok()) {
    core::print_err("[PowerUser] {} failed to start: {}", thread_name, thread.error());
    // Nothing took the keyboard: give it back at once.
    st.dispatched.store(false);
    power_user_emit_state();
  }
}

bool power_user_dispatch_mode(shell::App& app, std::string_view name, bool sound, const char* thread_name) {
  keyboard::ModalMode* mode = keyboard::modal_mode(name);
  if (!mode) return false;
  // A mode that closed with work still running (a launch with its login)
  // keeps the keyboard dispatched until that work ends.
  power_user_dispatch(
      app, [mode] { mode->enter(kModeName); }, [mode] { return mode->active() || mode->working(); }, sound,
      thread_name);
  return true;
}

void power_user_run_action(shell::App& app, char letter, bool shift) {
  auto& st = power_user_state();
  if (!st.active.load() || st.dispatched.load()) return;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (c < 'a' || c > 'w') return;
  if ((c == 'd' || c == 'e' || c == 'f' || c == 's') && recently_dragged()) return;
  switch (c) {
    case 'c':
    case 'l':
      close_or_minimize(c, shift);
      return;
    case 'e':
      if (!power_user_dispatch_mode(app, "element_hints", true)) power_user_chirp("e");
      return;
    case 'f':
      if (!maximize_toggle()) power_user_chirp("f");
      return;
    case 'i':
      power_user_exit(app);
      return;
    case 'v':
      if (!power_user_dispatch_mode(app, "window_picker", true)) power_user_chirp("v");
      return;
    case 'a':
      if (!picker_has_rows(power_user_parts().radial_options_any) ||
          !power_user_dispatch_mode(app, "radial_picker", true))
        power_user_chirp("a");
      return;
    case 'q':
      if (!picker_has_rows(power_user_parts().quick_launch_any) || !power_user_dispatch_mode(app, "app_picker", true))
        power_user_chirp("q");
      return;
    case 'k': {
      // Switched off, mouse keys would take no key, not even Escape.
      auto snap = settings::settings_snapshot();
      if (!snap.ok() || !snap.value()->mouseKeysEnabled || !power_user_dispatch_mode(app, "mouse_keys", true))
        power_user_chirp("k");
      return;
    }
    case 'm': {
      auto snap = settings::settings_snapshot();
      if (!snap.ok() || !snap.value()->madnessModeEnabled) return;
      power_user_exit(app);
      keyboard::ModalMode* madness = keyboard::modal_mode("madness");
      if (madness && !madness->active()) madness->enter(kModeName);
      return;
    }
    case 'd':
      power_user_drag_start();
      return;
    case 's': {
      auto snap = settings::settings_snapshot();
      if (!snap.ok() || snap.value()->powerUserScrollLayerEnabled) return;
      // Switched off, scroll keys would take no key, not even Escape.
      if (!snap.value()->scrollKeysEnabled) {
        power_user_chirp("s");
        return;
      }
      // Scroll keys take the keyboard without the dispatch sound.
      if (!power_user_dispatch_mode(app, "scroll_keys", false, "power-user-scroll-keys")) power_user_chirp("s");
      return;
    }
    case 'g':
      grid_prompt_for_front();
      return;
    case 'r':
      grid_for_front();
      return;
    case 'h':
    case 'w':
      power_user_chirp(std::string(1, c));
      return;
    default:
      return;
  }
}

void power_user_drag_ended_now() {
  const int64_t t = now_ms();
  g_drag_ended_ms.store(t == 0 ? 1 : t);
}

void dispatcher_reset_for_testing() {
  std::lock_guard g(g_frames_mu);
  g_saved_frames.clear();
  g_drag_ended_ms.store(0);
}

}  // namespace quillon::power_user
