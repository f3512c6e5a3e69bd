#include "ocr_match/ocr_match.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "app/logger.h"
#include "chains/chain_runner_state.h"
#include "core/clock.h"
#include "core/text_fold.h"
#include "core/utf8.h"
#include "platform/macos/vision/ocr_probe.h"

namespace quillon::ocr_match {

namespace {

bool space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool alnum(char32_t c) { return u_isalnum(static_cast<UChar32>(c)); }

int32_t centre_y(const OcrWord& w) { return w.y + w.h / 2; }

}  // namespace

MatchMode match_mode_from_step(std::string_view step_mode) {
  if (step_mode.size() != 5) return MatchMode::Contains;
  static constexpr std::string_view kExact = "exact";
  for (size_t i = 0; i < 5; ++i) {
    char c = step_mode[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExact[i]) return MatchMode::Contains;
  }
  return MatchMode::Exact;
}

std::string ocr_trim_to_alnum(std::string_view text) {
  const std::u32string s = core::utf8_to_u32(text);
  size_t b = 0, e = s.size();
  while (b < e && !alnum(s[b])) ++b;
  while (e > b && !alnum(s[e - 1])) --e;
  return core::u32_to_utf8(std::u32string_view(s).substr(b, e - b));
}

bool ocr_word_matches(std::string_view ocr_word, std::string_view query_word, MatchMode mode) {
  if (mode == MatchMode::Contains) return ocr_word.find(query_word) != std::string_view::npos;
  const std::string q = ocr_trim_to_alnum(query_word);
  if (q.empty()) return ocr_word == query_word;
  return ocr_trim_to_alnum(ocr_word) == q;
}

std::optional<std::string> ocr_query_words_next(std::string_view query, size_t& pos) {
  while (pos < query.size()) {
    // Skip whitespace.
    while (pos < query.size()) {
      auto ch = core::utf8_decode(query, pos);
      if (!space(ch.cp)) break;
      pos += ch.len;
    }
    const size_t start = pos;
    while (pos < query.size()) {
      auto ch = core::utf8_decode(query, pos);
      if (space(ch.cp)) break;
      pos += ch.len;
    }
    if (pos == start) break;
    std::string folded = core::fold_text_for_match(query.substr(start, pos - start));
    if (!folded.empty()) return folded;
  }
  return std::nullopt;
}

std::vector<std::string> ocr_query_words(std::string_view query) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (auto w = ocr_query_words_next(query, pos)) out.push_back(std::move(*w));
  return out;
}

std::vector<OcrWord> ocr_find_matches(const std::vector<OcrWord>& words, const std::vector<std::string>& folded,
                                      const std::vector<std::string>& query_words, MatchMode mode) {
  std::vector<OcrWord> out;
  const size_t n = query_words.size();
  if (n == 0) return out;
  if (n == 1) {
    for (size_t i = 0; i < words.size(); ++i)
      if (ocr_word_matches(folded[i], query_words[0], mode)) out.push_back(words[i]);
    return out;
  }
  for (size_t s = 0; s + n <= words.size(); ++s) {
    const OcrWord& first = words[s];
    bool ok = true;
    for (size_t k = 0; k < n && ok; ++k) {
      const OcrWord& w = words[s + k];
      if (!ocr_word_matches(folded[s + k], query_words[k], mode)) ok = false;
      else if (std::abs(centre_y(w) - centre_y(first)) > std::max(w.h, first.h)) ok = false;
    }
    if (!ok) continue;
    OcrWord m;
    int32_t left = first.x, top = first.y, right = first.x + first.w, bottom = first.y + first.h;
    for (size_t k = 0; k < n; ++k) {
      const OcrWord& w = words[s + k];
      if (k) m.text += ' ';
      m.text += w.text;
      left = std::min(left, w.x);
      top = std::min(top, w.y);
      right = std::max(right, w.x + w.w);
      bottom = std::max(bottom, w.y + w.h);
    }
    m.x = left;
    m.y = top;
    m.w = std::max(1, right - left);
    m.h = std::max(1, bottom - top);
    out.push_back(std::move(m));
  }
  return out;
}

WaitSources default_wait_sources() {
  WaitSources s;
  s.recognize = [](uint64_t limit_ms) { return platform::macos::ocr_with_timeout(limit_ms); };
  s.chain_generation = [] { return chains::chain_generation().load(); };
  s.chain_running = [] { return chains::chain_running().load(); };
  s.indicator_hide_if_visible = chains::chain_indicator_hide_if_visible;
  s.indicator_show = chains::chain_indicator_show;
  return s;
}

bool ocr_abortable_sleep(uint64_t ms, uint64_t generation, const std::function<uint64_t()>& current_generation) {
  auto& clock = core::clock();
  const auto end = clock.now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (current_generation() != generation) return false;
    const auto now = clock.now();
    if (now >= end) return true;
    clock.sleep_for(std::min<std::chrono::nanoseconds>(kSleepSlice, end - now));
  }
}

core::Result<OcrWord> ocr_wait_for_text(std::string_view query, uint64_t timeout_ms, uint32_t occurrence,
                                        MatchMode mode, uint64_t generation) {
  return ocr_wait_for_text(query, timeout_ms, occurrence, mode, generation, default_wait_sources());
}

core::Result<OcrWord> ocr_wait_for_text(std::string_view query, uint64_t timeout_ms, uint32_t occurrence,
                                        MatchMode mode, uint64_t generation, const WaitSources& src) {
  const std::u32string q32 = core::utf8_to_u32(query);
  size_t b = 0, e = q32.size();
  while (b < e && space(q32[b])) ++b;
  while (e > b && space(q32[e - 1])) --e;
  const std::string trimmed = core::u32_to_utf8(std::u32string_view(q32).substr(b, e - b));
  if (trimmed.empty()) return core::err(kEmptyQuery);

  const uint64_t clamped = std::clamp(timeout_ms, kMinTimeoutMs, kMaxTimeoutMs);
  auto& clock = core::clock();
  const auto deadline = clock.now() + std::chrono::milliseconds(clamped);
  const uint32_t wanted = occurrence == 0 ? 1 : occurrence;
  const std::vector<std::string> qwords = ocr_query_words(trimmed);
  uint64_t probes = 0;

  for (;;) {
    if (src.chain_generation() != generation) return core::err(kAborted);
    if (src.indicator_hide_if_visible()) clock.sleep_for(kIndicatorSettle);
    platform::macos::ProbeReport report = src.recognize(kProbeTimeoutMs);
    if (src.chain_running()) src.indicator_show();
    ++probes;
    if (report.success) {
      std::vector<std::string> folded;
      folded.reserve(report.words.size());
      for (const auto& w : report.words) folded.push_back(core::fold_text_for_match(w.text));
      auto matches = ocr_find_matches(report.words, folded, qwords, mode);
      if (matches.size() >= wanted) {
        app::session_log_line(app::LogLevel::Debug, "chain",
                              "ocr match: query=\"" + trimmed + "\"" +
                                  " mode=" + (mode == MatchMode::Exact ? "exact" : "contains") +
                                  " probes=" + std::to_string(probes) + " matches=" + std::to_string(matches.size()));
        return matches[wanted - 1];
      }
    }
    if (clock.now() >= deadline) break;
    if (!ocr_abortable_sleep(kProbePause.count(), generation, src.chain_generation)) return core::err(kAborted);
  }
  return core::err("OCR: \"" + trimmed + "\" not found on screen after " + std::to_string(probes) +
                   " probe(s), 0 second-engine read(s) (" + std::to_string(timeout_ms) + "ms)");
}

}  // namespace quillon::ocr_match
