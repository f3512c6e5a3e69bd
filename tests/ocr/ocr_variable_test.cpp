#include <gtest/gtest.h>

#include "desktop_session_log.h"
#include "typing_feedback/musical_notes.h"
#include "ocr/ocr_variable.h"

namespace quillon::ocr {
namespace {

TEST(OcrVariable, OutcomesBecomeTextOrAnAbandonedExpansion) {
  quillon::testing::SessionLogCapture log;
  struct Case {
    CaptureOutcome outcome;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{CaptureOutcomeKind::Text, " Ana ", ""}, " Ana "},
      {{CaptureOutcomeKind::Empty, "", ""}, ""},
      {{CaptureOutcomeKind::Cancelled, "", ""}, std::nullopt},
      {{CaptureOutcomeKind::TimedOut, "", ""}, std::nullopt},
      {{CaptureOutcomeKind::Failed, "", "Screen capture failed: x"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string> prompt_seen;
    auto got = ocr_variable_capture_with(
        [&](const std::optional<std::string>& prompt) {
          prompt_seen = prompt;
          return c.outcome;
        },
        std::string("Patient name"));
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(prompt_seen, "Patient name");
  }
  typing_feedback::feedback_threads().wait_idle();  // the failure cue's thread
  EXPECT_EQ(log.count("ocr", "ocr-var: empty result, expanding with an empty value"), 1);
  EXPECT_EQ(log.count("ocr", "ocr-var: no capture, expansion aborted"), 2);
  EXPECT_EQ(log.count("ocr", "ocr-var: capture failed, expansion aborted: Screen capture failed: x"), 1);
}

}  // namespace
}  // namespace quillon::ocr
