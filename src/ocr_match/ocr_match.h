// Waiting for screen text: the chain steps "ocr_wait" and "ocr_click" call
// ocr_wait_for_text, which recognises the frontmost window again and again
// and looks for the query among the recognised words (one word, or a run of
// words on one line) until it is found, the time runs out or the chain run is
// aborted (the chain runner's generation moved on). Words are compared after
// folding (lower case, accents off); exact mode compares them from their
// first to their last letter or digit, contains mode looks for the query
// word inside the screen word.
//
// Runs on the chain runner's thread and blocks it; no state of its own. The
// matching functions are pure.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/macos/vision/probe_report.h"

namespace quillon::ocr_match {

inline constexpr uint64_t kMinTimeoutMs = 500, kMaxTimeoutMs = 120000;
inline constexpr uint64_t kProbeTimeoutMs = 6000;
inline constexpr std::chrono::milliseconds kProbePause{350};
inline constexpr std::chrono::milliseconds kSleepSlice{100};
inline constexpr std::chrono::milliseconds kIndicatorSettle{60};
inline constexpr const char* kAborted = "__aborted__";
inline constexpr const char* kEmptyQuery = "OCR step: empty query";

using OcrWord = platform::macos::WordRect;

enum class MatchMode { Exact, Contains };
// "exact" in any ASCII case is exact; anything else is contains.
MatchMode match_mode_from_step(std::string_view step_mode);

// The text from its first to its last alphanumeric character, or "".
std::string ocr_trim_to_alnum(std::string_view text);
// Both arguments already folded.
bool ocr_word_matches(std::string_view ocr_word, std::string_view query_word, MatchMode mode);

// Yields the query's words one at a time: split at whitespace, folded, empty
// results skipped. `pos` starts at 0; none at the end.
std::optional<std::string> ocr_query_words_next(std::string_view query, size_t& pos);
std::vector<std::string> ocr_query_words(std::string_view query);

// Every match of the query words among the recognised words, in recogniser
// order. `folded` holds the words' folded texts (same length as `words`).
std::vector<OcrWord> ocr_find_matches(const std::vector<OcrWord>& words, const std::vector<std::string>& folded,
                                      const std::vector<std::string>& query_words, MatchMode mode);

// What the wait uses of the rest of the system; tests hand their own.
struct WaitSources {
  // Recognises the frontmost window (no region) within the limit.
  std::function<platform::macos::ProbeReport(uint64_t limit_ms)> recognize;
  // The chain runner's generation and running flag.
  std::function<uint64_t()> chain_generation;
  std::function<bool()> chain_running;
  // The chain indicator: hidden while the screen is read (true when it was
  // visible), shown again afterwards while a chain runs.
  std::function<bool()> indicator_hide_if_visible;
  std::function<void()> indicator_show;
};
WaitSources default_wait_sources();

// Sleeps in slices of at most 100 ms; false as soon as the generation differs
// from the given one, true when the whole time passed.
bool ocr_abortable_sleep(uint64_t ms, uint64_t generation, const std::function<uint64_t()>& current_generation);

core::Result<OcrWord> ocr_wait_for_text(std::string_view query, uint64_t timeout_ms, uint32_t occurrence,
                                        MatchMode mode, uint64_t generation, const WaitSources& sources);
core::Result<OcrWord> ocr_wait_for_text(std::string_view query, uint64_t timeout_ms, uint32_t occurrence,
                                        MatchMode mode, uint64_t generation);

}  // namespace quillon::ocr_match
