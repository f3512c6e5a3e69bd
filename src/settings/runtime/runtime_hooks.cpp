#include "settings/runtime/runtime_hooks.h"

#include <mutex>

namespace quillon::settings {

namespace {
std::mutex g_mu;
SettingsRuntimeHooks g_hooks;
}  // namespace

void settings_runtime_hooks_install(SettingsRuntimeHooks hooks) {
  std::lock_guard g(g_mu);
  g_hooks = std::move(hooks);
}

SettingsRuntimeHooks settings_runtime_hooks() {
  std::lock_guard g(g_mu);
  return g_hooks;
}

}  // namespace quillon::settings
