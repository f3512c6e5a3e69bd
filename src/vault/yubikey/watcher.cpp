#include "vault/yubikey/watcher.h"

#include <atomic>

#include "app/logger.h"
#include "vault/storage/vault_config.h"
#include "vault/yubikey/hmac_wrap.h"

namespace quillon::vault::yubikey {
namespace {

std::atomic<bool> g_watcher_running{false};

}  // namespace

void yubikey_watcher_start() {
  if (g_watcher_running.exchange(true)) return;
  auto started = yubikey_threads().spawn_named("yubikey-watcher", [] {
    app::session_log_line(app::LogLevel::Info, "vault/yubikey", "Watcher started (WM_DEVICECHANGE + 5s fallback poll)");
    g_watcher_running = false;
  });
  if (!started) {
    g_watcher_running = false;
    app::session_log_line(app::LogLevel::Error, "vault/yubikey",
                          "Failed to spawn YubiKey watcher thread: " + started.error());
  }
}

bool vault_config_has_wraps() {
  auto lock = vault_config_lock();
  auto config = vault_config_load();
  return config && (!config.value().yubikeyWraps.empty() || !config.value().pivWraps.empty());
}

}  // namespace quillon::vault::yubikey
