// Selected-text acquisition against the host's simulated applications: a field
// that copies, one that ignores Command-C, another program writing in the
// middle of the round trip, images on the pasteboard, select-all. Time is a
// ManualClock the test advances only after the host has delivered every posted
// event, so the 300 ms wait never runs in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/clock.h"
#include "desktop_session_log.h"
#include "harness.h"
#include "platform/host/apps.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/pasteboard.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/textacq/text_acquisition.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

host::Bytes B(std::string_view s) { return host::Bytes(s.begin(), s.end()); }

class Textacq : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();

  void SetUp() override {
    harness::ensure_pipeline();
    harness::clear_routed();
    host::apps_reset();
    host::keyboard_layout_select(host::kLayoutUS);
    pb().reset();
    core::set_clock(clock_);
  }
  void TearDown() override {
    core::set_clock(nullptr);
    pb().reset();
    host::apps_reset();
  }
  static host::Pasteboard& pb() { return host::general_pasteboard_host(); }

  int32_t launch(std::string text, host::AppOptions options = {}) {
    host::AppLaunch l;
    l.bundle_id = "com.example.editor";
    l.name = "Editor";
    l.text = std::move(text);
    l.options = options;
    auto pid = host::apps_launch(l);
    EXPECT_TRUE(pid.ok());
    return *pid;
  }

  // Runs the acquisition on a worker while the test drives the clock.
  template <typename F>
  auto drive(F fn) {
    auto fut = std::async(std::launch::async, fn);
    while (fut.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (!clock_->await_waiters(1, std::chrono::milliseconds(20))) continue;
      harness::host_barrier();
      clock_->advance(std::chrono::milliseconds(5));
    }
    return fut.get();
  }

  std::vector<host::HostPasteboardItem> users_items() {
    host::HostPasteboardItem a;
    a.set("public.utf8-plain-text", B("user's"));
    a.set("public.html", B("<i>user's</i>"));
    return {a};
  }
};

TEST_F(Textacq, SelectionOfACooperatingAppAndTheUsersPasteboardComesBack) {
  int32_t pid = launch("hello world");
  ASSERT_TRUE(host::apps_field_select(pid, 6, 11));
  pb().third_party_copy(users_items());
  auto r = drive([] { return textacq_get_selected_text(false); });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->text, "world");
  EXPECT_EQ(r->method, "clipboard");
  EXPECT_EQ(pb().items(), users_items());
  EXPECT_EQ(host::apps_by_pid(pid)->text, "hello world");
}

TEST_F(Textacq, SilentAppGivesEmptyTextAndLeavesThePasteboardAlone) {
  int32_t pid = launch("hello world", {.ignore_copy = true});
  ASSERT_TRUE(host::apps_field_select(pid, 0, 5));
  pb().third_party_copy(users_items());
  int64_t before = pb().change_count();
  auto start = clock_->now();
  auto r = drive([] { return textacq_get_selected_text(false); });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->text, "");
  EXPECT_EQ(pb().change_count(), before);
  EXPECT_EQ(pb().items(), users_items());
  // The whole wait ran out (on the manual clock).
  EXPECT_GE(clock_->now() - start, kTextacqWaitLimit);
}

TEST_F(Textacq, AThirdPartyWriteDuringTheAcquisitionIsNotOverwritten) {
  int32_t pid = launch("hello world");
  ASSERT_TRUE(host::apps_field_select(pid, 0, 5));
  pb().third_party_copy(users_items());
  // Another program copies right after the acquisition has read the copied
  // text (the second change-count query once "hello" is on the pasteboard).
  std::atomic<bool> wrote{false};
  std::atomic<int> queries{0};
  pb().set_operation_hook([&](host::PasteboardOp op) {
    if (op != host::PasteboardOp::ChangeCount || wrote) return;
    if (pb().string_for_type(host::uti::kPlainText) != "hello") return;
    if (++queries == 2) {
      wrote = true;
      pb().third_party_copy_text("from another program");
    }
  });
  auto r = drive([] { return textacq_get_selected_text(false); });
  pb().set_operation_hook(nullptr);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(wrote);
  EXPECT_EQ(r->text, "hello");
  EXPECT_EQ(pb().string_for_type(host::uti::kPlainText), "from another program");
  EXPECT_NE(log_.text().find("clipboard written by a third party during acquisition (seq "), std::string::npos);
}

TEST_F(Textacq, ImagesOnThePasteboardSkipOrRoundTripByRequest) {
  int32_t pid = launch("hello world");
  ASSERT_TRUE(host::apps_field_select(pid, 0, 5));
  std::vector<host::HostPasteboardItem> image{host::png_item({0x89, 'P', 'N', 'G', 1, 2})};
  pb().third_party_copy(image);
  int64_t before = pb().change_count();

  auto skipped = drive([] { return textacq_get_selected_text(false); });
  ASSERT_TRUE(skipped.ok());
  EXPECT_EQ(skipped->text, "");
  EXPECT_EQ(pb().change_count(), before);

  auto over = drive([] { return textacq_get_selected_text(true); });
  ASSERT_TRUE(over.ok());
  EXPECT_EQ(over->text, "hello");
  EXPECT_EQ(pb().items(), image);
}

TEST_F(Textacq, AllTextSelectsAllCopiesAndRestores) {
  launch("first line\nsecond line");
  pb().third_party_copy(users_items());
  auto r = drive([] { return textacq_get_all_text(); });
  EXPECT_EQ(r.text, "first line\nsecond line");
  EXPECT_EQ(pb().items(), users_items());
}

TEST_F(Textacq, CopyLineWhenEmptyAppGivesTheCaretsLine) {
  launch("one\ntwo", {.copy_line_when_empty = true});
  auto r = drive([] { return textacq_get_selected_text(false); });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->text, "two\n");
}

TEST_F(Textacq, FocusedElementRole) {
  EXPECT_EQ(focused_element_role(0), std::nullopt);
  int32_t pid = launch("x");
  EXPECT_EQ(focused_element_role(pid), "AXTextField");
  ax_mark_missed(pid);
  EXPECT_EQ(focused_element_role(pid), std::nullopt);
  clock_->advance(kAxMissLife);
  EXPECT_EQ(focused_element_role(pid), "AXTextField");
  // An application slower than the 0.15 s timeout answers nothing.
  int32_t slow = launch("y", {.ax_delay_ms = 200});
  EXPECT_EQ(focused_element_role(slow), std::nullopt);
  EXPECT_EQ(focused_element_role(99999), std::nullopt);
}

TEST(TextacqClass, EditControlClasses) {
  struct Case { const char* name; bool edit; };
  for (auto c : {Case{"", false}, Case{"Edit", true}, Case{"RICHEDIT20W", true}, Case{"RichEdit50W", true},
                 Case{"richeditfoo", true}, Case{"Static", false}, Case{"editor", false}}) {
    EXPECT_EQ(is_edit_control_class(c.name), c.edit) << c.name;
  }
}

}  // namespace
