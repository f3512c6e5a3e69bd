#include "shell/windows.h"

#include <algorithm>
#include <cmath>

#include "platform/host/panels.h"
#include "shell/app.h"

namespace quillon::shell {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<std::shared_ptr<Window>> windows;
  std::optional<std::string> focused;
};

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

void report_focus_lost(const std::optional<std::string>& label) {
  if (!label) return;
  if (auto w = window_find(*label)) w->focus_lost();
}

void set_focused(const std::optional<std::string>& label) {
  std::optional<std::string> previous;
  {
    std::lock_guard g(registry().mu);
    previous = registry().focused;
    registry().focused = label;
  }
  if (previous != label) report_focus_lost(previous);
}

void clear_focus_if(const std::string& label) {
  {
    std::lock_guard g(registry().mu);
    if (registry().focused != label) return;
    registry().focused.reset();
  }
  report_focus_lost(label);
}

int32_t px(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

Window::Window(WindowBuildSpec spec, std::shared_ptr<platform::host::NativeWindow> native, WindowFrame frame)
    : spec_(std::move(spec)), native_(std::move(native)), frame_(frame), always_on_top_(spec_.always_on_top) {
  native_->set_frame(frame.x, frame.y, frame.width, frame.height);
}

int32_t Window::number() const { return native_->window_number(); }

std::string Window::page_path() const { return "/" + spec_.page + "?label=" + spec_.label; }

bool Window::visible() const { return native_->state().visible; }
bool Window::focused() const {
  if (!visible()) return false;
  std::lock_guard g(registry().mu);
  return registry().focused == spec_.label;
}
bool Window::minimized() const {
  std::lock_guard g(mu_);
  return minimized_;
}
bool Window::always_on_top() const {
  std::lock_guard g(mu_);
  return always_on_top_ || native_->state().level > 0;
}
bool Window::click_through() const { return native_->state().ignores_mouse_events; }
WindowFrame Window::frame() const {
  std::lock_guard g(mu_);
  return frame_;
}

void Window::show() {
  {
    std::lock_guard g(mu_);
    minimized_ = false;
  }
  native_->order_front_regardless();
}
void Window::hide() {
  native_->order_out();
  clear_focus_if(spec_.label);
}
void Window::set_focus() {
  native_->make_key_and_order_front();
  set_focused(spec_.label);
}
void Window::minimize() {
  {
    std::lock_guard g(mu_);
    minimized_ = true;
  }
  native_->order_out();
  clear_focus_if(spec_.label);
}
void Window::unminimize() {
  bool was;
  {
    std::lock_guard g(mu_);
    was = minimized_;
    minimized_ = false;
  }
  if (was) native_->order_front_regardless();
}
void Window::on_focus_lost(std::function<void()> handler) {
  std::lock_guard g(mu_);
  focus_lost_ = std::move(handler);
}
void Window::focus_lost() {
  std::function<void()> handler;
  {
    std::lock_guard g(mu_);
    handler = focus_lost_;
  }
  if (handler) handler();
}
// The native window follows, so the window server lists the new frame (the
// shell's displays have a scale factor of 1: pixels are points).
void Window::set_position(int32_t x, int32_t y) {
  std::lock_guard g(mu_);
  frame_.x = x;
  frame_.y = y;
  native_->set_frame(frame_.x, frame_.y, frame_.width, frame_.height);
}
void Window::set_size(int32_t width, int32_t height) {
  std::lock_guard g(mu_);
  frame_.width = std::max(0, width);
  frame_.height = std::max(0, height);
  native_->set_frame(frame_.x, frame_.y, frame_.width, frame_.height);
}
void Window::set_always_on_top(bool on) {
  {
    std::lock_guard g(mu_);
    always_on_top_ = on;
  }
  native_->set_level(on ? 3 : 0);
}
void Window::set_ignore_cursor_events(bool on) { native_->set_ignores_mouse_events(on); }
void Window::set_icon(std::vector<uint8_t> png) {
  std::lock_guard g(mu_);
  icon_ = std::move(png);
}
std::vector<uint8_t> Window::icon() const {
  std::lock_guard g(mu_);
  return icon_;
}

void Window::on_close_requested(CloseHandler handler) {
  std::lock_guard g(mu_);
  close_handler_ = std::move(handler);
}

void Window::request_close() {
  CloseHandler h;
  {
    std::lock_guard g(mu_);
    h = close_handler_;
  }
  if (h && h(*this)) return;
  window_destroy(spec_.label);
}

std::shared_ptr<Window> window_find(const std::string& label) {
  std::lock_guard g(registry().mu);
  for (const auto& w : registry().windows)
    if (w->label() == label) return w;
  return nullptr;
}

core::Result<std::shared_ptr<Window>> window_build(const WindowBuildSpec& spec) {
  if (spec.label.empty()) return core::err("a window needs a label");
  if (spec.page.empty() || spec.page.front() == '/' || spec.page.find("..") != std::string::npos)
    return core::err("invalid page for window '" + spec.label + "': " + spec.page);
  WindowFrame f;
  if (spec.maximized) {
    f = WindowFrame{0, 0, kDesktopWidth, kDesktopHeight};
  } else {
    f.width = px(spec.width);
    f.height = px(spec.height);
    if (spec.position) {
      f.x = px(spec.position->first);
      f.y = px(spec.position->second);
    } else if (spec.centred) {
      f.x = (kDesktopWidth - f.width) / 2;
      f.y = (kDesktopHeight - f.height) / 2;
    }
  }
  auto native = platform::host::create_native_window(spec.label);
  if (spec.always_on_top) native->set_level(3);
  auto w = std::make_shared<Window>(spec, native, f);
  {
    std::lock_guard g(registry().mu);
    for (const auto& existing : registry().windows)
      if (existing->label() == spec.label) return core::err("a window with label '" + spec.label + "' already exists");
    registry().windows.push_back(w);
  }
  if (spec.visible) {
    native->order_front_regardless();
    if (spec.focus) w->set_focus();
  }
  return w;
}

std::vector<std::shared_ptr<Window>> windows_list() {
  std::lock_guard g(registry().mu);
  return registry().windows;
}

void window_destroy(const std::string& label) {
  std::shared_ptr<Window> w;
  {
    std::lock_guard g(registry().mu);
    auto& v = registry().windows;
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& x) { return x->label() == label; });
    if (it == v.end()) return;
    w = *it;
    v.erase(it);
    if (registry().focused == label) registry().focused.reset();
  }
  w->native()->order_out();
}

core::Status windows_create_declared(const App& app) {
  for (const auto& c : app.context().windows) {
    if (!c.create || window_find(c.label)) continue;
    WindowBuildSpec s;
    s.label = c.label;
    s.page = c.url;
    s.title = c.title;
    s.width = c.width;
    s.height = c.height;
    s.resizable = c.resizable;
    s.visible = c.visible;
    s.always_on_top = c.always_on_top;
    s.decorations = c.decorations;
    s.transparent = c.transparent;
    s.focus = c.focus;
    s.shadow = c.shadow;
    if (auto w = window_build(s); !w) return core::err(w.error());
  }
  return {};
}

std::optional<std::string> focused_window_label() {
  std::lock_guard g(registry().mu);
  return registry().focused;
}

std::shared_ptr<Window> window_by_number(int32_t number) {
  if (number <= 0) return nullptr;
  for (auto& w : windows_list())
    if (w->number() == number) return w;
  return nullptr;
}

}  // namespace quillon::shell
