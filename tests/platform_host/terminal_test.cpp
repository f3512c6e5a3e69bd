// The host's terminal sessions on a pseudo-terminal: lines, the command's own
// output, environment added through POST /terminal, and the close pause.
#include "platform/host/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "support/forwarding_env.h"
#include "support/instant_clock.h"

namespace quillon::platform::host {
namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* d = std::getenv("DISPLAY")) display_ = d;
    ::unsetenv("DISPLAY");
    reset_terminals();
    core::set_clock(clock_);
  }
  void TearDown() override {
    core::set_clock(nullptr);
    reset_terminals();
    if (display_) ::setenv("DISPLAY", display_->c_str(), 1);
  }
  std::optional<std::string> display_;
  std::shared_ptr<quillon::testing::InstantClock> clock_ =
      std::make_shared<quillon::testing::InstantClock>(core::WallTime{});
};

TEST_F(TerminalTest, SessionTranscriptWithAddedEnvironment) {
  int status = 0;
  terminal_route_apply({{"env", {{"QL_TERMINAL_TEST", "it's set"}}}}, status);
  ASSERT_EQ(status, 200);
  auto before = clock_->now();
  auto failure = terminal_run({{"", "=== Title ==="},
                               {"sh", "-c", "printf '%s\\n' \"$QL_TERMINAL_TEST\"; [ -t 0 ] && echo on-a-terminal"},
                               {"bye"},
                               std::chrono::milliseconds(3000)});
  ASSERT_FALSE(failure) << failure->reason;
  EXPECT_EQ(clock_->now() - before, std::chrono::milliseconds(3000));
  auto records = terminal_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 1);
  EXPECT_EQ(records[0].argv[0], "sh");
  EXPECT_EQ(records[0].transcript, "\n=== Title ===\nit's set\non-a-terminal\nbye\n");
}

TEST_F(TerminalTest, RouteRefusesBadBodies) {
  for (const auto& body : {nlohmann::json::array(), nlohmann::json{{"env", "x"}},
                           nlohmann::json{{"env", {{"A", 1}}}}, nlohmann::json{{"env", {{"A=B", "c"}}}}}) {
    int status = 0;
    terminal_route_apply(body, status);
    EXPECT_EQ(status, 400) << body.dump();
  }
}

// A session whose program cannot be started (no pseudo-terminal left): an
// Open failure with the system's reason, after the lines before it.
class NoProcessEnv final : public quillon::testing::ForwardingEnv {
 public:
  core::Result<std::unique_ptr<core::Process>> start_process(const core::ProcessSpec&) override {
    return core::err("Resource temporarily unavailable");
  }
};

TEST_F(TerminalTest, AProgramThatCannotStartIsAnOpenFailure) {
  core::ScopedEnv env(std::make_shared<NoProcessEnv>());
  auto failure = terminal_run({{"before"}, {"sh", "-c", "echo never"}, {"after"}, std::chrono::milliseconds(0)});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->stage, TerminalFailure::Stage::Open);
  EXPECT_EQ(failure->reason, "Resource temporarily unavailable");
  EXPECT_EQ(terminal_records().at(0).transcript, "before\n");
}

TEST(ShellSingleQuote, QuotesEveryWord) {
  EXPECT_EQ(shell_single_quote("it's $HOME"), "'it'\\''s $HOME'");
  EXPECT_EQ(shell_single_quote(""), "''");
}

}  // namespace
}  // namespace quillon::platform::host
