#include "platform/host/window_list.h"

#include <mutex>

#include "platform/host/apps.h"
#include "platform/host/panels.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

std::mutex g_mu;
std::vector<HostWindowDescription>& extras() {
  static auto* v = new std::vector<HostWindowDescription>;
  return *v;
}

}  // namespace

std::vector<HostWindowDescription> SimWindowServer::window_list(uint32_t option, int32_t window) {
  std::vector<HostWindowDescription> all;
  {
    std::lock_guard g(g_mu);
    all = extras();
  }
  std::vector<HostWindowDescription> own;
  for (const auto& n : native_windows()) {
    const NativeWindowState st = n->state();
    if (!st.visible) continue;
    HostWindowDescription d;
    d.number = n->window_number();
    d.owner_pid = apps_own_pid();
    d.owner_name = "Quillon";
    d.layer = static_cast<int32_t>(st.level);
    d.bounds = HostRect{st.x, st.y, st.width, st.height};
    own.push_back(std::move(d));
  }
  const bool own_front = apps_own_active();
  if (own_front) all.insert(all.end(), own.begin(), own.end());
  std::vector<AppSnapshot> apps = apps_list();
  for (const auto& [pid, w] : apps_window_order()) {
    HostWindowDescription d;
    d.number = w.number;
    d.owner_pid = pid;
    for (const auto& a : apps) {
      if (a.pid == pid) d.owner_name = a.name;
    }
    d.bounds = w.frame;
    d.onscreen = !w.minimized;
    all.push_back(std::move(d));
  }
  if (!own_front) all.insert(all.end(), own.begin(), own.end());
  std::vector<HostWindowDescription> out;
  for (auto& d : all) {
    if (option & kWindowListIncludingWindow) {
      if (d.number && *d.number == window) out.push_back(d);
      continue;
    }
    if ((option & kWindowListOnScreenOnly) && !d.onscreen) continue;
    if ((option & kWindowListExcludeDesktopElements) && d.desktop_element) continue;
    out.push_back(d);
  }
  return out;
}

void window_list_add_extra(HostWindowDescription description) {
  std::lock_guard g(g_mu);
  extras().push_back(std::move(description));
}

void window_list_clear_extras() {
  std::lock_guard g(g_mu);
  extras().clear();
}

}  // namespace quillon::platform::host
