// The sign-in gate (the account session and its seven-day window, on a
// manual clock) and the modes: asynchronous commands run on the run time and
// are answered exactly once, whatever their body does.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "dispatch_helper.h"

using namespace quillon;
using namespace quillon::commands;
using namespace quillon::commands::kinds;
using namespace std::chrono_literals;
using quillon::testing::dispatch;

namespace {

std::atomic<int> g_runs{0};
std::atomic<bool> g_async_on_caller_thread{false};
std::thread::id g_caller;

const CommandTable& gated_table() {
  static const CommandTable* t = new CommandTable({
      command("gated_none", Mode::Sync, Gate::SignIn, [] { ++g_runs; }),
      command("gated_arg", Mode::Sync, Gate::SignIn, [](bool b) { ++g_runs; return b; }, arg<Bool>("enabled")),
      command("gated_async", Mode::Async, Gate::SignIn, [](std::string s) { ++g_runs; return s; }, arg<Str>("text")),
      command("open_async", Mode::Async, Gate::None,
              [](std::string s) -> core::Result<std::string> {
                ++g_runs;
                if (std::this_thread::get_id() == g_caller) g_async_on_caller_thread = true;
                if (s == "fail") return core::err("It failed");
                if (s == "throw") throw std::runtime_error("thrown inside");
                return "done: " + s;
              },
              arg<Str>("text")),
      command("status_async", Mode::Async, Gate::None,
              [](bool ok) -> core::Status {
                if (!ok) return core::err("Save error: disk full");
                return {};
              },
              arg<Bool>("ok")),
      command("thread_mode", Mode::Thread, Gate::None, [](const CallContext& c) { return c.window_label; }, caller()),
  });
  return *t;
}

class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<core::ManualClock>();
    core::set_clock(clock_);
    auth::auth_session_clear();
    g_caller = std::this_thread::get_id();
  }
  void TearDown() override {
    auth::auth_session_clear();
    core::set_clock(nullptr);
  }
  void sign_in(std::string last_verified) {
    auth::auth_session_set({"user-1", "a@b.c", "token", std::string(64, 'f'), std::move(last_verified)});
  }
  std::shared_ptr<core::ManualClock> clock_;
};

}  // namespace

TEST_F(GateTest, SignedOutGatedCommandsAnswerNotAuthenticatedAfterTheirArgumentsWereRead) {
  int runs = g_runs;
  EXPECT_EQ(dispatch(gated_table(), "gated_none", "{}").error(), "Not authenticated");
  EXPECT_EQ(dispatch(gated_table(), "gated_arg", R"({"enabled":true})").error(), "Not authenticated");
  EXPECT_EQ(dispatch(gated_table(), "gated_async", R"({"text":"x"})").error(), "Not authenticated");
  // A bad argument is reported before the gate is consulted.
  EXPECT_EQ(dispatch(gated_table(), "gated_arg", R"({"enabled":"yes"})").error(),
            "invalid args `enabled` for command `gated_arg`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(dispatch(gated_table(), "gated_async", R"({})").error(),
            "invalid args `text` for command `gated_async`: command gated_async missing required key text");
  EXPECT_EQ(g_runs, runs);
}

TEST_F(GateTest, TheGateClosesSevenDaysAfterTheLastVerification) {
  sign_in(core::format_rfc3339(clock_->utc_now()));
  EXPECT_EQ(dispatch(gated_table(), "gated_arg", R"({"enabled":true})").json, "true");
  clock_->advance(std::chrono::seconds(604799));
  EXPECT_TRUE(auth::session_verified_recently());
  EXPECT_EQ(dispatch(gated_table(), "gated_none", "{}").json, "null");
  clock_->advance(999ms);  // 604799.999 s: whole seconds still 604799
  EXPECT_TRUE(auth::session_verified_recently());
  clock_->advance(1ms);  // exactly 604800 s
  EXPECT_FALSE(auth::session_verified_recently());
  EXPECT_EQ(dispatch(gated_table(), "gated_none", "{}").error(), "Not authenticated");
  EXPECT_EQ(dispatch(gated_table(), "gated_async", R"({"text":"x"})").error(), "Not authenticated");
}

TEST_F(GateTest, AFutureTimeCountsAsVerifiedAndAnUnreadableOneDoesNot) {
  sign_in(core::format_rfc3339(clock_->utc_now() + std::chrono::hours(1)));
  EXPECT_TRUE(auth::session_verified_recently());
  sign_in("2026-13-01T00:00:00Z");
  EXPECT_FALSE(auth::session_verified_recently());
  sign_in("");
  EXPECT_FALSE(auth::session_verified_recently());
  // Another offset names the same instant.
  auto now = clock_->utc_now();
  std::string shifted = core::format_rfc3339(now + std::chrono::hours(2));
  shifted.replace(shifted.size() - 6, 6, "+02:00");
  auto back = core::parse_rfc3339(shifted);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, now);
}

TEST_F(GateTest, StoresSeeTheSignedInUser) {
  app::set_current_user_provider(auth::current_user_id);
  EXPECT_EQ(app::current_user_id(), std::nullopt);
  EXPECT_EQ(auth::current_user_id_or_error().error(), "Not authenticated");
  sign_in("2026-01-01T00:00:00Z");
  EXPECT_EQ(app::current_user_id(), "user-1");
  EXPECT_EQ(*auth::current_user_id_or_error(), "user-1");
  EXPECT_EQ(auth::session_token_current(), "token");
  auth::auth_session_clear();
  EXPECT_EQ(app::current_user_id(), std::nullopt);
  app::set_current_user_provider(nullptr);
}

TEST(CommandModes, AsyncCommandsRunOnTheRunTimeAndAnswerOnceAlsoWhenTheBodyFails) {
  g_caller = std::this_thread::get_id();
  g_async_on_caller_thread = false;
  struct {
    const char* body;
    bool ok;
    const char* answer;
  } cases[] = {
      {R"({"text":"x"})", true, R"("done: x")"},
      {R"({"text":"fail"})", false, R"("It failed")"},
      {R"({"text":"throw"})", false, R"("thrown inside")"},
      {R"({"text":1})", false,
       R"("invalid args `text` for command `open_async`: invalid type: integer `1`, expected a string")"},
      {R"({"text":)", false, R"("EOF while parsing a value at line 1 column 8")"},
  };
  for (const auto& c : cases) {
    auto a = dispatch(gated_table(), "open_async", c.body);
    EXPECT_TRUE(a.handled);
    EXPECT_EQ(a.answers, 1) << c.body;
    EXPECT_EQ(a.ok, c.ok) << c.body;
    EXPECT_EQ(a.json, c.answer) << c.body;
  }
  EXPECT_FALSE(g_async_on_caller_thread.load());
  EXPECT_EQ(dispatch(gated_table(), "status_async", R"({"ok":true})").json, "null");
  EXPECT_EQ(dispatch(gated_table(), "status_async", R"({"ok":false})").error(), "Save error: disk full");
}

TEST(CommandModes, BodiesTakeTheCallerAndThreadModeAnswersInline) {
  auto a = dispatch(gated_table(), "thread_mode", "{}", false, "settings");
  EXPECT_EQ(a.json, R"("settings")");
}

TEST(CommandModes, AReplyAnswersOnceAndAnUnansweredReplyRejects) {
  std::vector<shell::InvokeReply> got;
  {
    Reply r("c", [&](shell::InvokeReply x) { got.push_back(x); });
    Reply copy = r;
    copy.resolve("1");
    r.reject("late");
    EXPECT_TRUE(r.answered());
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].json, "1");
  got.clear();
  { Reply r("forgotten", [&](shell::InvokeReply x) { got.push_back(x); }); }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].ok);
  EXPECT_EQ(got[0].json, R"("command forgotten ended without an answer")");
}

TEST(CommandModes, ValuesTheWriterRefusesAreRejectedWithItsMessage) {
  CommandTable t({command("bad_utf8", Mode::Sync, Gate::None, [] { return std::string("a\xff"); })});
  auto a = dispatch(t, "bad_utf8", "{}");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "invalid UTF-8 byte at index 1: 0xFF");
}

TEST(CommandModes, RecordsKeepTheirMemberOrderWhenTheBodyAsksForIt) {
  CommandTable t({
      command("ordered", Mode::Sync, Gate::None, [] { return nlohmann::ordered_json{{"z", 1}, {"a", 2}}; }),
      command("sorted", Mode::Sync, Gate::None, [] { return nlohmann::json{{"z", 1}, {"a", 2}}; }),
      command("text", Mode::Sync, Gate::None, [] { return JsonText{R"({"z":1,"a":[]})"}; }),
      command("result", Mode::Sync, Gate::None, []() -> core::Result<std::vector<int>> { return std::vector<int>{1, 2}; }),
  });
  EXPECT_EQ(dispatch(t, "ordered", "{}").json, R"({"z":1,"a":2})");
  EXPECT_EQ(dispatch(t, "sorted", "{}").json, R"({"a":2,"z":1})");
  EXPECT_EQ(dispatch(t, "text", "{}").json, R"({"z":1,"a":[]})");
  EXPECT_EQ(dispatch(t, "result", "{}").json, "[1,2]");
}
