#include "element_hints/worker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/thread_group.h"
#include "element_hints/hints.h"
#include "typing_feedback/musical_notes.h"
#include "windows/window_numbers.h"
#include "windows/hint_labels.h"
#include "platform/host/apps.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"

namespace quillon::element_hints {

namespace {

namespace mac = quillon::platform::macos;
namespace host = quillon::platform::host;

constexpr double kMovedSlack = 2.0;  // points

struct Channel {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<WorkerMessage> queue;
  bool started = false, stopping = false, busy = false;
};

Channel& channel() {
  static auto* c = new Channel;
  return *c;
}

core::ThreadGroup& worker_threads() {
  static auto* g = new core::ThreadGroup("element-hints");
  return *g;
}

std::atomic<bool> g_prefetch_in_flight{false};

// The worker's cached walk: the entries of the last drawing, for picks.
struct Cache {
  std::vector<WalkEntry> entries;
  std::vector<HintMeta> items;
};
Cache& cache() {
  static auto* c = new Cache;  // touched only by the worker thread
  return *c;
}

void warn(const std::string& line) { app::session_log_line(app::LogLevel::Warn, kLogTarget, line); }

int32_t clamp_round(double v) {
  const double r = std::round(v);  // half away from zero
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

std::array<int32_t, 4> pixel_rect(const mac::PointsToPixels& map, const PointRect& f) {
  auto [px, py] = map.pixels(f.x, f.y);
  const double scale = map.scale_at(f.x, f.y);
  return {px, py, clamp_round(f.w * scale), clamp_round(f.h * scale)};
}

void walk(const WalkMessage& m) {
  cache() = {};
  if (m.gen != element_hints_generation()) return;
  activation_note_stage(m.gen, Stage::WalkStart);
  auto draw_empty = [&](const std::string& outcome) {
    activation_note_outcome(m.gen, outcome);
    (void)element_hints_draw(m.gen, {});
  };
  auto info = mac::window_info_by_id(m.window);
  std::optional<mac::AxElement> window;
  if (info && info->owner_pid != host::apps_own_pid()) {
    if (auto app = host::apps_by_pid(info->owner_pid)) activation_note_app(m.gen, app->name, app->bundle_id);
    auto element = host::ax_create_application(info->owner_pid);
    host::ax_set_messaging_timeout(element, kWalkMessagingTimeout);
    if (auto windows = mac::ax_copy_attribute(element, "AXWindows")) {
      if (const auto* list = std::get_if<std::vector<mac::AxElement>>(&*windows)) {
        for (mac::AxElement w : *list) {
          int32_t number = 0;
          if (host::ax_get_window(w, number) == host::kAxErrorSuccess && number == m.window) {
            host::ax_set_messaging_timeout(w, kWalkMessagingTimeout);
            window = w;
            break;
          }
        }
      }
    }
  }
  if (!window) {
    warn("ax walk failed: window not found in AX");
    draw_empty("no-window");
    return;
  }
  activation_note_stage(m.gen, Stage::Find);
  const PointRect clip{info->left, info->top, info->right - info->left, info->bottom - info->top};
  const auto started = core::clock().now();
  WalkOutcome outcome = element_hints_walk(*window, clip);
  activation_note_stage(m.gen, Stage::Loop);
  app::session_log_line(
      app::LogLevel::Debug, kLogTarget,
      fmt::format("ax walk ms={} visited={} kept={} truncated={}",
                  std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - started).count(),
                  outcome.visited, outcome.kept.size(), outcome.truncated));
  BuiltHints built = build_hint_items(std::move(outcome.kept), m.alphabet);
  activation_note_stage(m.gen, Stage::Returned);
  if (element_hints_draw(m.gen, built.items)) cache() = {std::move(built.entries), std::move(built.items)};
}

void pick(const PickMessage& m) {
  auto refuse = [](const std::string& reason) {
    warn("pick refused: " + reason);
    typing_feedback::play_two_note_cue_async();
  };
  const Cache& c = cache();
  std::optional<PointRect> now;
  if (m.index >= c.entries.size()) {
    refuse("index-gone");
  } else if (c.items[m.index].rect != m.rect) {
    refuse("set-changed");
  } else {
    const WalkEntry& e = c.entries[m.index];
    auto pos = mac::ax_copy_attribute(e.element, "AXPosition");
    auto size = mac::ax_copy_attribute(e.element, "AXSize");
    const auto* p = pos ? std::get_if<host::AxPoint>(&*pos) : nullptr;
    const auto* z = size ? std::get_if<host::AxSize>(&*size) : nullptr;
    if (!p || !z) {
      refuse("element-gone");
    } else {
      now = PointRect{p->x, p->y, z->width, z->height};
    }
  }
  if (now) {
    const WalkEntry& e = c.entries[m.index];
    if (std::abs(now->x - e.frame.x) > kMovedSlack || std::abs(now->y - e.frame.y) > kMovedSlack) {
      app::session_log_line(app::LogLevel::Info, kLogTarget, "pick followed a moved element");
    }
    const double x = now->x + now->w / 2, y = now->y + now->h / 2;
    core::Status st = core::ok_status();
    switch (m.mode < kModeCount ? m.mode : 0) {
      case 1: st = mac::mouse_click_at(0, x, y); break;
      case 2: st = mac::mouse_click_at(1, x, y); break;
      case 3: st = mac::mouse_click_at(2, x, y); break;
      case 4: st = mac::mouse_double_click_at(x, y); break;
      default:
        if (e.role == "AXTextField" || e.role == "AXTextArea" || e.role == "AXComboBox" ||
            !mac::ax_perform_action(e.element, "AXPress")) {
          st = mac::mouse_click_at(0, x, y);
        }
    }
    if (!st.ok()) warn("pick click failed: " + st.error());
  }
  windows::window_numbers_invalidate();
}

void worker_body() {
  auto& ch = channel();
  for (;;) {
    WorkerMessage m;
    {
      std::unique_lock lk(ch.mu);
      ch.cv.wait(lk, [&] { return ch.stopping || !ch.queue.empty(); });
      if (ch.queue.empty()) {
        ch.started = false;
        ch.stopping = false;
        ch.cv.notify_all();
        return;
      }
      m = std::move(ch.queue.front());
      ch.queue.pop_front();
      ch.busy = true;
    }
    element_hints_handle(m);
    std::lock_guard g(ch.mu);
    ch.busy = false;
    ch.cv.notify_all();
  }
}

}  // namespace

BuiltHints build_hint_items(std::vector<WalkEntry> entries, const std::string& alphabet) {
  const size_t k = alphabet.size();
  if (entries.size() > k * k) entries.resize(k * k);
  auto labels = windows::hint_labels_assign(entries.size(), alphabet);
  entries.resize(std::min(entries.size(), labels.size()));
  BuiltHints out;
  const mac::PointsToPixels map;  // the displays read once for every rectangle
  out.items.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    out.items.push_back({static_cast<uint32_t>(i), std::move(labels[i]), pixel_rect(map, entries[i].frame)});
  }
  out.entries = std::move(entries);
  return out;
}

void element_hints_handle(const WorkerMessage& message) {
  if (const auto* w = std::get_if<WalkMessage>(&message)) {
    walk(*w);
  } else if (const auto* p = std::get_if<PickMessage>(&message)) {
    pick(*p);
  } else if (std::holds_alternative<PrefetchMessage>(message)) {
    // Every activation walks afresh; the prefetch only ends its in-flight mark.
    g_prefetch_in_flight.store(false);
  } else if (std::holds_alternative<ClearMessage>(message)) {
    cache() = {};
  }
}

bool element_hints_prefetch_in_flight() { return g_prefetch_in_flight.load(); }

void element_hints_prefetch_mark() { g_prefetch_in_flight.store(true); }

bool element_hints_worker_start() {
  auto& ch = channel();
  {
    std::lock_guard g(ch.mu);
    if (ch.started) return true;
    ch.started = true;
  }
  auto st = worker_threads().spawn_named("element-hints-worker", worker_body);
  if (!st.ok()) {
    std::lock_guard g(ch.mu);
    ch.started = false;
    app::session_log_line(app::LogLevel::Error, kLogTarget, "worker failed to start: " + st.error());
    return false;
  }
  return true;
}

void element_hints_worker_send(WorkerMessage message) {
  auto& ch = channel();
  std::lock_guard g(ch.mu);
  if (!ch.started) return;
  ch.queue.push_back(std::move(message));
  ch.cv.notify_all();
}

void element_hints_worker_stop() {
  auto& ch = channel();
  {
    std::lock_guard g(ch.mu);
    if (!ch.started) return;
    ch.stopping = true;
    ch.cv.notify_all();
  }
  worker_threads().wait_idle();
}

bool element_hints_worker_idle() {
  auto& ch = channel();
  std::lock_guard g(ch.mu);
  return ch.queue.empty() && !ch.busy;
}

}  // namespace quillon::element_hints
