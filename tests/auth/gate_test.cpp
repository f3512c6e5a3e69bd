// The sign-in gate and the status answer, against a manual clock.
#include <gmock/gmock.h>

#include "account_fixture.h"
#include "auth/auth_status.h"
#include "core/rfc3339.h"

namespace quillon::auth::testing {
namespace {

using namespace std::chrono;

using GateTest = AccountTest;

TEST_F(GateTest, AWeekOfWholeSecondsOpensTheGateAndADayMarksOffline) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  auto now = clock->utc_now();
  struct Case {
    const char* name;
    std::string last_verified;
    bool authenticated;
    bool offline;
  } cases[] = {
      {"just now", core::format_rfc3339(now), true, false},
      {"86399 s", core::format_rfc3339(now - seconds(86399)), true, false},
      {"86400 s", core::format_rfc3339(now - seconds(86400)), true, true},
      {"604799.9 s", core::format_rfc3339(now - milliseconds(604799900)), true, true},
      {"604799 s", core::format_rfc3339(now - seconds(604799)), true, true},
      {"604800 s", core::format_rfc3339(now - seconds(604800)), false, true},
      {"an hour ahead", core::format_rfc3339(now + hours(1)), true, false},
      {"not a date", "yesterday", false, true},
  };
  for (const auto& c : cases) {
    auth_session_set(AuthState{"u", "a@example.com", "t", "f", c.last_verified});
    EXPECT_EQ(session_verified_recently(), c.authenticated) << c.name;
    AuthStatus st = auth_check_status();
    EXPECT_EQ(st.authenticated, c.authenticated) << c.name;
    EXPECT_EQ(st.offlineMode, c.offline) << c.name;
    EXPECT_EQ(st.lastVerified, c.last_verified) << c.name;
    EXPECT_EQ(st.email, "a@example.com") << c.name;
  }
}

TEST_F(GateTest, SignedOutStatusHasNullsAndInitWithoutAFileAnswersNull) {
  EXPECT_EQ(auth_check().dump(),
            R"({"authenticated":false,"email":null,"offlineMode":false,"lastVerified":null})");
  EXPECT_TRUE(auth_init().ok());
  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_FALSE(current_user_id_or_error().ok());
  EXPECT_EQ(current_user_id_or_error().error(), "Not authenticated");
}

}  // namespace
}  // namespace quillon::auth::testing
