// The transfer badge on a manual clock: progress at most every 120 ms and
// only on a changed percentage, the outcome, the hide 950 ms later, and a
// newer transfer keeping the window from an older one's hide.
#include <gtest/gtest.h>

#include <mutex>

#include "core/clock.h"
#include "fixture.h"
#include "tether/inbox/transfer_indicator.h"
#include "tether/mod/threads.h"
#include "tether/tether_parts.h"

namespace quillon::tether {
namespace {

using namespace std::chrono_literals;

class TransferBadge : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    core::set_clock(clock_);
    TetherParts p;
    p.app_running = [] { return true; };
    p.overlay.missing = [](const std::string&) { return false; };
    p.overlay.ensure_ready = [](const std::string&) { return core::Status{}; };
    p.overlay.show = [this](const std::string& label, int32_t, int32_t, int32_t, int32_t) { note("show " + label); };
    p.overlay.hide = [this](const std::string& label) { note("hide " + label); };
    p.overlay.emit = [this](const std::string&, std::string_view, const nlohmann::ordered_json& payload) {
      note(payload.dump());
    };
    tether_parts_set(p);
  }
  void TearDown() override {
    tether_work_threads().wait_idle();
    tether_parts_set({});
    core::set_clock(nullptr);
    TetherFiles::TearDown();
  }
  void note(const std::string& s) {
    std::lock_guard g(mu_);
    seen_.push_back(s);
  }
  std::vector<std::string> seen() {
    std::lock_guard g(mu_);
    return seen_;
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
  std::mutex mu_;
  std::vector<std::string> seen_;
};

TEST_F(TransferBadge, ProgressIsThrottledAndTheBadgeGoesAfterTheEnd) {
  tether_transfer_begin(TransferDir::Send);
  tether_work_threads().wait_idle();
  EXPECT_EQ(seen(), (std::vector<std::string>{R"({"dir":"send","pct":0,"state":"running"})", "show tether-transfer"}));
  tether_transfer_progress(TransferDir::Send, 50, 100);  // within 120 ms of the begin
  clock_->advance(120ms);
  tether_transfer_progress(TransferDir::Receive, 50, 100);  // the other direction
  tether_transfer_progress(TransferDir::Send, 50, 100);
  clock_->advance(200ms);
  tether_transfer_progress(TransferDir::Send, 50, 100);  // unchanged
  EXPECT_EQ(seen().size(), 3u);
  EXPECT_EQ(seen().back(), R"({"dir":"send","pct":50,"state":"running"})");

  tether_transfer_finish(TransferDir::Send, true);
  EXPECT_EQ(seen().back(), R"({"dir":"send","pct":100,"state":"done"})");
  ASSERT_TRUE(clock_->await_waiters(1));
  clock_->advance(949ms);
  EXPECT_FALSE(tether_transfer_record().last_update == std::nullopt);
  clock_->advance(1ms);
  tether_work_threads().wait_idle();
  EXPECT_EQ(seen().back(), "hide tether-transfer");
  EXPECT_FALSE(tether_transfer_record().last_update);
}

TEST_F(TransferBadge, ANewTransferKeepsTheWindowFromTheOldOnesHide) {
  tether_transfer_begin(TransferDir::Receive);
  tether_transfer_finish(TransferDir::Receive, false);
  ASSERT_TRUE(clock_->await_waiters(1));
  clock_->advance(500ms);
  tether_transfer_begin(TransferDir::Send);
  clock_->advance(450ms);
  tether_work_threads().wait_idle();
  for (const auto& s : seen()) EXPECT_NE(s, "hide tether-transfer");
  EXPECT_EQ(tether_transfer_record().dir, TransferDir::Send);
  EXPECT_EQ(transfer_percent(0, 0), 100) << "an empty file is complete at once";
  EXPECT_EQ(transfer_percent(UINT64_MAX, UINT64_MAX), 1) << "the product saturates";
  EXPECT_EQ(transfer_percent(1, 3), 33);
}

}  // namespace
}  // namespace quillon::tether
