// The delivery worker: the pipelines' timed work after a delivery (the
// pasteboard restores, the paste watches) runs on one long-lived thread at
// its time, in the order of the times; the account's end and the program's
// exit run what is pending at once and end the thread, and a later task
// starts it again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "account/account_context.h"
#include "delivery_fixture.h"
#include "lib/background_threads.h"
#include "lib/user_stores_wiring.h"
#include "platform/host/event_tap.h"
#include "platform/host/run_loop.h"
#include "platform/macos/tap/key_codes.h"

namespace quillon::expansion::delivery_testing {
namespace {

class Seen {
 public:
  void add(std::string s) {
    std::lock_guard g(mu_);
    seen_.push_back(std::move(s));
  }
  std::vector<std::string> get() {
    std::lock_guard g(mu_);
    return seen_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> seen_;
};

using Names = std::vector<std::string>;

class DeliveryWorkerTest : public DeliveryTest {
 protected:
  // Real time, until the worker is idle or sleeps on the clock.
  bool settled(DeliveryWorker& w) {
    for (int i = 0; i < 5000; ++i) {
      auto busy = w.busy();
      if (busy.empty() || (busy[0] != std::thread::id() && clock_->sleeping(busy[0]))) return true;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
  }
};

TEST_F(DeliveryWorkerTest, EachTaskRunsAtItsTimeInTheOrderOfTheTimes) {
  DeliveryWorker w;
  Seen seen;
  ASSERT_TRUE(w.run_after(milliseconds(30), [&] { seen.add("c30"); }).ok());
  ASSERT_TRUE(w.run_after(milliseconds(10), [&] { seen.add("a10"); }).ok());
  ASSERT_TRUE(w.run_after(milliseconds(10), [&] { seen.add("b10"); }).ok());
  ASSERT_TRUE(w.run_after(milliseconds(20), [&] {
                 seen.add("d20");
                 (void)w.run_after(milliseconds(5), [&] { seen.add("e25"); });
               }).ok());
  std::vector<Names> at;  // what has run by 0, 5, .. 30 ms
  for (int t = 0; t <= 30; t += 5) {
    ASSERT_TRUE(settled(w)) << t;
    at.push_back(seen.get());
    clock_->advance(milliseconds(5));
  }
  EXPECT_EQ(at[1], Names{});
  EXPECT_EQ(at[2], (Names{"a10", "b10"}));
  EXPECT_EQ(at[3], (Names{"a10", "b10"}));
  EXPECT_EQ(at[4], (Names{"a10", "b10", "d20"}));
  EXPECT_EQ(at[5], (Names{"a10", "b10", "d20", "e25"}));
  EXPECT_EQ(at[6], (Names{"a10", "b10", "d20", "e25", "c30"}));
  EXPECT_TRUE(w.idle());
  EXPECT_TRUE(w.busy().empty());
}

TEST_F(DeliveryWorkerTest, StopRunsWhatIsPendingAtOnceAndALaterTaskWaitsItsTimeAgain) {
  DeliveryWorker w;
  Seen seen;
  ASSERT_TRUE(w.run_after(milliseconds(1000), [&] { seen.add("restore"); }).ok());
  ASSERT_TRUE(w.run_after(milliseconds(150), [&] {
                 seen.add("check 1");
                 (void)w.run_after(milliseconds(250), [&] { seen.add("check 2"); });
               }).ok());
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(seen.get(), Names{});
  w.stop();  // the clock has not moved
  EXPECT_EQ(seen.get(), (Names{"check 1", "check 2", "restore"}));
  EXPECT_TRUE(w.idle());
  EXPECT_TRUE(w.busy().empty());
  w.stop();  // nothing to end

  ASSERT_TRUE(w.run_after(milliseconds(5), [&] { seen.add("later"); }).ok());
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(seen.get().size(), 3u);
  clock_->advance(milliseconds(5));
  ASSERT_TRUE(settled(w));
  EXPECT_EQ(seen.get().back(), "later");
}

// A paste pipeline goes on with its bookkeeping (the paste watch, the
// restore, its trace) only once the system has delivered its paste, so the
// processor goes to the input pipeline first: while a tap holds Command-V
// back from the application, the pipeline has not returned.
TEST_F(DeliveryTest, APastePipelineGoesOnOnceThePasteIsDelivered) {
  launch("Hello sig");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> v_held{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  host::RunLoopRef loop;
  host::EventTapRef tap;
  std::thread tap_thread([&] {
    loop = host::run_loop_current();
    tap = host::event_tap_create(
        host::TapLocation::Session, host::TapPlacement::HeadInsert, host::TapOptions::Default,
        1u << host::kEventKeyDown, [&](host::TapProxy, uint32_t, host::EventRef e, void*) -> host::EventRef {
          if (e->integer_field(host::kFieldKeyboardKeycode) == platform::macos::kKeyCodeV) {
            v_held = true;
            released.wait();
          }
          return e;
        },
        nullptr);
    host::event_tap_add_to_run_loop(tap, loop);
    ready = true;
    while (!stop) host::run_loop_run_in_mode(0.05, false);
  });
  while (!ready) std::this_thread::yield();
  auto pipeline = std::async(std::launch::async, [&] {
    return drive([] { return cursor_expansion_run("Best regards,\nAnn", 3); });
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!v_held && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_TRUE(v_held.load());
  EXPECT_EQ(pipeline.wait_for(milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(delivery_worker().idle());  // no watch, no restore yet
  release.set_value();
  auto delivered = pipeline.get();
  EXPECT_TRUE(delivered.ok()) << delivered.error();
  EXPECT_FALSE(delivery_worker().idle());
  host::event_tap_invalidate(tap);
  stop = true;
  loop->stop();
  tap_thread.join();
  EXPECT_EQ(field_text(), "Hello Best regards,\nAnn");
}

// A sign-out, a forced sign-out and a user switch stop the account's context:
// the pending restore gives the person's pasteboard back then, without
// waiting out its second, and the worker's thread has ended.
TEST_F(DeliveryTest, TheAccountsEndGivesThePasteboardBackAtOnce) {
  launch("Hello sig");
  pb().third_party_copy(users_items());
  ASSERT_TRUE(drive([] { return cursor_expansion_run("Best regards,\nAnn", 3); }).ok());
  ASSERT_EQ(pasteboard_text(), "Best regards,\nAnn");
  ASSERT_FALSE(delivery_worker().idle());
  lib::account_services_wire();
  account::context_stop();
  account::services_clear();
  EXPECT_EQ(pb().items(), users_items());
  EXPECT_TRUE(delivery_worker().idle());
  EXPECT_EQ(field_text(), "Hello Best regards,\nAnn");
}

// The same at the program's exit, in a child process since the exit's stop
// is final for the rest of the process.
TEST_F(DeliveryTest, TheExitGivesThePasteboardBackAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        launch("Hello sig");
        pb().third_party_copy(users_items());
        if (!drive([] { return cursor_expansion_run("Best regards,\nAnn", 3); }).ok()) std::exit(2);
        if (pasteboard_text() != "Best regards,\nAnn" || delivery_worker().idle()) std::exit(3);
        (void)lib::background_threads_stop();
        std::exit(pb().items() == users_items() && delivery_worker().idle() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillon::expansion::delivery_testing
