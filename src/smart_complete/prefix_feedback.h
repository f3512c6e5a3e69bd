// The as-you-type suggestions: after every change of the key buffer a job on
// the hook-worker pool ranks what fits the last typed word (and the typed
// text around it), filters the result by the window policy, optionally sends
// the "prefix-match-feedback" cue, finds the caret (or follows
// `popupNoCaretPlacement` without one) and shows the popup with
// "show-SmartComplete". Only the newest job acts: the generation is compared
// again after every slow step. Typed text never reaches a log line; lengths
// do. Hook-worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "expansion/window_policy.h"
#include "platform/macos/ax/caret_probe.h"
#include "smart_complete/match_sources.h"
#include "smart_complete/smart_match.h"

namespace quillon::smart_complete {

// What a pass reads besides the settings and the key buffer; tests hand
// their own.
struct FeedbackParts {
  MatchSourceSet lists;
  std::function<std::optional<platform::macos::CaretRect>(int32_t pid)> caret;
  std::function<std::pair<int32_t, int32_t>()> pointer;  // pixels
};
FeedbackParts default_feedback_parts();

// Posts the job stamped with the current expansion generation.
void prefix_match_feedback_post(std::atomic<bool>* popup_visible);
void prefix_match_feedback(std::atomic<bool>* popup_visible, uint64_t generation,
                           const FeedbackParts& parts = default_feedback_parts());

// Block all: false; allow all: true; "only"/"except": text and genius
// matches by the policy's item rule, other kinds allowed.
bool match_allowed_by_policy(const expansion::ResolvedSnippetPolicy& policy, const SnippetMatch& m);

// The corpus a ranking reads from the sources (an error leaves a list empty;
// the snippets' error is answered).
core::Result<MatchCorpus> corpus_from(const MatchSourceSet& lists, bool vault, bool templates);

}  // namespace quillon::smart_complete
