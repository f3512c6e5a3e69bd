#include "references/crossref/title_search.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/utf8.h"
#include "references/crossref/crossref_http.h"
#include "references/crossref/crossref_lookup.h"
#include "references/extract/debug_form.h"
#include "references/extract/text_util.h"

namespace quillon::references {

namespace {

constexpr size_t kWinklerPrefixMax = 4;
constexpr double kWinklerScale = 0.1;
constexpr double kWinklerBonusAbove = 0.7;

void log(const std::string& message) { app::session_log_line(app::LogLevel::Info, "references/crossref", message); }

bool is_alphanumeric(char32_t c) {
  if (is_letter(c)) return true;
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_separator(char32_t c) {
  switch (c) {
    case U'"': case U'\'': case U',': case U'-': case U'.':
    case U'/': case U':': case U';': case U'\\': case U'_':
      return true;
    default:
      return is_white_space(c);
  }
}

double jaro(const std::u32string& a, const std::u32string& b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  const size_t window = std::max(a.size(), b.size()) / 2 > 0 ? std::max(a.size(), b.size()) / 2 - 1 : 0;
  std::vector<bool> a_matched(a.size(), false), b_matched(b.size(), false);
  size_t matches = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t lo = i > window ? i - window : 0;
    const size_t hi = std::min(b.size() - 1, i + window);
    for (size_t j = lo; j <= hi && lo <= hi; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  size_t out_of_order = 0;
  for (size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++out_of_order;
    ++j;
  }
  const double m = static_cast<double>(matches);
  const double t = static_cast<double>(out_of_order / 2);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) / 3.0;
}

std::string score_text(double s) { return fmt::format("{:.3f}", s); }

}  // namespace

std::string crossref_title_normalize(std::string_view text) {
  std::string out;
  bool after_separator = true;
  for (char32_t c : to_code_points(text)) {
    if (is_alphanumeric(c)) {
      std::string one;
      core::append_utf8(one, static_cast<uint32_t>(c));
      out += lower(one);
      after_separator = false;
    } else if (is_separator(c)) {
      if (!after_separator) out += ' ';
      after_separator = true;
    }
  }
  return std::string(trim(out));
}

double jaro_winkler(std::string_view a, std::string_view b) {
  const std::u32string x = to_code_points(a), y = to_code_points(b);
  const double j = jaro(x, y);
  if (j <= kWinklerBonusAbove) return j;
  size_t prefix = 0;
  while (prefix < kWinklerPrefixMax && prefix < x.size() && prefix < y.size() && x[prefix] == y[prefix]) ++prefix;
  return j + kWinklerScale * static_cast<double>(prefix) * (1.0 - j);
}

core::Result<std::optional<TitleSearchHit>> crossref_title_search(std::string_view title,
                                                                  const std::optional<std::string>& author) {
  const std::string_view trimmed = trim(title);
  if (char_count(trimmed) < kTitleSearchMinChars) {
    log("title too short for search: " + debug_quoted(trimmed));
    return std::optional<TitleSearchHit>{};
  }
  const std::string_view author_part = author ? trim(*author) : std::string_view();
  const std::string url = crossref_search_url(trimmed, author_part);
  log("title-search GET " + url);
  auto response = crossref_get(url, "CrossRef title search: ");
  if (!response) return std::move(response).take_error();
  if (response->status < 200 || response->status > 299) {
    log(fmt::format("title search HTTP {} for {}", response->status, debug_quoted(trimmed)));
    return core::err(fmt::format("CrossRef returned {}", response->status));
  }
  auto items = crossref_read_search_answer(response->body);
  if (!items) {
    log("title search parse failure: " + items.error());
    return core::err("Parse CrossRef JSON: " + items.error());
  }

  const std::string query = crossref_title_normalize(trimmed);
  CrMessage* best = nullptr;
  double best_score = 0;
  for (auto& item : *items) {
    if (item.title.empty() || item.title.front().empty() || !item.doi) continue;
    const double score = jaro_winkler(query, crossref_title_normalize(item.title.front()));
    log(fmt::format("candidate doi={} score={} title={}", debug_form(item.doi), score_text(score),
                    debug_quoted(core::utf8_cut(item.title.front(), 80))));
    if (!best || score > best_score) {
      best = &item;
      best_score = score;
    }
  }
  if (!best) {
    log("title search returned no usable candidates");
    return std::optional<TitleSearchHit>{};
  }
  if (best_score < kTitleMatchThreshold) {
    log(fmt::format("title search rejected best score {} < threshold {}", score_text(best_score),
                    score_text(kTitleMatchThreshold)));
    return std::optional<TitleSearchHit>{};
  }
  std::string doi = *best->doi;
  log(fmt::format("title search accepted doi={} score={}", doi, score_text(best_score)));
  return std::optional<TitleSearchHit>(TitleSearchHit{crossref_work_from_message(std::move(*best)), doi, best_score});
}

}  // namespace quillon::references
