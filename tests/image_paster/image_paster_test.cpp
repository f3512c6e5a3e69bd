// The image paster: the clicks that end it, the jobs at both ends of its flow
// against the host's desktop (the pasteboard and a focused text field), and
// its commands' state changes.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <thread>

#include "auth/auth_session.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "image_paster/image_paster_commands.h"
#include "image_paster/image_paster_jobs.h"
#include "image_paster/image_paster_state.h"
#include "support/console_capture.h"
#include "platform/host/apps.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/pasteboard.h"
#include "shell/ipc_events.h"

using namespace quillon;
using namespace quillon::image_paster;
namespace host = quillon::platform::host;
using platform::macos::Button;

namespace {

class ImagePaster : public ::testing::Test {
 protected:
  void SetUp() override {
    core::set_clock(clock_);
    image_paster_reset_for_testing();
    host::general_pasteboard_host().reset();
    host::apps_reset();
  }
  void TearDown() override {
    image_paster_reset_for_testing();
    host::events_fail_creation(false);
    host::general_pasteboard_host().reset();
    auth::auth_session_clear();
    core::set_clock(nullptr);
  }

  // Runs a job on its own thread, moving the manual clock on while it sleeps.
  void run_with_clock(std::function<void()> job) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      job();
      done = true;
    });
    while (!done) {
      if (clock_->waiters() > 0) clock_->advance(std::chrono::milliseconds(10));
      else std::this_thread::yield();
    }
    t.join();
  }

  // Runs the hook-worker pool's jobs out, moving the manual clock on once
  // every running job sleeps on it.
  void drain_pool() {
    for (int i = 0; i < 20000 && !keyboard::hook_worker_pool_idle(); ++i) {
      auto busy = keyboard::hook_worker_pool_load().busy;
      bool all_asleep = !busy.empty() && std::all_of(busy.begin(), busy.end(), [&](auto id) { return clock_->sleeping(id); });
      if (all_asleep) clock_->advance(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(keyboard::hook_worker_pool_idle());
  }

  void host_barrier() { host::event_wait_processed(host::event_post(host::TapLocation::HID, nullptr)); }

  // The payloads of the named event emitted since `after`.
  std::vector<nlohmann::json> emitted(const std::string& name, uint64_t after) {
    std::vector<nlohmann::json> out;
    for (auto& e : shell::event_log_after(after))
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  uint64_t last_seq() {
    auto all = shell::event_log_after(0);
    return all.empty() ? 0 : all.back().seq;
  }

  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
};

}  // namespace

TEST_F(ImagePaster, ADoubleClickHandsOutTheTextAndARightClickCancels) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    milliseconds gap;
    double dx, dy;
    bool pastes;
    milliseconds routed_late{};  // the second click reaches the router this much after it happened
  } cases[] = {
      {"close and quick", milliseconds(499), 6, 7.9, true},
      {"close and quick, the second routed 600 ms late", milliseconds(100), 6, 7.9, true, milliseconds(600)},
      {"500 ms later", milliseconds(500), 0, 0, false},
      {"10 pixels away", milliseconds(100), 6, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    image_paster_reset_for_testing();
    EXPECT_EQ(image_paster_route_button(Button::Left, 100, 100).verdict, ClickVerdict::NotMine);
    image_paster_arm("héllo");
    capture_running() = true;
    EXPECT_EQ(image_paster_route_button(Button::Middle, 100, 100).verdict, ClickVerdict::NotMine);
    auto first = image_paster_route_button(Button::Left, 100, 100);
    EXPECT_EQ(first.verdict, ClickVerdict::Pass);
    EXPECT_FALSE(first.paste_text);
    clock_->advance(c.gap);
    const auto clicked = clock_->now();
    clock_->advance(c.routed_late);
    quillon::testing::ConsoleCapture console;
    auto second = image_paster_route_button(Button::Left, 100 + c.dx, 100 + c.dy, clicked);
    EXPECT_EQ(second.verdict, ClickVerdict::Pass);
    EXPECT_EQ(second.paste_text.has_value(), c.pastes);
    EXPECT_EQ(image_paster_active(), !c.pastes);
    EXPECT_EQ(capture_running().load(), !c.pastes);
    if (c.pastes) {
      EXPECT_EQ(*second.paste_text, "héllo");
      // Counted in characters, not bytes.
      EXPECT_EQ(console.out(), "[ImagePaster] Double-click detected, pasting text (5 chars)\n");
    }
  }
  // Still armed after the refused double clicks: a right click cancels.
  ASSERT_TRUE(image_paster_active());
  EXPECT_EQ(image_paster_route_button(Button::Right, 0, 0).verdict, ClickVerdict::Swallow);
  EXPECT_FALSE(image_paster_active());
  EXPECT_FALSE(capture_running().load());
  EXPECT_EQ(image_paster_route_button(Button::Right, 0, 0).verdict, ClickVerdict::NotMine);
}

// The paste job against the host's desktop: success needs both the pasteboard
// write and the paste chord; `chars` counts UTF-8 bytes.
TEST_F(ImagePaster, PasteJobReportsSuccessOnlyWhenTextAndChordBothWentThrough) {
  struct Case {
    const char* what;
    bool refuse_pasteboard;
    bool fail_events;
    bool success;
    const char* field;      // the application's text afterwards
    const char* pasteboard; // its plain text afterwards
  } cases[] = {
      {"both work", false, false, true, "héllo", "héllo"},
      {"pasteboard refused: no paste is sent", true, false, false, "", "before"},
      {"chord not posted", false, true, false, "", "héllo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::apps_reset();
    ASSERT_TRUE(host::apps_launch(host::AppLaunch("com.example.editor", "Editor")).ok());
    auto& pb = host::general_pasteboard_host();
    pb.reset();
    pb.third_party_copy_text("before");
    if (c.refuse_pasteboard) {
      host::PasteboardFaults f;
      f.library_write_error = "no access";
      pb.set_faults(f);
    }
    host::events_fail_creation(c.fail_events);
    uint64_t seq = last_seq();

    run_with_clock([] { image_paster_paste_job(nullptr, "héllo"); });
    host::events_fail_creation(false);
    host_barrier();

    auto done = emitted("image-paster-complete", seq);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], (nlohmann::json{{"success", c.success}, {"chars", 6}}));
    // As the page receives it: `success` first, then `chars`.
    std::string sent;
    for (auto& e : shell::event_log_after(seq))
      if (e.name == "image-paster-complete") sent = e.payload_text;
    EXPECT_EQ(sent, std::string(R"({"success":)") + (c.success ? "true" : "false") + R"(,"chars":6})");
    auto app = host::apps_frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->text, c.field);
    pb.set_faults({});
    EXPECT_EQ(pb.string_for_type(host::uti::kPlainText).value_or(""), c.pasteboard);
  }
}

TEST_F(ImagePaster, TriggerWhenSignedInReleasesTheModifiersAndAsksTheFrontEndToStart) {
  ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
  uint64_t seq = last_seq();
  trigger_image_paster();  // signed out: nothing
  drain_pool();
  EXPECT_TRUE(emitted("image-paster-start", seq).empty());
  EXPECT_FALSE(capture_running().load());

  auth::auth_session_set(auth::AuthState{"u1", "a@example.com", "tok", "fp", core::format_rfc3339(clock_->utc_now())});
  host::event_post_record(true);
  trigger_image_paster();
  EXPECT_TRUE(capture_running().load());
  drain_pool();
  host_barrier();
  std::vector<int64_t> released;
  for (auto& p : host::event_post_take_recorded()) {
    if (!p.event) continue;
    EXPECT_EQ(p.event->type(), host::kEventFlagsChanged);
    EXPECT_EQ(p.event->flags(), 0u);
    released.push_back(p.event->integer_field(host::kFieldKeyboardKeycode));
  }
  host::event_post_record(false);
  EXPECT_EQ(released, (std::vector<int64_t>{58, 56, 59}));  // Option, Shift, Control (left)
  EXPECT_EQ(emitted("image-paster-start", seq).size(), 1u);

  // Armed: a further trigger changes nothing.
  image_paster_arm("x");
  trigger_image_paster();
  drain_pool();
  EXPECT_EQ(emitted("image-paster-start", seq).size(), 1u);
}

TEST_F(ImagePaster, ResultsArmOrResetTheState) {
  image_paster_arm("old");
  set_image_paster_result(std::nullopt, std::nullopt);
  EXPECT_FALSE(image_paster_active());

  capture_running() = true;
  set_image_paster_result(std::string(), std::nullopt);
  EXPECT_FALSE(image_paster_active());
  EXPECT_FALSE(capture_running().load());

  set_image_paster_result(std::string("recognised"), std::nullopt);
  EXPECT_TRUE(is_image_paster_active());
  cancel_image_paster();
  EXPECT_FALSE(is_image_paster_active());
}

TEST(ImagePasterOverlay, TheOverlayStaysBesideThePointer) {
  EXPECT_EQ(image_paster_overlay_position(10, 30), (std::pair<int32_t, int32_t>{30, 50}));
  EXPECT_EQ(image_paster_overlay_position(10, 400), (std::pair<int32_t, int32_t>{30, 350}));
  EXPECT_EQ(image_paster_overlay_position(0, 61), (std::pair<int32_t, int32_t>{20, 11}));
  EXPECT_EQ(image_paster_overlay_follow_position(10, 50.5), (std::pair<int32_t, int32_t>{30, 71}));
  EXPECT_EQ(image_paster_overlay_follow_position(10, 51), (std::pair<int32_t, int32_t>{30, 11}));
}
