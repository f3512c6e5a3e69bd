#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "fixture.h"
#include "shell/windows.h"
#include "windows/window_access.h"

using namespace quillon;
using namespace quillon::windows;
using namespace std::chrono_literals;
using quillon::testing::ManualClockScope;
using quillon::testing::test_app;

TEST(WindowReadiness, APageThatNeverAnnouncesItselfIsGivenUpAfter2500ms) {
  ManualClockScope clock;
  window_ready_remove("chain-indicator");
  std::atomic<bool> done{false};
  auto fut = std::async(std::launch::async, [&] {
    auto r = window_ensure_ready_outcome(test_app(), "chain-indicator");
    done = true;
    return r;
  });
  ASSERT_TRUE(clock.clock().await_waiters(1));
  clock.clock().advance(2499ms);
  // Still waiting one millisecond before the limit.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(done.load());
  clock.clock().advance(1ms);
  auto r = fut.get();
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->ready);
  ASSERT_NE(r->window, nullptr);
  EXPECT_EQ(r->window->label(), "chain-indicator");
  shell::window_destroy("chain-indicator");
}

TEST(WindowReadiness, TheAnnouncementEndsTheWaitAndLaterWaitsReturnAtOnce) {
  ManualClockScope clock;
  window_ready_remove("ai-indicator");
  window_ready_remove("quicklaunch-indicator");
  auto fut = std::async(std::launch::async, [&] { return window_ensure_ready_outcome(test_app(), "ai-indicator"); });
  ASSERT_TRUE(clock.clock().await_waiters(1));
  clock.clock().advance(100ms);
  // Another label's announcement does not end this wait.
  on_window_ready(nlohmann::json{{"label", "quicklaunch-indicator"}});
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fut.wait_for(0ms), std::future_status::timeout);
  on_window_ready(nlohmann::json{{"label", "ai-indicator"}});
  auto r = fut.get();
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->ready);
  EXPECT_TRUE(window_ready_contains("ai-indicator"));
  // Ready since start-up: no wait at all (the manual clock never moves).
  auto again = window_ensure_ready_outcome(test_app(), "ai-indicator");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->ready);
  EXPECT_EQ(clock.clock().waiters(), 0);
  shell::window_destroy("ai-indicator");
}

TEST(WindowReadiness, MalformedPayloadsAreIgnored) {
  window_ready_remove("tab-eol-indicator");
  for (const auto& bad : {nlohmann::json(nullptr), nlohmann::json("tab-eol-indicator"),
                          nlohmann::json{{"label", 5}}, nlohmann::json{{"name", "tab-eol-indicator"}},
                          nlohmann::json::array({"tab-eol-indicator"})})
    on_window_ready(bad);
  EXPECT_FALSE(window_ready_contains("tab-eol-indicator"));
}

TEST(LayerPainted, OnlyAWellFormedGenerationIsRead) {
  struct Case {
    nlohmann::json payload;
    std::optional<uint64_t> gen;
  } cases[] = {
      {nlohmann::json{{"gen", 7}}, 7},
      {nlohmann::json::parse(R"({"gen": 18446744073709551615})"), UINT64_MAX},
      {nlohmann::json{{"gen", -1}}, std::nullopt},
      {nlohmann::json{{"gen", "7"}}, std::nullopt},
      {nlohmann::json{{"gen", 7.5}}, std::nullopt},
      {nlohmann::json{{"generation", 8}}, std::nullopt},
      {nlohmann::json(9), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(layer_painted_generation(c.payload), c.gen) << c.payload.dump();
}
