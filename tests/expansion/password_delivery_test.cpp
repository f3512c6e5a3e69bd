// Passwords typed into the host's simulated editor on the manual clock: the
// auto-login player over step lists (what reaches the field, the outcome,
// the log, the shield between steps, the user's pasteboard afterwards), one
// run at a time; and the password expansion jobs (user name, Tab, password,
// the restore after a second, the target check, auto-submit).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/logger.h"
#include "autologin_player/autologin_player.h"
#include "delivery_fixture.h"
#include "expansion/expansion_jobs.h"
#include "expansion/expansion_sources.h"
#include "keyboard/expansion_undoer.h"
#include "vault/autologin_shield.h"

namespace quillon::expansion::delivery_testing {
namespace {

using namespace autologin;

constexpr char kPassword[] = "pw-Secret-77";

AutoLoginStep text(std::string t, bool secret = false) { return TypeText{std::move(t), secret, ""}; }

class PasswordDelivery : public DeliveryTest {
 protected:
  void SetUp() override {
    DeliveryTest::SetUp();
    vault::shield_state_reset();
    vault::autologin_shield().abort_requested = false;
    ExpansionParts parts;
    parts.sources.frontmost_window = [this]() -> std::optional<WindowFacts> {
      auto front = host::apps_frontmost();
      if (!front) return std::nullopt;
      return WindowFacts{"com.example.editor", "Editor", front_override_ ? front_override_(front->pid) : front->pid};
    };
    parts.delivery.genius_form_open = [](const GeniusRun&) {};
    parts.delivery.autologin_play = autologin_play_sequence;
    parts.delivery.unprotected_count_use = [this](const std::string& id) {
      std::lock_guard g(mu_);
      counted_.push_back(id);
    };
    expansion_connect(std::move(parts));
  }
  void TearDown() override {
    autologin_step_gate_for_testing(nullptr);
    vault::shield_state_reset();
    expansion_connect({});
    DeliveryTest::TearDown();
  }
  std::vector<std::string> counted() {
    std::lock_guard g(mu_);
    return counted_;
  }
  bool users_items_back() {
    return advance_until([] { return pb().items() == users_items(); });
  }

  std::function<int32_t(int32_t)> front_override_;
  std::mutex mu_;
  std::vector<std::string> counted_;
};

TEST_F(PasswordDelivery, PlayerRunsStepListsToTheirOutcome) {
  struct Case {
    std::string name;
    std::vector<AutoLoginStep> steps;
    std::optional<std::string> username;
    std::string field;
    AutoLoginRunResult result;
    std::string log_line;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "dana", "", {0, 0, AutoLoginOutcome::Completed}, ""},
      {"login",
       {TypeUsername{}, PressKey{"Tab"}, TypePassword{}, PressKey{"Return"}},
       "dana",
       std::string("dana") + kPassword,
       {4, 4, AutoLoginOutcome::Completed},
       "sequence complete (4 steps)"},
      {"no user name",
       {TypeUsername{}, PressKey{"Tab"}, TypePassword{}, PressKey{"Return"}},
       std::nullopt,
       kPassword,
       {4, 4, AutoLoginOutcome::Completed},
       "step 1: no username in context — skipped"},
      {"unknown third",
       {text("a"), text("b"), Unknown{}},
       "dana",
       "ab",
       {3, 2, AutoLoginOutcome::NewerStep},
       "step 3/3 is from a newer version of the app — aborting"},
      {"empty secret text", {text("", true)}, "dana", "", {1, 1, AutoLoginOutcome::Completed}, ""},
  };
  app::log_set_min_level(app::LogLevel::Debug);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launch("");
    pb().third_party_copy(users_items());
    auto steps = c.steps;
    auto username = c.username;
    auto r = drive([&] { return autologin_play_sequence(steps, {username, std::string(kPassword)}); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(field_text(), c.field);
    EXPECT_EQ(pb().items(), users_items());
    if (!c.log_line.empty()) {
      EXPECT_TRUE(log_has(c.log_line)) << log_.text();
    }
    EXPECT_FALSE(vault::autologin_shield_active());
  }
  app::log_set_min_level(app::LogLevel::Info);
  EXPECT_TRUE(log_has("sequence aborted at step 3/3: newer-step"));
  EXPECT_EQ(log_.text().find(kPassword), std::string::npos);
}

TEST_F(PasswordDelivery, OutcomesHaveTheirReasonTexts) {
  const std::vector<std::pair<AutoLoginOutcome, std::string>> names = {
      {AutoLoginOutcome::TargetLost, "target-lost"}, {AutoLoginOutcome::NonTextControl, "non-text-control"},
      {AutoLoginOutcome::Clipboard, "clipboard"},    {AutoLoginOutcome::Inject, "inject"},
      {AutoLoginOutcome::NewerStep, "newer-step"},   {AutoLoginOutcome::UserStopped, "user-stopped"},
      {AutoLoginOutcome::Completed, ""},             {AutoLoginOutcome::Busy, "busy"},
  };
  for (const auto& [outcome, name] : names) EXPECT_EQ(autologin_outcome_name(outcome), name);
}

// A wait step lowers the shield for its length (at most 30 s); every other
// step raises it again for a fresh 8 s, so a long list stays shielded.
TEST_F(PasswordDelivery, TheShieldIsDownDuringWaitsAndRenewedByEveryOtherStep) {
  launch("");
  std::vector<bool> active;
  std::mutex mu;
  autologin_step_gate_for_testing([&](size_t) {
    std::lock_guard g(mu);
    active.push_back(vault::autologin_shield_active());
  });
  const auto start = clock_->now();
  drive([] { return autologin_play_sequence({Wait{45000}, text("x")}, {}); });
  const auto waited = clock_->now() - start;
  EXPECT_GE(waited, milliseconds(30000));
  EXPECT_LT(waited, milliseconds(32000));
  EXPECT_EQ(active, (std::vector<bool>{false, false}));
  EXPECT_EQ(field_text(), "x");

  // 100 key steps take 10 s: past the first 8 s window, the shield still stands.
  active.clear();
  std::vector<AutoLoginStep> keys(100, PressKey{"Tab"});
  drive([&] { return autologin_play_sequence(keys, {}); });
  ASSERT_EQ(active.size(), 100u);
  EXPECT_FALSE(active.front());
  for (size_t i = 1; i < active.size(); ++i) EXPECT_TRUE(active[i]) << i;
  EXPECT_FALSE(vault::autologin_shield_active());
}

TEST_F(PasswordDelivery, ThePasteboardComesBackAfterARunAndAnAbortedOne) {
  const std::vector<host::HostPasteboardItem> image = {host::png_item(host::Bytes{0x89, 'P', 'N', 'G', 1, 2})};
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    launch("");
    pb().third_party_copy(image);
    vault::autologin_shield().abort_requested = false;
    autologin_step_gate_for_testing([abort](size_t i) {
      if (abort && i == 1) vault::autologin_shield().abort_requested = true;
    });
    auto r = drive([] { return autologin_play_sequence({text("a"), TypePassword{}}, {"dana", kPassword}); });
    EXPECT_EQ(r.outcome, abort ? AutoLoginOutcome::UserStopped : AutoLoginOutcome::Completed);
    EXPECT_EQ(field_text(), abort ? "a" : std::string("a") + kPassword);
    EXPECT_EQ(pb().items(), image);
  }
  EXPECT_TRUE(log_has("sequence aborted at step 2/2: user-stopped"));

  // Nothing was saved: a run that typed a secret leaves the pasteboard empty.
  autologin_step_gate_for_testing(nullptr);
  pb().reset();
  launch("");
  drive([] { return autologin_play_sequence({TypePassword{}}, {"dana", kPassword}); });
  EXPECT_EQ(pasteboard_text(), "");
  EXPECT_EQ(field_text(), kPassword);
}

TEST_F(PasswordDelivery, PlayerStopsWhenTheTargetChangesOrThePasteboardFails) {
  launch("");
  pb().third_party_copy(users_items());
  std::atomic<int> asked{0};
  AutoLoginTarget target{[&] { return ++asked == 1; }};
  auto r = drive([&] { return autologin_play_sequence({TypeUsername{}, TypePassword{}}, {"dana", kPassword}, target); });
  EXPECT_EQ(r, (AutoLoginRunResult{2, 1, AutoLoginOutcome::TargetLost}));
  EXPECT_EQ(field_text(), "dana");
  EXPECT_EQ(pb().items(), users_items());
  EXPECT_TRUE(log_has("target changed — password not typed"));

  launch("");
  pb().set_faults({.refuse_writes = 3});  // every retry refused
  r = drive([&] { return autologin_play_sequence({TypeUsername{}, TypePassword{}}, {"dana", kPassword}); });
  EXPECT_EQ(r, (AutoLoginRunResult{2, 0, AutoLoginOutcome::Clipboard}));
  EXPECT_EQ(field_text(), "");
  EXPECT_EQ(pb().items(), users_items());
  EXPECT_TRUE(log_has("clipboard write/verify failed — aborting at step 1/2 (username)"));
}

// A second run waits for the first up to 2 s and then gives up untyped.
TEST_F(PasswordDelivery, RunsTakeTurns) {
  launch("");
  std::promise<void> go;
  auto released = go.get_future().share();
  std::atomic<bool> first_in{false};
  autologin_step_gate_for_testing([&](size_t) {
    first_in = true;
    released.wait();
  });
  auto first = std::async(std::launch::async, [] { return autologin_play_sequence({text("1")}, {}); });
  while (!first_in) std::this_thread::yield();
  autologin_step_gate_for_testing(nullptr);
  std::promise<std::thread::id> second_id;
  auto id = second_id.get_future();
  auto second = std::async(std::launch::async, [&] {
    second_id.set_value(std::this_thread::get_id());
    return autologin_play_sequence({text("2")}, {});
  });
  const auto waiter = id.get();
  ASSERT_TRUE(clock_->await_thread_waiting(waiter, std::chrono::seconds(5)));
  clock_->advance(milliseconds(1999));
  EXPECT_EQ(second.wait_for(milliseconds(50)), std::future_status::timeout);
  clock_->advance(milliseconds(1));
  EXPECT_EQ(second.get().outcome, AutoLoginOutcome::Busy);
  go.set_value();
  // The first run goes on; its pauses need the clock.
  while (first.wait_for(milliseconds(0)) != std::future_status::ready) {
    host_barrier();
    clock_->advance(milliseconds(5));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(first.get().outcome, AutoLoginOutcome::Completed);
  EXPECT_EQ(field_text(), "1");
  EXPECT_TRUE(log_has("another login is still being typed — sequence of 1 steps not played"));
}

PasswordExpansionRequest request(uint64_t delete_count) {
  PasswordExpansionRequest r;
  r.id = "entry-1";
  r.password = kPassword;
  r.username = "dana";
  r.auto_insert_username = true;
  r.delete_count = delete_count;
  return r;
}

TEST_F(PasswordDelivery, JobTypesUserNameTabAndPasswordAndGivesThePasteboardBack) {
  const int32_t pid = launch("log in gm1 ");
  pb().third_party_copy(users_items());
  auto r = request(4);
  r.target_pid = pid;
  drive([r] { unprotected_password_expansion_job(r); });
  EXPECT_EQ(field_text(), std::string("log in dana\t") + kPassword);
  EXPECT_TRUE(keyboard::expansion_undoer_armed());
  EXPECT_EQ(counted(), std::vector<std::string>{"entry-1"});
  EXPECT_NE(pb().items(), users_items());
  EXPECT_TRUE(users_items_back());
  EXPECT_EQ(log_.text().find(kPassword), std::string::npos);

  // A vault entry is not counted; auto-submit taps Return and arms no undo.
  keyboard::expansion_undoer_disarm();
  launch("vk ");
  auto v = request(3);
  v.id.reset();
  v.auto_submit = true;
  drive([v] { vault_password_expansion_job(v); });
  EXPECT_EQ(field_text(), std::string("dana\t") + kPassword + "\n");
  EXPECT_FALSE(keyboard::expansion_undoer_armed());
  EXPECT_EQ(counted().size(), 1u);
}

TEST_F(PasswordDelivery, JobStopsBeforeAPasteIntoAnotherApplication) {
  // The user name goes in; then another application comes to the front.
  const int32_t pid = launch("gm1 ");
  pb().third_party_copy(users_items());
  std::atomic<int> asked{0};
  front_override_ = [&](int32_t front) { return ++asked <= 1 ? front : front + 1000; };
  auto r = request(4);
  r.target_pid = pid;
  drive([r] { unprotected_password_expansion_job(r); });
  EXPECT_EQ(field_text(), "dana\t");
  EXPECT_EQ(log_.count("expansion", "target changed — password not typed"), 1);
  EXPECT_TRUE(users_items_back());
}

TEST_F(PasswordDelivery, UserNameThatCannotBeWrittenPastesNothingAndRestoresAfterASecond) {
  keyboard::expansion_undoer_disarm();
  launch("gm1 ");
  pb().third_party_copy(users_items());
  pb().set_faults({.refuse_writes = 3});  // every retry refused
  const auto start = clock_->now();
  drive([] { unprotected_password_expansion_job(request(4)); });
  EXPECT_EQ(field_text(), "");
  EXPECT_TRUE(log_has("username clipboard write failed verification — aborting password insert"));
  EXPECT_TRUE(users_items_back());
  EXPECT_GE(clock_->now() - start, milliseconds(1000));
  EXPECT_FALSE(keyboard::expansion_undoer_armed());
}

}  // namespace
}  // namespace quillon::expansion::delivery_testing
