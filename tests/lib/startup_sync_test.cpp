// The start-up sync task against the account's sync call points.
#include <gtest/gtest.h>

#include "auth/account_hooks.h"
#include "auth/auth_session.h"
#include "auth/rfc3339.h"
#include "core/clock.h"
#include "lib/startup_sync.h"
#include "support/console_capture.h"

namespace quillon::lib {
namespace {

TEST(StartupSync, InitialisesSyncOnceForTheSignedInUserAndReportsAFailure) {
  struct Seen {
    int inits = 0;
    std::string user, token;
    bool initialised = false;
  } seen;
  auth::AccountHooks hooks;
  hooks.sync_is_initialized = [&seen] { return seen.initialised; };
  hooks.sync_init = [&seen](const std::string& user, const std::string& token, const std::string& fingerprint) {
    ++seen.inits;
    seen.user = user;
    seen.token = token;
    EXPECT_FALSE(fingerprint.empty());
    return core::Status(core::err("backend unreachable"));
  };
  auth::account_hooks_install(hooks);

  auth::auth_session_clear();
  startup_sync_init(nullptr);  // signed out: nothing
  EXPECT_EQ(seen.inits, 0);

  auth::auth_session_set(
      auth::AuthState{"user-7", "a@example.com", "tok-7", "fp", auth::format_rfc3339(core::clock().utc_now())});
  quillon::testing::ConsoleCapture console;
  startup_sync_init(nullptr);
  EXPECT_EQ(console.err(), "[Startup] Failed to initialize sync: backend unreachable\n");
  EXPECT_EQ(seen.inits, 1);
  EXPECT_EQ(seen.user, "user-7");
  EXPECT_EQ(seen.token, "tok-7");

  seen.initialised = true;  // already running: left alone
  startup_sync_init(nullptr);
  EXPECT_EQ(seen.inits, 1);

  auth::account_hooks_install({});
  startup_sync_init(nullptr);  // sync not in the build: nothing
  EXPECT_EQ(seen.inits, 1);
  auth::auth_session_clear();
}

}  // namespace
}  // namespace quillon::lib
