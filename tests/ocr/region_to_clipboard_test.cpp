// Region to clipboard with the capture played by the test and the host's
// pasteboard underneath.
#include <gtest/gtest.h>

#include <future>

#include "desktop_session_log.h"
#include "typing_feedback/musical_notes.h"
#include "ocr/region_to_clipboard.h"
#include "platform/host/pasteboard.h"

namespace quillon::ocr {
namespace {

namespace host = platform::host;

class RegionToClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::general_pasteboard_host().reset();
    host::general_pasteboard_host().third_party_copy_text("before");
  }
  void TearDown() override {
    // The cues play on threads of their own; they end before the next test.
    typing_feedback::feedback_threads().wait_idle();
    host::general_pasteboard_host().set_faults({});
    host::general_pasteboard_host().reset();
  }
  std::string pasteboard() {
    return host::general_pasteboard_host().string_for_type(host::uti::kPlainText).value_or("");
  }
  void run(CaptureOutcome outcome) {
    ocr_region_to_clipboard_with([outcome](const std::string& prompt) {
      EXPECT_EQ(prompt, "Draw a box to OCR \u2192 clipboard  (Esc to cancel)");
      return outcome;
    });
    ocr_threads_wait();
    EXPECT_FALSE(ocr_region_to_clipboard_in_flight());
  }
  quillon::testing::SessionLogCapture log_;
};

TEST_F(RegionToClipboardTest, OutcomesReachTheClipboardAndTheLog) {
  run({CaptureOutcomeKind::Text, "two words\nabc", ""});
  EXPECT_EQ(pasteboard(), "two words\nabc");
  EXPECT_EQ(log_.count("ocr", "region_to_clipboard: copied 13 chars"), 1);

  host::general_pasteboard_host().third_party_copy_text("before");
  run({CaptureOutcomeKind::Empty, "", ""});
  run({CaptureOutcomeKind::Cancelled, "", ""});
  run({CaptureOutcomeKind::TimedOut, "", ""});
  run({CaptureOutcomeKind::Failed, "", "Screen capture failed: Screen capture is only supported on Windows"});
  EXPECT_EQ(pasteboard(), "before");
  EXPECT_EQ(log_.count("ocr", "region_to_clipboard: empty OCR result, nothing copied"), 1);
  EXPECT_EQ(log_.count("ocr", "region_to_clipboard: capture failed: Screen capture failed: Screen capture is only "
                              "supported on Windows"),
            1);
  // Cancel and time-out leave no line of their own.
  EXPECT_EQ(log_.text().find("cancel"), std::string::npos);
}

TEST_F(RegionToClipboardTest, AFailedClipboardWriteIsReportedAndKeepsThePreviousContent) {
  host::PasteboardFaults f;
  f.library_write_error = "no access";
  host::general_pasteboard_host().set_faults(f);
  run({CaptureOutcomeKind::Text, "words", ""});
  host::general_pasteboard_host().set_faults({});
  EXPECT_EQ(pasteboard(), "before");
  EXPECT_NE(log_.text().find("region_to_clipboard: clipboard write failed: "), std::string::npos);
}

TEST_F(RegionToClipboardTest, ASecondPressWhileACaptureIsInFlightIsIgnored) {
  std::promise<void> release;
  auto released = release.get_future().share();
  int captures = 0;
  auto capture = [&, released](const std::string&) {
    ++captures;
    released.wait();
    return CaptureOutcome{CaptureOutcomeKind::Cancelled, "", ""};
  };
  ocr_region_to_clipboard_with(capture);
  ocr_region_to_clipboard_with(capture);
  EXPECT_EQ(log_.count("ocr", "region_to_clipboard: capture already in flight, ignoring"), 1);
  release.set_value();
  ocr_threads_wait();
  EXPECT_EQ(captures, 1);
  // The next press starts a new capture.
  run({CaptureOutcomeKind::Cancelled, "", ""});
}

}  // namespace
}  // namespace quillon::ocr
