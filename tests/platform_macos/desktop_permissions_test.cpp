#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "platform/host/open_tool.h"
#include "platform/host/permissions.h"
#include "platform/macos/permissions/permission_bits.h"
#include "platform/macos/permissions/permission_commands.h"
#include "platform/macos/permissions/startup_check.h"
#include "platform/macos/tap/tap_state.h"
#include "harness.h"
#include "platform_macos/desktop_session_log.h"

namespace quillon::platform::macos {
namespace {

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");  // record the open tool only, start no desktop opener
    host::permissions_host().reset();
    host::reset_open_tool();
  }
  void TearDown() override {
    SetUp();
    tap_state().taps_installed = taps_were_installed_;
  }
  // The taps of the test process (another test may have started them); a
  // test that sets the flag gets it back at its end.
  bool taps_were_installed_ = tap_state().taps_installed.load();
  host::Permissions& perms() { return host::permissions_host(); }
};

TEST_F(PermissionsTest, StatusFollowsEachStateIndependently) {
  struct Case {
    bool ax, listen, taps, secure;
    uint32_t bits;
  };
  const Case cases[] = {
      {true, true, false, false, 0x00000101},  {false, true, false, false, 0x00000100},
      {true, false, true, false, 0x00010001},  {false, false, false, true, 0x01000000},
      {true, true, true, true, 0x01010101},
  };
  for (const Case& c : cases) {
    perms().set_accessibility(c.ax);
    perms().set_listen_event(c.listen);
    perms().set_secure_input(c.secure);
    tap_state().taps_installed = c.taps;
    EXPECT_EQ(mac_permission_bits(), c.bits);
    auto status = mac_permissions_status();
    EXPECT_EQ(status["accessibility"], c.ax);
    EXPECT_EQ(status["inputMonitoring"], c.listen);
    EXPECT_EQ(status["tapRunning"], c.taps);
    EXPECT_EQ(status["secureInput"], c.secure);
  }
  EXPECT_EQ(mac_permissions_status().dump(),
            R"({"accessibility":true,"inputMonitoring":true,"tapRunning":true,"secureInput":true})");
}

TEST_F(PermissionsTest, WhileTheTapsRunTheStatusSaysSo) {
  harness::ensure_pipeline();
  taps_were_installed_ = true;
  EXPECT_EQ(mac_permissions_status()["tapRunning"], true);
}

TEST_F(PermissionsTest, BeforeTheTapsExistTheTapIsNotRunning) {
  tap_state().taps_installed = false;
  auto status = mac_permissions_status();
  EXPECT_EQ(status["accessibility"], true);
  EXPECT_EQ(status["inputMonitoring"], true);
  EXPECT_EQ(status["tapRunning"], false);
  EXPECT_EQ(status["secureInput"], false);
}

TEST_F(PermissionsTest, RequestsPromptAndOpenThePane) {
  perms().set_accessibility(false);
  perms().set_listen_event(false);
  ASSERT_TRUE(mac_permissions_request("accessibility").ok());
  EXPECT_EQ(perms().accessibility_prompts(), 1);
  ASSERT_TRUE(mac_permissions_request("inputMonitoring").ok());
  EXPECT_EQ(perms().listen_event_requests(), 1);

  auto opened = host::opened_records();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].tool, "open");
  EXPECT_EQ(opened[0].argv, std::vector<std::string>{std::string(kAccessibilityPane)});
  EXPECT_EQ(opened[1].argv, std::vector<std::string>{std::string(kInputMonitoringPane)});

  // Without the prompt option's classes the trust is checked without a prompt.
  perms().set_prompt_option_classes_available(false);
  ASSERT_TRUE(mac_permissions_request("accessibility").ok());
  EXPECT_EQ(perms().accessibility_prompts(), 1);
  EXPECT_EQ(host::opened_records().size(), 3u);
}

TEST_F(PermissionsTest, UnknownKindsAndOpenFailuresAreErrors) {
  for (const char* kind : {"InputMonitoring", "inputmonitoring", "Accessibility", "", "screen"}) {
    auto r = mac_permissions_request(kind);
    ASSERT_FALSE(r.ok()) << kind;
    EXPECT_EQ(r.error(), std::string("unknown permission '") + kind + "'");
  }
  EXPECT_TRUE(host::opened_records().empty());

  host::set_open_tool_failure("No such file or directory");
  auto r = mac_permissions_request("inputMonitoring");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not open System Settings: No such file or directory");
  EXPECT_EQ(perms().listen_event_requests(), 1);  // the request itself was made
}

class RecordingOnboarding : public PermissionsOnboarding {
 public:
  void bring_main_window_forward() override { calls.push_back("show"); }
  void emit_permissions_open() override { calls.push_back(kPermissionsOpenEvent); }
  std::vector<std::string> calls;
};

TEST_F(PermissionsTest, StartupCheckWaitsThenOpensOnboardingOnlyWhenSomethingIsMissing) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  struct Case {
    bool ax, listen, opens;
  };
  for (Case c : {Case{true, false, true}, Case{false, true, true}, Case{true, true, false}}) {
    perms().set_accessibility(c.ax);
    perms().set_listen_event(c.listen);
    RecordingOnboarding app;
    std::atomic<bool> done{false};
    bool opened = false;
    std::thread t([&] {
      opened = permissions_startup_check(app);
      done = true;
    });
    ASSERT_TRUE(clock->await_waiters(1));
    clock->advance(kPermissionsStartupDelay - std::chrono::milliseconds(1));
    ASSERT_TRUE(clock->await_waiters(1));
    EXPECT_FALSE(done);
    clock->advance(std::chrono::milliseconds(1));
    t.join();
    EXPECT_EQ(opened, c.opens);
    if (c.opens) {
      EXPECT_EQ(app.calls, (std::vector<std::string>{"show", "mac-permissions-open"}));
    } else {
      EXPECT_TRUE(app.calls.empty());
    }
  }
  core::set_clock(nullptr);
}

}  // namespace
}  // namespace quillon::platform::macos

namespace quillon::platform::macos {
namespace {

TEST_F(PermissionsTest, RequestsAreLoggedWithTheAnswer) {
  quillon::testing::SessionLogCapture log;
  perms().set_accessibility(false);
  ASSERT_TRUE(mac_permissions_request("accessibility").ok());
  ASSERT_TRUE(mac_permissions_request("inputMonitoring").ok());
  EXPECT_EQ(log.count("mac/perm", "accessibility requested (trusted=false)"), 1);
  EXPECT_EQ(log.count("mac/perm", "input monitoring requested (granted=true)"), 1);
}

}  // namespace
}  // namespace quillon::platform::macos
