// Hotswap matching: whether a text (the acquired selection or caret line, or
// the editor's sample) matches a hotswap's trigger, what a pattern trigger
// captures, how a swap's replacement is filled and what text the swap makes.
// Comparison ignores letter case, the common Latin accents and differences in
// white space (the fold); captured values keep the text's own characters.
// Callers fold a text once and match every hotswap against the same fold.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "didivovuv_hotswaps/hotswap_data.h"

namespace quillon::didivovuv_hotswaps {

// The folded characters and, for each, the source characters [start, end)
// it stands for (a folded space stands for the whole white-space run).
struct FoldedText {
  std::u32string chars;
  std::vector<std::pair<size_t, size_t>> spans;
};

struct HotswapSegment {
  bool capture = false;
  std::string text;  // literal text, or the capture's name trimmed
};

// A named capture (its name folded) or the n-th wildcard ("{{}}", "{{*}}").
struct CaptureKey {
  bool wildcard = false;
  size_t ordinal = 0;
  std::string name;
  bool operator==(const CaptureKey&) const = default;
};

struct CompiledPattern {
  std::vector<std::u32string> literals;  // one more than the captures
  std::vector<CaptureKey> keys;
};

enum class PatternError { NoCapture, AdjacentCaptures };
std::string_view pattern_error_message(PatternError e);

struct Capture {
  CaptureKey key;
  std::string value;
};

struct HotswapMatch {
  std::vector<Capture> captures;  // empty unless the trigger is a pattern
  size_t start = 0, end = 0;      // folded-character positions
};

FoldedText hotswap_fold_text(std::u32string_view source);
std::string hotswap_normalize(std::string_view text);
std::vector<HotswapSegment> hotswap_split_template(std::string_view text);
std::variant<CompiledPattern, PatternError> hotswap_pattern_compile(std::string_view trigger);
std::optional<HotswapMatch> hotswap_match(std::string_view trigger, bool pattern, HotswapMatchMode mode,
                                          const FoldedText& folded, std::u32string_view source);
std::string hotswap_render_replacement(std::string_view replacement, const std::vector<Capture>& captures);
// The swap's result: the rendered text alone when `whole`, else the source
// with the matched span replaced by it.
std::string hotswap_apply_swap(std::u32string_view source, const FoldedText& folded, size_t start, size_t end,
                               std::string_view rendered, bool whole);

// A swap is applied whole when its scope is "line" or the hotswap's mode is "and".
inline bool swap_is_whole(const Hotswap& h, const HotswapSwap& s) {
  return s.scope == HotswapScope::Line || h.matchMode == HotswapMatchMode::And;
}

// Unicode white space trimmed from both ends.
std::string trim_space(std::string_view text);
// Lines of a text split at line feeds (a final one starts no line); at least 1.
uint32_t content_line_count(std::string_view text);

// What the editor's preview shows for a rule and a sample.
struct HotswapPreview {
  bool matched = false;
  std::optional<std::string> pattern_error;
  std::vector<std::pair<std::string, std::string>> captures;  // name ("*" for a wildcard), value
  std::vector<std::string> outputs;
};
HotswapPreview hotswap_preview(const HotswapInput& rule, std::string_view sample);
nlohmann::ordered_json hotswap_preview_to_value(const HotswapPreview& p);

// One popup entry of a matching swap, in offer order: swaps of pattern
// hotswaps first, then the others, each in store order and swap order.
struct HotswapEntry {
  bool line = false;        // applied whole: pasted over the caret line
  std::string name;         // the rendered replacement
  std::string trigger;      // the hotswap's trigger as stored
  std::string content;      // the text the pick pastes
  uint32_t line_count = 1;
};
std::vector<HotswapEntry> hotswap_entries(const HotswapData& data, std::string_view text);

}  // namespace quillon::didivovuv_hotswaps
