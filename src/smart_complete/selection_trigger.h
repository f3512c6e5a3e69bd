// The SmartComplete run on selected text: acquire what the user selected in
// the frontmost application, gather candidates (content matches, shared-word
// matches, hotswap rewrites ahead of all), drop those with too many lines,
// place the popup at the gesture's point and fill it, then record what the
// pick commands take (the pick context). Started by the router's drag and
// double-click gesture (smartcomplete_job), the selection modes and the
// chord action "didivovuv"; the gesture and the selection modes run one at a
// time through trigger_running(). Acquired text never reaches a log line.
// Runs on hook-worker threads (or the chord executor's thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "didivovuv_hotswaps/hotswap_data.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "smart_complete/smart_match.h"

namespace quillon::smart_complete {

inline constexpr std::chrono::milliseconds kTriggerSettle{50};

// Set while a gesture or selection-mode run is in progress.
std::atomic<bool>& trigger_running();
// When the last such run ended (none before the first).
std::optional<core::SteadyTime> trigger_last_end();
void smartcomplete_trigger_finished();

struct TriggerArgs {
  int32_t x = 0, y = 0;  // pixels: the popup's anchor
  bool double_press = false;
  bool force_clipboard = false;
  uint64_t press_serial = 0;  // the router's press sequence number, 0 when none
};

// Shared-word matching: documents that share at least the threshold of the
// text's distinct words (singularised), weighted by rarity, best first. The
// documents (enabled snippets and genius snippets with text) are indexed
// once per store list and word length: each word to the documents holding
// it, and each singular form's document frequency.
struct SharedWordOptions {
  uint32_t min_word_len = 4;
  uint32_t min_shared = 3;
  size_t max = 5;
};
struct SharedWordIndex {
  uint32_t min_word_len = 4;
  std::vector<SnippetMatch> docs;  // the candidate each document becomes
  std::unordered_map<std::string, std::vector<uint32_t>> postings;
  std::unordered_map<std::string, uint32_t> df;
};
std::shared_ptr<const SharedWordIndex> shared_word_index(const std::vector<SnippetRecord>& snippets,
                                                         const std::vector<GeniusRecord>& genius, uint32_t min_word_len);
std::vector<SnippetMatch> shared_word_candidates(std::string_view text, const SharedWordIndex& index,
                                                 const SharedWordOptions& options);
// The index built for this one call.
std::vector<SnippetMatch> shared_word_candidates(std::string_view text, const std::vector<SnippetRecord>& snippets,
                                                 const std::vector<GeniusRecord>& genius,
                                                 const SharedWordOptions& options);
// Everything a run reads of the desktop and the stores.
struct TriggerSources {
  std::function<bool()> policy_blocks_all;
  std::function<int32_t()> frontmost_pid;
  std::function<std::string()> frontmost_bundle_id;
  std::function<std::optional<std::string>(int32_t pid)> focused_role;
  // The last press's (pid, serial) as the click-owner lookup stored them.
  std::function<std::pair<int32_t, uint64_t>()> last_press_owner;
  std::function<core::Result<platform::macos::TextAcquisition>()> acquire;
  // The shared-word index of the stores' lists for a word length.
  std::function<std::shared_ptr<const SharedWordIndex>(uint32_t min_word_len)> shared_words;
  // The prepared lists the content matcher ranks.
  std::function<MatchCorpus()> corpus;
  std::function<std::shared_ptr<const didivovuv_hotswaps::HotswapData>()> hotswaps;
  // Places and shows the popup; the result's flipped 2 means "not shown".
  std::function<uint8_t(int32_t x, int32_t y, size_t count, std::string& side)> place;
  std::function<void(const struct MatchEvent&)> emit;
  std::function<void()> hide;
};
TriggerSources default_trigger_sources(std::atomic<bool>* popup_visible);

// What one run decided, for its callers and tests.
struct TriggerOutcome {
  bool shown = false;
  std::vector<SnippetMatch> matches;
};

TriggerOutcome smartcomplete_trigger_run(const TriggerSources& src, std::atomic<bool>* popup_visible,
                                         const TriggerArgs& args);
void smartcomplete_trigger(std::atomic<bool>* popup_visible, const TriggerArgs& args);
// The router's job: one run, then smartcomplete_trigger_finished.
void smartcomplete_job(std::atomic<bool>* popup_visible, TriggerArgs args);

// The word without a plural "s" when more than 2 characters remain.
std::string smart_word_stem(std::string_view word);
// The popup entries of the text's hotswap matches, numbered in offer order.
std::vector<SnippetMatch> hotswap_candidates(const didivovuv_hotswaps::HotswapData& data, std::string_view text);

}  // namespace quillon::smart_complete
