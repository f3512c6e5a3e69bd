// The delivery worker: the pipelines' timed work after a delivery (the
// pasteboard restores, the paste watches) runs on one long-lived thread at
// its time, in the order of the times; the account's end and the program's
// exit run what is pending at once and end the thread, and a later task
// starts it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "account/account_context.h"
#include "delivery_fixture.h"
#include "lib/background_threads.h"
#include "lib/user_stores_wiring.h"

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
