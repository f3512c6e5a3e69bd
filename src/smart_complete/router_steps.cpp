#include "smart_complete/router_steps.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_buffer.h"
#include "mouse_gestures/capture.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "smart_complete/popup_state.h"

namespace quillon::smart_complete {

namespace mac = platform::macos;
using keyboard::Verdict;

namespace {

struct Sample {
  double x, y;
  bool inside;
  core::SteadyTime at;
};

struct Trail {
  std::mutex mu;
  std::deque<Sample> samples;
  std::optional<core::SteadyTime> last_slash;
};
Trail& trail() {
  static auto* t = new Trail;
  return *t;
}

constexpr const char* kNativeEditors[] = {
    "code.exe",    "code - insiders.exe", "notepad++.exe", "sublime_text.exe", "idea64.exe",   "idea.exe",
    "webstorm64.exe", "webstorm.exe",     "pycharm64.exe", "pycharm.exe",      "clion64.exe",  "clion.exe",
    "rider64.exe", "rider.exe",           "goland64.exe",  "goland.exe",       "phpstorm64.exe", "phpstorm.exe",
    "rubymine64.exe", "rubymine.exe",     "devenv.exe",    "cursor.exe",       "windsurf.exe", "zed.exe"};

// The line handlers do no editing here; they log their result.
void line_handler_job(const char* which) {
  mac::SyntheticInputScope output;
  app::session_log_line(app::LogLevel::Debug, "smart-editor", std::string(which) + " handler result: false");
}

std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

}  // namespace

void popup_slash_reset() {
  std::lock_guard g(trail().mu);
  trail().samples.clear();
  trail().last_slash.reset();
}

Verdict popup_slash_step(keyboard::MoveCtx& c) {
  // A gesture capture's stroke is the gesture's, not a slash across the popup.
  if (!c.flags.popup_visible.load() || mouse_gestures::gesture_capture().active())
    return Verdict::Continue;
  auto now = c.when();  // the stroke's speed is the pointer's, not the router's
  auto& t = trail();
  std::optional<nlohmann::ordered_json> slash;
  {
    std::lock_guard g(t.mu);
    if (t.last_slash && now - *t.last_slash < kSlashPause) return Verdict::Continue;
    t.samples.push_back({c.x, c.y, mac::popup_hit_test(c.x, c.y), now});
    while (!t.samples.empty() && now - t.samples.front().at >= kSlashTrailAge) t.samples.pop_front();
    while (t.samples.size() > kSlashTrailMax) t.samples.pop_front();
    if (t.samples.size() >= 4) {
      const auto& a = t.samples.front();
      const auto& b = t.samples.back();
      bool crossed = std::any_of(t.samples.begin() + 1, t.samples.end() - 1, [](const Sample& s) { return s.inside; });
      if (!a.inside && !b.inside && crossed) {
        double s = std::max(popup_globals().scale_milli.load() / 1000.0, 0.5);
        double rise = std::abs(b.y - a.y);
        double travel = std::hypot(b.x - a.x, b.y - a.y);
        if (rise >= kSlashMinRise * s && travel >= kSlashMinTravel * s) {
          auto& hover = mac::popup_hover_state();
          double ox = hover.origin_x.load(), oy = hover.origin_y.load();
          slash = nlohmann::ordered_json{{"x1", a.x - ox}, {"y1", a.y - oy}, {"x2", b.x - ox}, {"y2", b.y - oy}};
          t.samples.clear();
          t.last_slash = now;
        }
      }
    }
  }
  if (slash) {
    keyboard::key_buffer_clear();
    keyboard::hook_worker_post([payload = *slash] {
      app::session_log_line(app::LogLevel::Info, "expansion",
                            "popup slash-dismiss gesture exe='" + mac::frontmost_app_exe_name() + "'");
      shell::emit_to(kPopupLabel, "popup-slash", payload);
    });
  }
  return Verdict::Continue;
}

bool smart_line_ops_skip_for(const std::string& exe, const std::vector<std::string>& excluded) {
  if (exe.empty()) return false;
  for (const char* e : kNativeEditors)
    if (exe == e) {
      core::print_err("[SmartLineOps] Skipping intercept for native smart-copy app: {}", exe);
      return true;
    }
  for (const auto& e : excluded)
    if (exe == lower(e)) {
      core::print_err("[SmartLineOps] Skipping intercept for user-excluded app: {}", exe);
      return true;
    }
  return false;
}

bool smart_line_ops_skip(const std::vector<std::string>& excluded) {
  return smart_line_ops_skip_for(mac::frontmost_app_exe_name(), excluded);
}

Verdict smart_editor_lines_step(keyboard::KeyCtx& c) {
  using keyboard::Key;
  if (c.key.code != Key::KeyX && c.key.code != Key::KeyC) return Verdict::Continue;
  if (!c.st.ctrl_held || c.st.shift_held) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !(*snap)->smartEditorToolsEnabled) return Verdict::Continue;
  const auto& s = **snap;
  bool cut = c.key.code == Key::KeyX && s.lineCutEnabled;
  bool copy = c.key.code == Key::KeyC && s.lineCopyEnabled;
  if (!cut && !copy) return Verdict::Continue;
  if (smart_line_ops_skip(s.smartEditorToolsExcludedApps)) return Verdict::Continue;
  app::session_log_line(app::LogLevel::Debug, "smart-editor",
                        cut ? "Ctrl+X intercepted — checking for line cut" : "Ctrl+C intercepted — checking for line copy");
  keyboard::hook_worker_post([cut] { line_handler_job(cut ? "line cut" : "line copy"); });
  return Verdict::Swallow;
}

}  // namespace quillon::smart_complete
