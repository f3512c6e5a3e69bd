#include "platform/host/apps.h"

#include <memory>
#include <mutex>

#include "platform/host/text_field.h"

namespace quillon::platform::host {

namespace {

constexpr int32_t kFirstPid = 40001;

struct App {
  AppLaunch launch;
  int32_t pid;
  TextField field;
};

struct Desktop {
  std::mutex mu;
  std::vector<std::unique_ptr<App>> apps;
  int32_t frontmost = 0;
  int32_t next_pid = kFirstPid;
};

Desktop& desktop() {
  static Desktop* d = new Desktop;
  return *d;
}

AppSnapshot snapshot(const App& a, int32_t frontmost) {
  auto [s, e] = a.field.selection();
  return {a.launch.bundle_id, a.launch.name, a.pid, a.field.text(), s, e, a.pid == frontmost};
}

}  // namespace

core::Result<int32_t> apps_launch(const AppLaunch& launch) {
  if (launch.bundle_id.empty()) return core::err("bundleId is required");
  auto& d = desktop();
  std::lock_guard g(d.mu);
  auto app = std::make_unique<App>(App{launch, d.next_pid++, TextField(launch.text)});
  int32_t pid = app->pid;
  if (launch.name.empty()) app->launch.name = launch.bundle_id;
  d.apps.push_back(std::move(app));
  if (launch.focus || d.frontmost == 0) d.frontmost = pid;
  return pid;
}

bool apps_activate(int32_t pid) {
  auto& d = desktop();
  std::lock_guard g(d.mu);
  for (auto& a : d.apps) {
    if (a->pid == pid) {
      d.frontmost = pid;
      return true;
    }
  }
  return false;
}

std::optional<AppSnapshot> apps_frontmost() {
  auto& d = desktop();
  std::lock_guard g(d.mu);
  for (auto& a : d.apps) {
    if (a->pid == d.frontmost) return snapshot(*a, d.frontmost);
  }
  return std::nullopt;
}

std::vector<AppSnapshot> apps_list() {
  auto& d = desktop();
  std::lock_guard g(d.mu);
  std::vector<AppSnapshot> out;
  for (auto& a : d.apps) out.push_back(snapshot(*a, d.frontmost));
  return out;
}

void apps_reset() {
  auto& d = desktop();
  std::lock_guard g(d.mu);
  d.apps.clear();
  d.frontmost = 0;
}

void apps_deliver_event(const Event& e) {
  if (e.type() != kEventKeyDown && e.type() != kEventKeyUp) return;
  auto& d = desktop();
  std::lock_guard g(d.mu);
  for (auto& a : d.apps) {
    if (a->pid == d.frontmost) {
      a->field.apply(e);
      return;
    }
  }
}

}  // namespace quillon::platform::host
