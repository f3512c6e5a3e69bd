#include "platform/host/panels.h"

#include <atomic>

#include "platform/host/apps.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

NativeWindow::NativeWindow(uint64_t serial, std::string label, const ObjcClass* cls)
    : serial_(serial), label_(std::move(label)) {
  s_.cls = cls;
  s_.hides_on_deactivate = false;
}

NativeWindowState NativeWindow::state() const {
  std::lock_guard g(mu_);
  return s_;
}

const ObjcClass* NativeWindow::object_class() const {
  std::lock_guard g(mu_);
  return s_.cls;
}

void NativeWindow::object_set_class(const ObjcClass* cls) {
  std::lock_guard g(mu_);
  s_.cls = cls;
}

bool NativeWindow::responds_to(std::string_view selector) const {
  return objc_runtime().responds_to(object_class(), selector);
}

void NativeWindow::set_style_mask(uint64_t mask) {
  std::lock_guard g(mu_);
  s_.style_mask = mask;
}

uint64_t NativeWindow::style_mask() const {
  std::lock_guard g(mu_);
  return s_.style_mask;
}

void NativeWindow::set_prevents_activation(bool on) {
  std::lock_guard g(mu_);
  s_.prevents_activation = on;
}

void NativeWindow::set_level(int64_t level) {
  std::lock_guard g(mu_);
  s_.level = level;
}

void NativeWindow::set_collection_behavior(uint64_t behavior) {
  std::lock_guard g(mu_);
  s_.collection_behavior = behavior;
}

void NativeWindow::set_hides_on_deactivate(bool on) {
  std::lock_guard g(mu_);
  s_.hides_on_deactivate = on;
}

void NativeWindow::set_sharing_type(int type) {
  std::lock_guard g(mu_);
  s_.sharing_type = type;
}

void NativeWindow::set_floating_panel(bool on) {
  std::lock_guard g(mu_);
  s_.floating_panel = on;
}

void NativeWindow::set_becomes_key_only_if_needed(bool on) {
  std::lock_guard g(mu_);
  s_.becomes_key_only_if_needed = on;
}

void NativeWindow::set_ignores_mouse_events(bool on) {
  std::lock_guard g(mu_);
  s_.ignores_mouse_events = on;
}

void NativeWindow::order_front_regardless() {
  std::lock_guard g(mu_);
  s_.visible = true;
  ++s_.front_orders;
}

void NativeWindow::make_key_and_order_front() {
  bool can_key = objc_runtime().send(object_class(), "canBecomeKeyWindow").value_or(false);
  bool activates;
  {
    std::lock_guard g(mu_);
    s_.visible = true;
    s_.key = can_key;
    ++s_.front_orders;
    activates = !s_.prevents_activation;
    if (activates) ++s_.app_activations;
  }
  if (activates) apps_own_activate();
}

void NativeWindow::order_out() {
  std::lock_guard g(mu_);
  s_.visible = false;
  s_.key = false;
}

void NativeWindow::shell_show_and_focus() {
  bool activates;
  {
    std::lock_guard g(mu_);
    s_.visible = true;
    s_.key = true;
    ++s_.front_orders;
    activates = !s_.prevents_activation;
    if (activates) ++s_.app_activations;
  }
  if (activates) apps_own_activate();
}

void NativeWindow::set_frame(double x, double y, double width, double height) {
  std::lock_guard g(mu_);
  s_.x = x;
  s_.y = y;
  s_.width = width;
  s_.height = height;
}

namespace {

struct Created {
  std::mutex mu;
  std::vector<std::weak_ptr<NativeWindow>> windows;
};

Created& created() {
  static auto* c = new Created;
  return *c;
}

}  // namespace

std::shared_ptr<NativeWindow> SimNativeWindows::create(std::string label, const ObjcClass* cls) {
  static std::atomic<uint64_t> next_serial{1};
  if (!cls) cls = objc_runtime().get_class("QuillonShellWindow");
  auto w = std::make_shared<NativeWindow>(next_serial.fetch_add(1), std::move(label), cls);
  auto& c = created();
  std::lock_guard g(c.mu);
  std::erase_if(c.windows, [](const std::weak_ptr<NativeWindow>& p) { return p.expired(); });
  c.windows.push_back(w);
  return w;
}

std::vector<std::shared_ptr<NativeWindow>> SimNativeWindows::windows() {
  std::vector<std::shared_ptr<NativeWindow>> out;
  auto& c = created();
  std::lock_guard g(c.mu);
  for (const auto& p : c.windows)
    if (auto w = p.lock()) out.push_back(std::move(w));
  return out;
}

}  // namespace quillon::platform::host
