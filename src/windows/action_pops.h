// The catalogue of action pops: after an action that changes text out of
// sight (a copy, a case change, a recognised screen text, an automatic
// login ...), a pop with a short fixed label shows near the pointer. Each
// kind has its label, its style ("ok" and "dim" stay 1400 ms, "fail"
// 2300 ms) and the settings that may silence it: the master switch
// `actionPopsEnabled`, the kind's category switch, and `actionPopsFailures`
// for every "fail" kind. The window, its placement and the event belong to
// the presenter (action_feedback.h). Any thread; the caller never waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/settings.h"
#include "windows/action_feedback.h"

namespace quillon::windows {

// The numbering callers pass, in catalogue order.
enum class ActionFeedbackKind : uint8_t {
  Copied,
  Cut,
  Deleted,
  Swapped,
  Prettified,
  NoChanges,
  Upper,
  Lower,
  First,
  CopyFailed,
  CutFailed,
  DeleteFailed,
  SwapFailed,
  PrettifyFailed,
  NoSelection,
  CaseFailed,
  OcrCopied,
  NoTextFound,
  OcrFailed,
  Empowering,
  AddedToHotswaps,
  AlreadyThere,
  HotswapAddFailed,
  NotOnLine,
  AtLineEdge,
  AnchorNotFound,
  NoRewindPoint,
  CheckingConsistency,
  NoBox,
  BoxDoesNotFit,
  TwoApps,
  WhichWindow,
  PasteHijacked,
  AppWindowNotFound,
  LoginInterrupted,
  LoginTyping,
  LoginStopped,
};
inline constexpr size_t kActionFeedbackKinds = 37;

struct ActionPopEntry {
  std::string_view label;
  std::string_view style;  // "ok", "dim" or "fail"
  // The category switch besides the master switch; null for none.
  bool settings::Settings::*gate;
};
const ActionPopEntry& action_pop_entry(ActionFeedbackKind kind);

// The request the kind makes under these settings; none when silenced.
std::optional<ActionFeedbackRequest> action_pop_request(ActionFeedbackKind kind, uint8_t tag,
                                                        const settings::Settings& s);

// Shows the pop of one kind on a thread of its own. Nothing happens before
// the application has its handle or when the settings cannot be read.
void action_feedback_pop(ActionFeedbackKind kind, uint8_t tag);
// action_feedback_pop(kind, 0): the editing actions, the expansion pipelines.
void action_feedback(ActionFeedbackKind kind);
// action_feedback_pop(kind, 1): the toasts of automatic login, quick launch,
// screen-text capture and prettify.
void action_toast_simple(ActionFeedbackKind kind);

}  // namespace quillon::windows
