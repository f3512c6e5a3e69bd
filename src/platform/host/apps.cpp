#include "platform/host/apps.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "core/utf8.h"
#include "platform/host/field_layout.h"
#include "platform/host/text_field.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

constexpr int32_t kFirstPid = 40001;
constexpr int32_t kFirstWindowNumber = 101;

struct Window {
  int32_t number;
  AppWindowSpec spec;
  // The element tree in pre-order; it never changes once the window is
  // made, so readers share it instead of copying elements.
  std::shared_ptr<const std::vector<AppElementInfo>> flat{};
  std::vector<int> top{};  // the window's own children
};

// Flattens the tree in pre-order; returns the node's index.
int flatten(const AppElementSpec& e, std::vector<AppElementInfo>& flat) {
  const int index = static_cast<int>(flat.size());
  flat.push_back({e.role, e.title, e.frame, e.enabled, e.pressable, {}});
  for (const auto& c : e.children) {
    const int child = flatten(c, flat);
    flat[static_cast<size_t>(index)].children.push_back(child);
  }
  return index;
}

Window make_window(int32_t number, AppWindowSpec spec) {
  Window w{number, std::move(spec)};
  auto flat = std::make_shared<std::vector<AppElementInfo>>();
  for (const auto& e : w.spec.elements) w.top.push_back(flatten(e, *flat));
  w.spec.elements.clear();  // the flat form is the one read from now on
  w.flat = std::move(flat);
  return w;
}

struct App {
  AppLaunch launch;
  int32_t pid;
  TextField field;
  std::optional<core::SteadyTime> text_changed_at{};
  std::vector<Window> windows{};
  std::vector<std::string> input{};
  bool enhanced_ui = false;
  std::optional<size_t> drag_anchor{};  // the fixed end while the left button is down in the field
};

struct AppsModel {
  std::mutex mu;
  std::vector<std::unique_ptr<App>> apps;
  std::vector<int32_t> order;  // window numbers, front to back
  int32_t frontmost = 0;
  bool own_active = false;
  int32_t next_pid = kFirstPid;
  int32_t next_window = kFirstWindowNumber;
  // Moves on (under mu) whenever an application or a window comes or goes:
  // launch, close and reset are the only changes to which applications run
  // and which windows they have (pids and window numbers are never reused).
  std::mutex observers_mu;
  std::map<int, std::function<void(int32_t)>> observers;
  int next_observer = 1;
};

AppsModel& apps_model() {
  static AppsModel* d = new AppsModel;
  return *d;
}

App* find_app(AppsModel& d, int32_t pid) {
  for (auto& a : d.apps) {
    if (a->pid == pid) return a.get();
  }
  return nullptr;
}

std::pair<App*, Window*> find_window(AppsModel& d, int32_t number) {
  for (auto& a : d.apps) {
    for (auto& w : a->windows) {
      if (w.number == number) return {a.get(), &w};
    }
  }
  return {nullptr, nullptr};
}

int order_of(const AppsModel& d, int32_t number) {
  auto it = std::find(d.order.begin(), d.order.end(), number);
  return static_cast<int>(it - d.order.begin());
}

// Brings the application's windows to the front, keeping their own order.
void bring_front(AppsModel& d, const App& a) {
  std::vector<int32_t> mine, rest;
  for (int32_t n : d.order) {
    bool own = std::any_of(a.windows.begin(), a.windows.end(), [n](const Window& w) { return w.number == n; });
    (own ? mine : rest).push_back(n);
  }
  mine.insert(mine.end(), rest.begin(), rest.end());
  d.order = std::move(mine);
}

const Window* field_window(const AppsModel& d, const App& a);

AppSnapshot snapshot(const AppsModel& d, const App& a) {
  auto [s, e] = a.field.selection();
  AppSnapshot out;
  out.bundle_id = a.launch.bundle_id;
  out.name = a.launch.name;
  out.pid = a.pid;
  out.text = a.field.text();
  out.selection_start = s;
  out.selection_end = e;
  out.text_changed_at = a.text_changed_at;
  out.frontmost = a.pid == d.frontmost;
  out.bundle_path = a.launch.bundle_path;
  out.executable_path = a.launch.bundle_path + "/Contents/MacOS/" + a.launch.name;
  for (const auto& w : a.windows) {
    out.windows.push_back({w.number, w.spec.title, w.spec.frame, w.spec.minimized, order_of(d, w.number),
                           w.spec.subrole});
  }
  std::sort(out.windows.begin(), out.windows.end(), [](auto& x, auto& y) { return x.order < y.order; });
  if (const Window* w = field_window(d, a)) out.field_window = w->spec.frame;
  out.input = a.input;
  out.enhanced_ui = a.enhanced_ui;
  out.options = a.launch.options;
  return out;
}

void notify_activation(int32_t pid) {
  auto& d = apps_model();
  std::vector<std::function<void(int32_t)>> copy;
  {
    std::lock_guard g(d.observers_mu);
    for (auto& [id, f] : d.observers) copy.push_back(f);
  }
  for (auto& f : copy) f(pid);
}

std::string fmt_num(double v) { return std::to_string(static_cast<long long>(v)); }

// The window the field draws in: the application's front-most window that is
// not minimized.
const Window* field_window(const AppsModel& d, const App& a) {
  const Window* best = nullptr;
  int best_order = 0;
  for (const auto& w : a.windows) {
    if (w.spec.minimized) continue;
    int o = order_of(d, w.number);
    if (!best || o < best_order) best = &w, best_order = o;
  }
  return best;
}

// The front-most window under a point.
std::pair<App*, Window*> window_at(AppsModel& d, Point p) {
  for (int32_t n : d.order) {
    auto [a, w] = find_window(d, n);
    if (!w || w->spec.minimized) continue;
    const auto& f = w->spec.frame;
    if (p.x >= f.x && p.x < f.x + f.width && p.y >= f.y && p.y < f.y + f.height) return {a, w};
  }
  return {nullptr, nullptr};
}

const char* button_name(const Event& e) {
  switch (e.type()) {
    case kEventLeftMouseDown: return "left";
    case kEventRightMouseDown: return "right";
    default: return e.integer_field(kFieldMouseButtonNumber) == 2 ? "middle" : nullptr;
  }
}

// A wheel event in pixels, horizontal then vertical: "scroll dx,dy".
std::string scroll_line(const Event& e) {
  const bool pixels = e.integer_field(kFieldScrollIsContinuous) != 0;
  int64_t dy = pixels ? e.integer_field(kFieldScrollPointDeltaAxis1) : e.integer_field(kFieldScrollDeltaAxis1) * 10;
  int64_t dx = pixels ? e.integer_field(kFieldScrollPointDeltaAxis2) : e.integer_field(kFieldScrollDeltaAxis2) * 10;
  return "scroll " + std::to_string(dx) + "," + std::to_string(dy);
}

// A left drag or release after a press in a field moves the selection's
// caret end to the character under the pointer.
void extend_drag(AppsModel& d, const Event& e) {
  App* a = find_app(d, d.frontmost);
  if (!a || !a->drag_anchor) return;
  if (const Window* w = field_window(d, *a)) {
    size_t i = field_index_at(w->spec.frame, core::utf8_to_u32(a->field.text()), e.location());
    a->field.select_from(*a->drag_anchor, i);
  }
  if (e.type() == kEventLeftMouseUp) a->drag_anchor.reset();
}

// A button press: returns the application to activate (0: none).
int32_t deliver_press(AppsModel& d, const Event& e) {
  auto [a, w] = window_at(d, e.location());
  if (!a) return 0;
  std::string button = button_name(e) ? button_name(e) : std::to_string(e.integer_field(kFieldMouseButtonNumber));
  std::string line = "click " + button + " " + fmt_num(e.location().x) + "," + fmt_num(e.location().y);
  if (int64_t n = e.integer_field(kFieldMouseClickState); n > 1) line += " x" + std::to_string(n);
  a->input.push_back(std::move(line));
  a->drag_anchor.reset();
  if (e.type() == kEventLeftMouseDown && w == field_window(d, *a)) {
    // As a Mac text field: a click puts the caret, Shift-click extends the
    // selection, a double click selects the word, a drag selects from the
    // press to the pointer.
    size_t i = field_index_at(w->spec.frame, core::utf8_to_u32(a->field.text()), e.location());
    if (e.integer_field(kFieldMouseClickState) >= 2) {
      a->field.select_word_at(i);
    } else if (e.flags() & kFlagShift) {
      size_t anchor = a->field.anchor();
      a->field.select_from(anchor, i);
      a->drag_anchor = anchor;
    } else {
      a->field.select(i, i);
      a->drag_anchor = i;
    }
  }
  if (a->pid == d.frontmost && !d.own_active) return 0;
  d.frontmost = a->pid;
  d.own_active = false;
  bring_front(d, *a);
  return a->pid;
}

}  // namespace

core::Result<int32_t> apps_launch(const AppLaunch& launch) {
  if (launch.bundle_id.empty()) return core::err("bundleId is required");
  auto& d = apps_model();
  int32_t pid;
  bool activated = false;
  {
    std::lock_guard g(d.mu);
    TextFieldOptions fo{launch.options.ignore_copy, launch.options.copy_line_when_empty};
    auto app = std::make_unique<App>(App{launch, d.next_pid++, TextField(launch.text, fo)});
    pid = app->pid;
    if (app->launch.name.empty()) app->launch.name = launch.bundle_id;
    if (app->launch.bundle_path.empty()) app->launch.bundle_path = "/Applications/" + app->launch.name + ".app";
    auto specs = launch.windows;
    if (specs.empty()) {
      AppWindowSpec w;
      w.title = app->launch.name;
      specs.push_back(std::move(w));
    }
    std::vector<int32_t> numbers;
    for (auto& s : specs) {
      app->windows.push_back(make_window(d.next_window, s));
      numbers.push_back(d.next_window++);
    }
    d.order.insert(d.order.end(), numbers.begin(), numbers.end());
    if (launch.focus || d.frontmost == 0) {
      d.frontmost = pid;
      d.own_active = false;
      bring_front(d, *app);
      activated = true;
    }
    d.apps.push_back(std::move(app));
    detail::g_apps_generation.fetch_add(1, std::memory_order_release);
  }
  if (activated) notify_activation(pid);
  return pid;
}

bool SimWindowServer::activate(int32_t pid) {
  auto& d = apps_model();
  {
    std::lock_guard g(d.mu);
    App* a = find_app(d, pid);
    if (!a) return false;
    d.frontmost = pid;
    d.own_active = false;
    bring_front(d, *a);
  }
  notify_activation(pid);
  return true;
}

std::optional<AppSnapshot> SimWindowServer::frontmost() { return by_pid(apps_model().frontmost); }

std::optional<AppSnapshot> SimWindowServer::by_pid(int32_t pid) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  if (App* a = find_app(d, pid)) return snapshot(d, *a);
  return std::nullopt;
}

std::vector<AppSnapshot> SimWindowServer::list() {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  std::vector<AppSnapshot> out;
  for (auto& a : d.apps) out.push_back(snapshot(d, *a));
  return out;
}

std::vector<std::pair<int32_t, AppWindowSnapshot>> apps_window_order() {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  std::vector<std::pair<int32_t, AppWindowSnapshot>> out;
  for (int32_t n : d.order) {
    auto [a, w] = find_window(d, n);
    if (!w) continue;
    out.push_back({a->pid, {w->number, w->spec.title, w->spec.frame, w->spec.minimized,
                            static_cast<int>(out.size()), w->spec.subrole}});
  }
  return out;
}

void apps_reset() {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  d.apps.clear();
  detail::g_apps_generation.fetch_add(1, std::memory_order_release);
  d.order.clear();
  d.frontmost = 0;
  d.own_active = false;
}

std::optional<std::vector<uint8_t>> SimWindowServer::icon_for_file(const std::string& path) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  for (const auto& a : d.apps) {
    if (a->launch.bundle_path == path && !a->launch.icon.empty()) return a->launch.icon;
  }
  return std::nullopt;
}

int32_t SimWindowServer::own_pid() { return static_cast<int32_t>(::getpid()); }

void apps_own_activate() {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  d.own_active = true;
}

bool SimWindowServer::own_active() {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  return d.own_active;
}

int SimWindowServer::add_activation_observer(std::function<void(int32_t pid)> observer) {
  auto& d = apps_model();
  std::lock_guard g(d.observers_mu);
  int id = d.next_observer++;
  d.observers[id] = std::move(observer);
  return id;
}

void SimWindowServer::remove_activation_observer(int id) {
  auto& d = apps_model();
  std::lock_guard g(d.observers_mu);
  d.observers.erase(id);
}

bool apps_window_set_position(int32_t number, double x, double y) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, number);
  if (!w || a->enhanced_ui) return false;
  w->spec.frame.x = x;
  w->spec.frame.y = y;
  a->input.push_back("position " + std::to_string(number) + " " + fmt_num(x) + "," + fmt_num(y));
  return true;
}

bool apps_window_set_size(int32_t number, double width, double height) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, number);
  if (!w || a->enhanced_ui) return false;
  w->spec.frame.width = std::max(width, w->spec.min_width);
  w->spec.frame.height = std::max(height, w->spec.min_height);
  a->input.push_back("size " + std::to_string(number) + " " + fmt_num(width) + "x" + fmt_num(height));
  return true;
}

bool apps_window_set_minimized(int32_t number, bool minimized) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, number);
  if (!w) return false;
  w->spec.minimized = minimized;
  a->input.push_back(std::string(minimized ? "minimize " : "unminimize ") + std::to_string(number));
  return true;
}

bool apps_window_raise(int32_t number) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, number);
  if (!w) return false;
  d.order.erase(std::remove(d.order.begin(), d.order.end(), number), d.order.end());
  d.order.insert(d.order.begin(), number);
  a->input.push_back("raise " + std::to_string(number));
  return true;
}

bool apps_window_close(int32_t number) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, number);
  if (!w) return false;
  a->windows.erase(std::remove_if(a->windows.begin(), a->windows.end(),
                                  [number](const Window& x) { return x.number == number; }),
                   a->windows.end());
  detail::g_apps_generation.fetch_add(1, std::memory_order_release);
  d.order.erase(std::remove(d.order.begin(), d.order.end(), number), d.order.end());
  a->input.push_back("close " + std::to_string(number));
  return true;
}

bool apps_window_is_main(int32_t number) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, number);
  return w && field_window(d, *a) == w;
}

std::optional<std::vector<int>> apps_window_children(int32_t number) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, number);
  if (!w) return std::nullopt;
  return w->top;
}

std::optional<AppElementInfo> apps_element(int32_t window, int index) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, window);
  if (!w || index < 0 || static_cast<size_t>(index) >= w->flat->size()) return std::nullopt;
  return (*w->flat)[static_cast<size_t>(index)];
}

std::shared_ptr<const std::vector<AppElementInfo>> apps_window_elements(int32_t window) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, window);
  if (!w) return nullptr;
  return w->flat;
}

bool apps_element_press(int32_t window, int index) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  auto [a, w] = find_window(d, window);
  if (!w || index < 0 || static_cast<size_t>(index) >= w->flat->size()) return false;
  const auto& e = (*w->flat)[static_cast<size_t>(index)];
  if (!e.pressable || !e.enabled) return false;
  a->input.push_back("press " + e.role + " " + e.title);
  return true;
}

std::optional<int> apps_ax_delay(int32_t pid) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  if (App* a = find_app(d, pid)) return a->launch.options.ax_delay_ms;
  return std::nullopt;
}

namespace detail {
constinit std::atomic<uint64_t> g_apps_generation{0};
constinit thread_local WindowElementsAnswer t_window_elements;

const AppWindowElements* window_elements_looked_up(int32_t pid, int32_t window) {
  // The answer is kept apart from the values the inline check reads.
  thread_local std::optional<AppWindowElements> kept;
  WindowElementsAnswer& last = t_window_elements;
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  last.generation = g_apps_generation.load(std::memory_order_relaxed);
  last.pid = pid;
  last.window = window;
  last.answer = nullptr;
  kept.reset();
  if (App* a = find_app(d, pid)) {
    auto [owner, w] = find_window(d, window);
    kept = AppWindowElements{a->launch.options.ax_delay_ms, w ? w->flat : nullptr};
    last.answer = &*kept;
  }
  return last.answer;
}
}  // namespace detail

bool apps_set_enhanced_ui(int32_t pid, bool on) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  App* a = find_app(d, pid);
  if (!a) return false;
  a->enhanced_ui = on;
  return true;
}

bool apps_field_select(int32_t pid, size_t start, size_t end) {
  auto& d = apps_model();
  std::lock_guard g(d.mu);
  App* a = find_app(d, pid);
  if (!a) return false;
  a->field.select(start, end);
  return true;
}

void apps_deliver_event(const Event& e) {
  auto& d = apps_model();
  int32_t activated = 0;
  {
    std::lock_guard g(d.mu);
    switch (e.type()) {
      case kEventKeyDown:
      case kEventKeyUp:
        if (App* a = find_app(d, d.frontmost)) {
          const uint64_t before = a->field.changes();
          a->field.apply(e);
          if (a->field.changes() != before) a->text_changed_at = core::clock().now();
        }
        break;
      case kEventLeftMouseDown:
      case kEventRightMouseDown:
      case kEventOtherMouseDown:
        activated = deliver_press(d, e);
        break;
      case kEventLeftMouseDragged:
      case kEventLeftMouseUp:
        extend_drag(d, e);
        break;
      case kEventScrollWheel:
        if (App* a = find_app(d, d.frontmost)) a->input.push_back(scroll_line(e));
        break;
      default:
        break;
    }
  }
  if (activated) notify_activation(activated);
}

}  // namespace quillon::platform::host
