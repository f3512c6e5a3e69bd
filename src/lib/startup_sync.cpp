#include "lib/startup_sync.h"


#include "auth/account_hooks.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/console.h"

namespace quillon::lib {

void startup_sync_init(shell::App*) {
  auth::AccountHooks hooks = auth::account_hooks();
  if (!hooks.sync_is_initialized || !hooks.sync_init) return;  // sync is not part of this build
  if (hooks.sync_is_initialized()) return;
  auto user = auth::current_user_id();
  auto token = auth::session_token_current();
  if (!user || !token) return;
  std::string fingerprint = auth::device_fingerprint_compute();
  if (auto started = hooks.sync_init(*user, *token, fingerprint); !started)
    core::print_err("[Startup] Failed to initialize sync: {}", started.error());
}

}  // namespace quillon::lib
