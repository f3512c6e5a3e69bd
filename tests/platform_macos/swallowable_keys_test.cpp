// The keys the router may swallow now, told to the desktop: only when they
// change, in order, and after every key the dispatch worker routed.
#include <gtest/gtest.h>

#include <atomic>

#include "harness.h"
#include "platform/host/desktop.h"
#include "platform/macos/tap/event_taps.h"
#include "platform/macos/tap/pipeline_parts.h"
#include "platform/macos/tap/swallowable_keys.h"
#include "support/fake_desktop.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

// Connects the harness's parts with `keys` as the swallowable-keys part, and
// puts the parts back afterwards.
class SwallowableKeysPart {
 public:
  explicit SwallowableKeysPart(std::function<host::SwallowableKeys()> keys) : saved_(pipeline_parts()) {
    PipelineParts parts = saved_;
    parts.swallowable_keys = std::move(keys);
    pipeline_connect(std::move(parts));
  }
  ~SwallowableKeysPart() { pipeline_connect(saved_); }

 private:
  PipelineParts saved_;
};

class SwallowableKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ensure_pipeline();
    harness::clear_routed();
  }
  // Also drops a router that refers to the test's own state.
  void TearDown() override { harness::clear_routed(); }
};

TEST_F(SwallowableKeys, TheDesktopIsToldEachChangeOnceSortedWithoutRepeats) {
  std::atomic<bool> all{false};
  std::atomic<uint16_t> extra{53};
  SwallowableKeysPart part([&] {
    return host::SwallowableKeys{.all = all.load(), .keycodes = {49, extra.load(), 36, 49}};
  });
  auto fake = std::make_shared<host::FakeDesktop>();
  host::ScopedDesktop scoped(fake);

  swallowable_keys_refresh();
  swallowable_keys_refresh();  // unchanged: not told again
  all = true;
  swallowable_keys_refresh();
  extra = 125;
  swallowable_keys_refresh();

  auto told = fake->swallowable_told();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0], (host::SwallowableKeys{.all = false, .keycodes = {36, 49, 53}}));
  EXPECT_EQ(told[1], (host::SwallowableKeys{.all = true, .keycodes = {36, 49, 53}}));
  EXPECT_EQ(told[2], (host::SwallowableKeys{.all = true, .keycodes = {36, 49, 125}}));
}

// A key that changes what may be swallowed (a mode entered by its shortcut)
// is followed by the new set, before the next key is decided.
TEST_F(SwallowableKeys, TheWorkerAsksAgainAfterEveryKey) {
  std::atomic<bool> mode_on{false};
  harness::set_router([&](const HookEvent& e) {
    if (std::holds_alternative<KeyPress>(e.kind)) mode_on = true;
    return false;
  });
  SwallowableKeysPart part([&] { return host::SwallowableKeys{.all = mode_on.load(), .keycodes = {49}}; });
  swallowable_keys_refresh();
  EXPECT_FALSE(swallowable_keys_told().all);

  auto key = host::event_create_keyboard(nullptr, 0, true);
  EXPECT_EQ(tap_dispatch_with_timeout(nullptr, host::kEventKeyDown, key, nullptr), key);
  harness::worker_barrier();
  EXPECT_EQ(swallowable_keys_told(), (host::SwallowableKeys{.all = true, .keycodes = {49}}));
}

}  // namespace
