// The genius builder: the form window ("genius-builder") that a typed genius
// abbreviation opens near the caret, and the expansion of its answers.
//
//   genius_builder_show    (hook worker) shows the form for a matched genius
//       snippet: records the application in front as the focus origin,
//       shows the window as a focusable non-activating panel near the caret
//       (the frontmost caret point, else the last pointer position, (0, 0)
//       meaning (500, 300)), raises the builder-open flag only once it is
//       shown (that flag blocks every expansion check), and emits
//       "genius-snippet-triggered" {snippet, parsed, caret_x, caret_y,
//       chars_to_delete}.
//   genius_expand          (command thread) assembles the text from the
//       answers, credits the time saved (typing_feedback::time_saved_record, kind
//       "Genius", `chars_to_delete` typed), and starts the expansion thread:
//       hide the window, hand focus back to the origin, lower the flags, wait
//       100 ms, deliver through the cursor pipeline in place of
//       `chars_to_delete` characters (trimmed, then a Space or a Return as the
//       settings ask), count the use and emit "expand-snippet" with
//       chars_to_delete 0.
//   genius_builder_closed  (command thread) the page closed: lowers the flags,
//       hands focus back on a thread of its own and resets the transient input
//       state.
//   genius_origin_refocus  brings the focus origin to the front and waits for
//       it (every 10 ms, at most 800 ms; WARN "mac/ax" "origin app pid <pid>
//       not frontmost after 800 ms"), then lets it settle 60 ms.
//
// Threads are started in one group (genius_threads) so tests and shutdown can
// wait for them. Waits come from core::clock().
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "core/thread_group.h"
#include "expansion/expansion_sources.h"

namespace quillon::genius {

inline constexpr char kBuilderLabel[] = "genius-builder";
inline constexpr std::chrono::milliseconds kRefocusPoll{10};
inline constexpr std::chrono::milliseconds kRefocusLimit{800};
inline constexpr std::chrono::milliseconds kRefocusSettle{60};
inline constexpr std::chrono::milliseconds kExpandDelay{100};
inline constexpr int32_t kFallbackCaretX = 500, kFallbackCaretY = 300;

// Shows the builder for the run's genius snippet (hook worker).
void genius_builder_show(const expansion::GeniusRun& run);

// The builder's switches, copied from the settings when the expansion starts.
struct GeniusExpansion {
  std::string snippet_id;
  std::string text;
  uint64_t chars_to_delete = 0;
  bool autotrim = false;
  bool insert_whitespace = false;
  bool newline = false;
};

// expand_genius_snippet: "Genius snippet not found: <id>" when the id names
// none; otherwise starts the expansion thread and answers at once.
core::Status genius_expand(const std::string& snippet_id, const std::vector<nlohmann::json>& selections,
                           uint64_t chars_to_delete);
// The expansion thread's body.
void genius_builder_expansion_thread(GeniusExpansion e);
// notify_genius_builder_closed.
void genius_builder_closed();
void genius_origin_refocus();

core::ThreadGroup& genius_threads();

}  // namespace quillon::genius
