// A push waiting for its target: the pick carries letters, an unknown
// fingerprint cancels it, a second answer finds nothing, and the watcher
// cancels an unanswered pick after 60 s on the manual clock.
#include <gtest/gtest.h>

#include <mutex>

#include "core/clock.h"
#include "fixture.h"
#include "support/temp_dir.h"
#include "tether/mod/threads.h"
#include "tether/prompt/prompt.h"
#include "tether/push/push.h"
#include "tether/tether_parts.h"

namespace quillon::tether {
namespace {

class PushPick : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    core::set_clock(clock_);
    TetherParts p;
    p.app_running = [] { return false; };  // no prompt window work
    p.desk.feedback = [this](std::string_view style, const std::string& text) {
      std::lock_guard g(mu_);
      feedback_.push_back(std::string(style) + " " + text);
    };
    p.desk.activate_app = [this](int32_t pid) { activated_ = pid; };
    tether_parts_set(p);
  }
  void TearDown() override {
    tether_prompt_close();
    clock_->advance(kPickTimeout);  // a watcher still asleep finds nothing and ends
    tether_work_threads().wait_idle();
    tether_parts_set({});
    core::set_clock(nullptr);
    TetherFiles::TearDown();
  }
  PickRequest request() {
    PickRequest r;
    r.text = "hello";
    r.front_pid = 42;
    r.targets = {{"", "fp-1", "Alpha", "macos"}, {"", "fp-2", "alpha", "macos"}};
    return r;
  }
  std::vector<std::string> feedback() {
    std::lock_guard g(mu_);
    return feedback_;
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  std::mutex mu_;
  std::vector<std::string> feedback_;
  int32_t activated_ = 0;
};

TEST_F(PushPick, AnUnknownDeviceCancelsAndASecondAnswerFindsNothing) {
  tether_push_ask_target(request());
  auto view = tether_prompt_view();
  ASSERT_EQ(view["kind"], "pick");
  EXPECT_EQ(view["targets"][0]["letter"], "A");
  EXPECT_EQ(view["targets"][1]["letter"], "L");
  EXPECT_EQ(view["chars"], 5);

  tether_pick_command(std::string("fp-unknown"));
  EXPECT_EQ(feedback(), std::vector<std::string>{"dim Push cancelled"});
  EXPECT_EQ(activated_, 42) << "the focus goes back to the application of the push";
  EXPECT_TRUE(tether_prompt_view().is_null());
  tether_pick_command(std::string("fp-1"));
  EXPECT_EQ(feedback().size(), 1u) << "nothing waits any more";
}

TEST_F(PushPick, AnUnansweredPickIsCancelledAfterSixtySeconds) {
  tether_push_ask_target(request());
  ASSERT_TRUE(clock_->await_waiters(1));
  clock_->advance(std::chrono::seconds(59));
  EXPECT_EQ(tether_prompt_view()["kind"], "pick");
  clock_->advance(std::chrono::seconds(1));
  tether_work_threads().wait_idle();
  EXPECT_EQ(feedback(), std::vector<std::string>{"dim Push cancelled"});
  EXPECT_TRUE(tether_prompt_view().is_null());

  // A newer pick replaces the older one; the older one's watcher leaves it be.
  tether_push_ask_target(request());
  ASSERT_TRUE(clock_->await_waiters(1));
  clock_->advance(std::chrono::seconds(30));
  tether_push_ask_target(request());
  ASSERT_TRUE(clock_->await_waiters(2));
  clock_->advance(std::chrono::seconds(30));
  EXPECT_TRUE(clock_->await_waiters(1));
  EXPECT_EQ(tether_prompt_view()["kind"], "pick") << "the newer pick still waits";
  clock_->advance(std::chrono::seconds(30));
  tether_work_threads().wait_idle();
  EXPECT_EQ(feedback().size(), 2u);
}

// The push with the Finder in front: its selection by the AppleScript tool,
// the tool's failures told apart in the DEBUG line, and the lines it answers
// turned into paths (folders lose their "/", blank and missing ones go).
class PushFromFinder : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    app::log_set_min_level(app::LogLevel::Debug);
    TetherParts p;
    p.app_running = [] { return false; };
    p.desk.feedback = [this](std::string_view style, const std::string& text) {
      std::lock_guard g(mu_);
      feedback_.push_back(std::string(style) + " " + text);
    };
    p.desk.front_app = [] { return FrontApp{7, "com.apple.finder", "AXList"}; };
    p.desk.selected_text = [] { return core::Result<std::string>(std::string()); };
    p.desk.pasteboard_has_file = [] { return false; };
    p.desk.finder_selection = [this](ToolRun& run) -> core::Result<std::string> {
      run = run_;
      if (!output_) return core::err("osascript failed");
      return *output_;
    };
    tether_parts_set(p);
  }
  void TearDown() override {
    tether_parts_set({});
    app::log_set_min_level(app::LogLevel::Info);
    TetherFiles::TearDown();
  }

  ToolRun run_;
  std::optional<std::string> output_;
  std::mutex mu_;
  std::vector<std::string> feedback_;
};

TEST_F(PushFromFinder, TheSelectionOrWhyItIsNotThere) {
  quillon::testing::TempDir dir;
  const std::string folder = (dir.path() / "Photos").string();
  std::filesystem::create_directories(folder);
  struct Case {
    const char* name;
    ToolRun run;
    std::optional<std::string> output;
    const char* log;  // expected in the log; "" for none of the two lines
    const char* feedback;
  } cases[] = {
      {"refused", {true, 1}, std::nullopt, "Finder selection unavailable (osascript exit Some(1)) — Automation permission?",
       "fail ✗ No selection"},
      {"ended by a signal", {true, std::nullopt}, std::nullopt,
       "Finder selection unavailable (osascript exit None) — Automation permission?", "fail ✗ No selection"},
      {"not started", {false, std::nullopt}, std::nullopt, "", "fail ✗ No selection"},
      {"a folder, a blank line and a missing file", {true, 0}, "  " + folder + "/\n\n  \n/no/such/file\n",
       "file push (shortcut): 1 item(s), 0 LAN target(s)", "fail ✗ No tethered device online"},
      {"the startup disk", {true, 0}, std::string("/\n"), "", "fail ✗ No selection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_ = c.run;
    output_ = c.output;
    feedback_.clear();
    const size_t before = log().size();
    tether_push_run("shortcut", 7);
    const std::string added = log().substr(before);
    if (*c.log) {
      EXPECT_NE(added.find(c.log), std::string::npos) << added;
    } else {
      EXPECT_EQ(added.find("Finder selection unavailable"), std::string::npos) << added;
      EXPECT_EQ(added.find("file push"), std::string::npos) << added;
    }
    EXPECT_EQ(feedback_, std::vector<std::string>{c.feedback});
  }
}

}  // namespace
}  // namespace quillon::tether
