// The action-feedback presenter: a short message next to the pointer after an
// action ("Copied!", a failure text ...). The catalogue of pops and the
// settings that silence them are action_pops.h; a request is presented on a
// thread of its own: the "action-feedback" window is placed at the pointer,
// shown as a click-through overlay, handed the text through
// "action-feedback-pop", and hidden after the request's duration unless a
// newer popup took the window over. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "windows/windows_parts.h"

namespace quillon::shell {
class App;
}

namespace quillon::windows {

inline constexpr uint64_t kFeedbackDurationMs = 1400;
inline constexpr uint64_t kFeedbackFailDurationMs = 2300;
inline constexpr double kFeedbackWidth = 300, kFeedbackHeight = 220;
inline constexpr double kFeedbackOffsetX = 150, kFeedbackOffsetY = 88;

struct ActionFeedbackRequest {
  std::string label;
  std::string style;
  std::string variant = "pop";
  double scale = 1.0;
  uint64_t duration_ms = kFeedbackDurationMs;
  // The caller's tag (0 or 1); the pop is shown the same way for both.
  uint8_t tag = 0;
};

// Blocks the calling thread for the request's duration.
void action_feedback_present(shell::App& app, const ActionFeedbackRequest& request);

// Increased by 1 when a popup is presented and by 1 more when it is hidden.
std::atomic<uint64_t>& pop_generation();

// Where the popup goes, all in pixels.
struct FeedbackPlacementInput {
  int32_t cx = 0, cy = 0;  // the pointer
  double scale = 1.0;      // of the display under the pointer
  bool visible = false;
  std::optional<std::pair<int32_t, int32_t>> outer;  // the window's position, when readable
  PixelBounds bounds;
};
struct FeedbackPlacement {
  int32_t x = 0, y = 0;
  bool moved = false;
  double px = 0, py = 0;  // the pointer inside the window, logical points
};
FeedbackPlacement action_feedback_place(const FeedbackPlacementInput& in);

}  // namespace quillon::windows
