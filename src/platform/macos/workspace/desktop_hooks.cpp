#include "platform/macos/workspace/desktop_hooks.h"

#include <mutex>

namespace quillon::platform::macos {

namespace {
std::mutex g_mu;
DesktopHooks& hooks() {
  static auto* h = new DesktopHooks;
  return *h;
}
}  // namespace

void desktop_hooks_install(DesktopHooks h) {
  std::lock_guard g(g_mu);
  hooks() = std::move(h);
}

DesktopHooks desktop_hooks() {
  std::lock_guard g(g_mu);
  return hooks();
}

}  // namespace quillon::platform::macos
