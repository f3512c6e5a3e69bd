#include "references/extract/paper_decisions.h"

#include <algorithm>
#include <array>

#include "references/extract/line_tests.h"
#include "references/extract/text_patterns.h"
#include "references/extract/text_util.h"

namespace quillon::references {

namespace {

constexpr size_t kMinTitleChars = 10;
constexpr size_t kMaxTitleChars = 300;
constexpr size_t kMaxDigestLikeChars = 19;
constexpr size_t kMinSearchableChars = 15;
constexpr size_t kHeadChars = 8000;
constexpr size_t kTailChars = 4000;

constexpr std::array<std::string_view, 6> kPlaceholderStarts = {
    "microsoft word - ", "microsoft powerpoint - ", "untitled", "document1", "document ", "untitled.",
};
constexpr std::array<std::string_view, 9> kFileEndings = {
    ".indd", ".docx", ".doc", ".tex", ".rtf", ".pages", ".odt", ".pptx", ".key",
};
constexpr std::array<std::string_view, 8> kPresentationPrograms = {
    "powerpoint", "keynote", "beamer", "impress", "google slides", "slidesgo", "reveal.js", "prezi",
};

struct WorkTypeKind {
  std::string_view type;
  PaperKind kind;
};
constexpr std::array<WorkTypeKind, 15> kWorkTypes = {{
    {"journal-article", PaperKind::Paper}, {"proceedings-article", PaperKind::Paper},
    {"posted-content", PaperKind::Paper},  {"book", PaperKind::Book},
    {"monograph", PaperKind::Book},        {"edited-book", PaperKind::Book},
    {"reference-book", PaperKind::Book},   {"book-chapter", PaperKind::Book},
    {"book-part", PaperKind::Book},        {"book-section", PaperKind::Book},
    {"book-track", PaperKind::Book},       {"dissertation", PaperKind::Thesis},
    {"report", PaperKind::Report},         {"report-series", PaperKind::Report},
    {"report-component", PaperKind::Report},
}};

bool is_hex_or_dash(char32_t c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool names_presentation_program(const std::optional<std::string>& entry) {
  if (!entry) return false;
  std::string l = lower(*entry);
  return std::any_of(kPresentationPrograms.begin(), kPresentationPrograms.end(),
                     [&](std::string_view name) { return l.find(name) != std::string::npos; });
}

// The first `n` characters, as bytes of the text.
std::string_view first_chars(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

std::string_view last_chars(std::string_view text, size_t n) {
  size_t total = char_count(text);
  if (total <= n) return text;
  std::string_view skipped = first_chars(text, total - n);
  return text.substr(skipped.size());
}

bool has_isbn(std::string_view text) {
  for (const auto& m : patterns::isbn().find_all(text)) {
    size_t kept = 0;
    for (char c : m.group(text, 1)) kept += ((c >= '0' && c <= '9') || c == 'X' || c == 'x') ? 1 : 0;
    if (kept == 10 || kept == 13) return true;
  }
  return false;
}

}  // namespace

bool title_is_plausible(std::string_view title) {
  std::string_view s = trim(title);
  std::string l = lower(s);
  std::u32string chars = to_code_points(s);
  size_t n = chars.size();
  if (n < kMinTitleChars || n > kMaxTitleChars) return false;
  for (auto start : kPlaceholderStarts)
    if (l.starts_with(start)) return false;
  for (auto ending : kFileEndings)
    if (l.find(ending) != std::string::npos) return false;
  if (s.find('\\') != std::string_view::npos || s.starts_with('/') || s.find("://") != std::string_view::npos ||
      l.starts_with("www.") || is_citation_like(l))
    return false;
  if (s.find(' ') == std::string_view::npos && std::all_of(chars.begin(), chars.end(), is_hex_or_dash) &&
      n > kMaxDigestLikeChars)
    return false;
  size_t letters = std::count_if(chars.begin(), chars.end(), is_letter);
  return n <= 2 * letters;
}

std::string paper_title_choose(const PdfMetadata& metadata, const std::optional<std::string>& title_guess,
                               std::string_view file_name) {
  if (metadata.title && title_is_plausible(*metadata.title)) return std::string(trim(*metadata.title));
  if (title_guess && !trim(*title_guess).empty()) return std::string(trim(*title_guess));
  return std::string(file_name);
}

bool title_is_searchable(std::string_view title, std::string_view file_name) {
  std::string_view t = trim(title);
  return !t.empty() && t != file_name && char_count(t) >= kMinSearchableChars && title_is_plausible(t);
}

std::optional<std::string> author_search_key(std::string_view author) {
  std::string_view first = author.substr(0, std::min(author.find_first_of(";,&"), author.size()));
  first = trim(first);
  if (first.empty()) return std::nullopt;
  std::optional<std::string_view> longest;
  for (auto w : words(first)) {
    if (w.size() < 3 || w.ends_with('.')) continue;
    if (!longest || w.size() >= longest->size()) longest = w;
  }
  if (!longest) return std::nullopt;
  std::u32string chars = to_code_points(*longest);
  auto b = std::find_if(chars.begin(), chars.end(), is_letter);
  auto e = std::find_if(chars.rbegin(), chars.rend(), is_letter).base();
  if (b >= e || static_cast<size_t>(e - b) < 3) return std::nullopt;
  // Cut the UTF-8 text at the same characters.
  size_t skip_front = static_cast<size_t>(b - chars.begin());
  size_t keep = static_cast<size_t>(e - b);
  std::string_view rest = longest->substr(first_chars(*longest, skip_front).size());
  return std::string(first_chars(rest, keep));
}

bool pdf_is_slide_deck(const PdfMetadata& metadata) {
  return names_presentation_program(metadata.producer) || names_presentation_program(metadata.creator);
}

PaperKind crossref_work_kind(std::string_view plain_text, std::string_view markdown_body,
                             std::optional<uint32_t> page_count, const std::optional<std::string>& work_type,
                             const PdfMetadata* metadata) {
  if (metadata && pdf_is_slide_deck(*metadata)) return PaperKind::Slides;
  if (work_type) {
    std::string t = lower(*work_type);
    for (const auto& w : kWorkTypes)
      if (t == w.type) return w.kind;
  }
  std::string_view head = first_chars(plain_text, kHeadChars);
  std::string_view tail = last_chars(plain_text, kTailChars);
  if (patterns::thesis().matches(head)) return PaperKind::Thesis;
  if (has_isbn(head) || has_isbn(tail)) return PaperKind::Book;

  int book = 0, short_doc = 0, report = 0;
  if (page_count) {
    uint32_t p = *page_count;
    if (p > 200) book = 3;
    else if (p > 80) book = 2;
    else if (p < 30) short_doc = 2;
  }
  if (patterns::report_heading().matches(head)) report += 3;
  if (patterns::report_number().matches(head)) report += 2;
  if (patterns::table_of_contents().matches(markdown_body) && patterns::chapter_heading().matches(markdown_body))
    book += 2;
  if (patterns::book_front_matter().matches(head) || patterns::book_front_matter().matches(tail)) book += 2;
  int doi = patterns::bare_doi().matches(head) ? 1 : 0;

  if (report >= 3 && report >= book) return PaperKind::Report;
  if (book >= 3 && book > short_doc + doi) return PaperKind::Book;
  return PaperKind::Paper;
}

}  // namespace quillon::references
