#include "windows/window_access.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "windows/activation_trace.h"
#include "windows/window_table.h"
#include "windows/windows_parts.h"

namespace quillon::windows {

namespace {

std::mutex& create_lock() {
  static std::mutex* m = new std::mutex();
  return *m;
}

struct ReadyLabels {
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> labels;
};

ReadyLabels& ready_labels() {
  static ReadyLabels* r = new ReadyLabels();
  return *r;
}

shell::WindowBuildSpec build_spec(const LazyWindowSpec& row) {
  const bool main = row.label == "main";
  shell::WindowBuildSpec s;
  s.label = row.label;
  s.page = row.page;
  s.title = row.title;
  s.width = row.width;
  s.height = row.height;
  s.resizable = main;
  s.visible = main;
  s.always_on_top = !main;
  s.decorations = false;
  s.transparent = row.transparent;
  s.focus = row.takes_focus;
  s.shadow = row.shadow;
  s.centred = row.centred;
  s.position = row.position;
  s.maximized = row.maximized;
  if (main) s.min_size = std::pair{800.0, 600.0};
  return s;
}

struct Created {
  WindowPtr window;
  bool created = false;
};

core::Result<Created> get_or_create(shell::App& app, const std::string& label) {
  // Only labels of the table are handed out: "popup", which the shell creates
  // from the configuration, is refused even though it is open.
  const LazyWindowSpec* row = window_table_find(label);
  if (!row) return core::err("Unknown lazy window label: " + label);
  if (auto w = shell::window_find(label)) return Created{w, false};
  core::DeferredLines deferred;  // the lines below print once the creation lock is released
  std::unique_lock lk(create_lock());
  if (auto w = shell::window_find(label)) return Created{w, false};
  core::print_out("[Windows] Creating lazy window: {}", label);
  const WindowsParts parts = windows_parts();
  int32_t pid = parts.last_activated_pid ? parts.last_activated_pid() : 0;
  auto built = shell::window_build(build_spec(*row));
  if (!built) {
    core::print_err("[Windows] Failed to create window '{}': {}", label, built.error());
    return core::err(built.error());
  }
  if (!row->takes_focus && pid > 0 && pid != static_cast<int32_t>(getpid()) && parts.focus_hand_back)
    parts.focus_hand_back(app, pid);
  core::print_out("[Windows] Successfully created window: {}", label);
  return Created{*built, true};
}

}  // namespace

core::Result<WindowPtr> window_get_or_create(shell::App& app, const std::string& label) {
  auto r = get_or_create(app, label);
  if (!r) return core::err(r.error());
  return r->window;
}

core::Result<WindowPtr> window_get_or_create_settled(shell::App& app, const std::string& label) {
  auto r = get_or_create(app, label);
  if (!r) return core::err(r.error());
  if (r->created) core::clock().sleep_for(kSettleDelay);
  return r->window;
}

core::Result<EnsureReadyOutcome> window_ensure_ready_outcome(shell::App& app, const std::string& label) {
  auto w = window_get_or_create(app, label);
  if (!w) return core::err(w.error());
  auto& r = ready_labels();
  std::unique_lock lk(r.mu);
  if (r.labels.count(label)) return EnsureReadyOutcome{*w, true};
  core::Clock& clock = core::clock();
  const auto start = clock.now();
  bool ready = clock.wait_until(lk, r.cv, start + kReadyWait, [&] { return r.labels.count(label) > 0; });
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
  lk.unlock();
  if (ready)
    app::session_log_line(app::LogLevel::Debug, "windows",
                          "window-ready received for '" + label + "' after " + std::to_string(elapsed) + "ms");
  else
    app::session_log_line(app::LogLevel::Warn, "windows",
                          "window-ready wait timed out for '" + label + "' after " +
                              std::to_string(kReadyWait.count()) + "ms \xE2\x80\x94 proceeding");
  return EnsureReadyOutcome{*w, ready};
}

core::Result<WindowPtr> window_ensure_ready(shell::App& app, const std::string& label) {
  auto r = window_ensure_ready_outcome(app, label);
  if (!r) return core::err(r.error());
  return r->window;
}

void on_window_ready(const nlohmann::json& payload) {
  if (!payload.is_object()) return;
  auto it = payload.find("label");
  if (it == payload.end() || !it->is_string()) return;
  auto& r = ready_labels();
  {
    std::lock_guard g(r.mu);
    r.labels.insert(it->get<std::string>());
  }
  r.cv.notify_all();
}

std::optional<uint64_t> layer_painted_generation(const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find("gen");
  // Parsed text gives unsigned numbers; a value built in code may be signed.
  if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
  if (!it->is_number_unsigned() && it->get<int64_t>() < 0) return std::nullopt;
  return it->get<uint64_t>();
}

void on_layer_painted(const nlohmann::json& payload) {
  if (auto gen = layer_painted_generation(payload)) activation_trace_painted(*gen);
}

bool window_ready_contains(const std::string& label) {
  std::lock_guard g(ready_labels().mu);
  return ready_labels().labels.count(label) > 0;
}

void window_ready_remove(const std::string& label) {
  std::lock_guard g(ready_labels().mu);
  ready_labels().labels.erase(label);
}

}  // namespace quillon::windows
