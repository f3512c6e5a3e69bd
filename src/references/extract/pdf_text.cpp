#include "references/extract/pdf_text.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "app/logger.h"
#include "core/utf8.h"
#include "references/extract/debug_form.h"
#include "references/extract/line_tests.h"
#include "references/extract/pdfium_locate.h"
#include "references/extract/poppler_text.h"
#include "references/extract/text_patterns.h"
#include "references/extract/text_util.h"

namespace quillon::references {

namespace {

constexpr const char* kTarget = "references/extract";
constexpr int kMaxDoiRepairPasses = 5;
constexpr size_t kTitleLines = 50;
constexpr size_t kMaxTitleLinesAppended = 2;
constexpr size_t kMaxAppendedLineChars = 120;
constexpr size_t kLongCandidateChars = 221;
constexpr size_t kMinTitleChars = 15;
constexpr size_t kMaxTitleChars = 300;
constexpr size_t kLoggedTitleBytes = 80;

// Closes what PDFium opened when a scope ends, also on a failure path.
template <class H>
struct Closer {
  H handle;
  void (*close)(H);
  ~Closer() {
    if (handle) close(handle);
  }
};

core::Result<std::pair<std::string, uint32_t>> pdfium_raw_text_unguarded(const std::filesystem::path& path) {
  auto bound = pdfium_bindings();
  if (!bound) return core::err(bound.error());
  const auto& lib = **bound;
  const auto& api = lib.api();
  Closer<pdfium::FPDF_DOCUMENT> doc{api.FPDF_LoadDocument(path.c_str(), nullptr), api.FPDF_CloseDocument};
  if (!doc.handle) return core::err("pdfium load: " + lib.last_error());
  int pages = api.FPDF_GetPageCount(doc.handle);
  if (pages < 0) pages = 0;
  std::string raw;
  for (int i = 0; i < pages; ++i) {
    Closer<pdfium::FPDF_PAGE> page{api.FPDF_LoadPage(doc.handle, i), api.FPDF_ClosePage};
    if (!page.handle) return core::err("pdfium page text: " + lib.page_error());
    Closer<pdfium::FPDF_TEXTPAGE> text{api.FPDFText_LoadPage(page.handle), api.FPDFText_ClosePage};
    if (!text.handle) return core::err("pdfium page text: " + lib.page_error());
    double w = std::max(0.0f, api.FPDF_GetPageWidthF(page.handle));
    double h = std::max(0.0f, api.FPDF_GetPageHeightF(page.handle));
    int n = api.FPDFText_GetBoundedText(text.handle, 0, h, w, 0, nullptr, 0);
    if (n <= 0) continue;
    std::vector<unsigned short> units(static_cast<size_t>(n));
    int got = api.FPDFText_GetBoundedText(text.handle, 0, h, w, 0, units.data(), n);
    if (got != n)
      throw std::runtime_error("bounded text length changed from " + std::to_string(n) + " to " + std::to_string(got));
    std::u16string_view page_units(reinterpret_cast<const char16_t*>(units.data()), units.size());
    std::string page_text = core::utf16_valid(page_units) ? core::u16_to_utf8(page_units) : std::string();
    if (page_text.empty()) continue;
    raw += page_text;
    raw += '\n';
  }
  return std::make_pair(std::move(raw), static_cast<uint32_t>(pages));
}

// The DOI pass: each broken DOI whose tail looks like the rest of it joined.
std::string repair_pass(const std::string& flat) {
  const auto& split = patterns::split_doi();
  return split.replace_all(flat, [&](const Pattern::Match& m) {
    std::string_view head = m.group(flat, 1);
    std::string_view tail = m.group(flat, 2);
    std::string whole(m.group(flat, 0));
    if (tail.empty() || tail.front() == '(') return whole;
    if (tail.front() == ')' && !head.ends_with('(')) return whole;
    std::string lt = lower(tail);
    if (lt.find("issn") != std::string::npos || lt.find("isbn") != std::string::npos) return whole;
    std::u32string chars = to_code_points(tail);
    size_t digits = 0;
    bool upper_or_digit = true;
    for (char32_t c : chars) {
      bool digit = c >= '0' && c <= '9';
      digits += digit ? 1 : 0;
      upper_or_digit = upper_or_digit && (digit || (c >= 'A' && c <= 'Z'));
    }
    bool mostly_digits = 2 * digits >= chars.size();
    bool short_code = chars.size() <= 16 && upper_or_digit;
    if (!mostly_digits && !short_code) return whole;
    return std::string(head) + std::string(tail);
  });
}

bool ends_with_sentence_end(std::string_view s) { return s.ends_with('.') || s.ends_with('?') || s.ends_with('!'); }

}  // namespace

core::Result<std::pair<std::string, uint32_t>> pdfium_extract_raw_text(const std::filesystem::path& path) {
  try {
    return pdfium_raw_text_unguarded(path);
  } catch (const std::exception& e) {
    return core::err(std::string("pdfium panicked: ") + e.what());
  } catch (...) {
    return core::err("pdfium panicked: unknown panic payload");
  }
}

std::string clean_text(std::string_view raw) {
  std::string text = core::utf8_lossy(raw);
  text = patterns::hyphenation().replace_all(text, [&](const Pattern::Match& m) {
    return std::string(m.group(text, 1)) + std::string(m.group(text, 2));
  });
  text = patterns::page_number_line().replace_all(text, "");
  text = patterns::blank_run().replace_all(text, "\n\n");
  return std::string(trim(text));
}

std::string markdown_body(std::string_view plain) {
  std::string out;
  out.reserve(plain.size());
  std::vector<std::string_view> paragraph;
  auto flush = [&] {
    if (paragraph.empty()) return;
    std::string joined;
    for (auto line : paragraph)
      for (auto w : words(line)) {
        if (!joined.empty()) joined += ' ';
        joined += w;
      }
    if (!joined.empty()) out += joined + "\n\n";
    paragraph.clear();
  };
  for (auto raw_line : lines(plain)) {
    std::string_view line = trim(raw_line);
    if (line.empty()) {
      flush();
      continue;
    }
    auto m = patterns::section_heading().find(line);
    if (m && m->start() == 0 && m->end() == line.size()) {
      flush();
      out += "## " + upper_first(m->group(line, 1)) + "\n\n";
      continue;
    }
    paragraph.push_back(line);
  }
  flush();
  return out;
}

std::string tidy_doi(std::string_view doi) {
  auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (!doi.empty() && !alnum(doi.back())) {
    // Drop the whole last character, not a byte of it.
    doi = doi.substr(0, core::utf8_char_start(doi, doi.size() - 1));
  }
  std::string out(doi);
  for (std::string_view ending : {".pdf", ".html", ".xml"}) {
    if (out.size() >= ending.size() && lower(std::string_view(out).substr(out.size() - ending.size())) == ending)
      out.resize(out.size() - ending.size());
  }
  return out;
}

std::optional<std::string> find_doi(std::string_view plain) {
  std::string flat;
  bool first = true;
  for (auto line : lines(plain)) {
    if (!first) flat += ' ';
    flat += trim(line);
    first = false;
  }
  for (int pass = 0; pass < kMaxDoiRepairPasses; ++pass) {
    std::string next = repair_pass(flat);
    if (next == flat) break;
    flat = std::move(next);
  }
  if (auto m = patterns::doi_with_prefix().find(flat)) return tidy_doi(m->group(flat, 1));
  if (auto m = patterns::bare_doi().find(flat)) return tidy_doi(m->group(flat, 0));
  return std::nullopt;
}

std::optional<std::string> guess_title(std::string_view plain) {
  std::vector<std::string_view> top;
  for (auto line : lines(plain)) {
    std::string_view t = trim(line);
    if (t.empty()) continue;
    top.push_back(t);
    if (top.size() == kTitleLines) break;
  }
  size_t i = 0;
  while (true) {
    while (i < top.size() && is_front_matter_noise(top[i])) ++i;
    if (i >= top.size()) return std::nullopt;
    std::string candidate(top[i]);
    size_t used = 1;
    for (size_t appended = 0; appended < kMaxTitleLinesAppended; ++appended) {
      if (i + used >= top.size()) break;
      std::string_view next = top[i + used];
      if (is_front_matter_noise(next) || ends_with_sentence_end(candidate) || is_author_list(next) ||
          is_affiliation_line(next) || char_count(next) > kMaxAppendedLineChars)
        break;
      candidate += ' ';
      candidate += next;
      ++used;
      if (char_count(candidate) >= kLongCandidateChars) break;
    }
    size_t n = char_count(candidate);
    if (n >= kMinTitleChars && n <= kMaxTitleChars && !is_author_list(candidate) && !is_affiliation_line(candidate))
      return candidate;
    i += used;
  }
}

std::optional<std::string> find_abstract(std::string_view markdown) {
  auto is_abstract_heading = [](std::string_view line) {
    constexpr std::string_view kHeading = "## abstract";
    if (line.size() != kHeading.size()) return false;
    for (size_t k = 0; k < line.size(); ++k) {
      char c = line[k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kHeading[k]) return false;
    }
    return true;
  };
  bool inside = false;
  std::string text;
  for (auto line : lines(markdown)) {
    if (!inside) {
      inside = is_abstract_heading(line);
      continue;
    }
    if (line.starts_with("## ")) break;
    text += line;
    text += '\n';
  }
  std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

core::Result<ExtractedText> pdf_extract_text(const std::filesystem::path& path) {
  ExtractedText out;
  std::string raw;
  const std::string builtin = kBuiltInExtractor;
  if (!pdfium_available()) {
    auto text = pdf_extract_fallback(path);
    if (!text) return core::err(text.error());
    raw = std::move(*text);
    out.method = builtin;
  } else if (auto pdfium = pdfium_extract_raw_text(path); pdfium) {
    raw = std::move(pdfium->first);
    out.page_count = pdfium->second;
    out.method = "pdfium";
  } else {
    app::session_log_line(app::LogLevel::Info, kTarget,
                          "pdfium extract failed (" + pdfium.error() + "), falling back to " + builtin);
    auto text = pdf_extract_fallback(path);
    if (!text) return core::err(text.error());
    raw = std::move(*text);
    out.method = builtin + " (fallback)";
  }

  out.plain_text = clean_text(raw);
  out.markdown_body = markdown_body(out.plain_text);
  out.doi = find_doi(out.plain_text);
  out.title_guess = guess_title(out.plain_text);
  out.abstract = find_abstract(out.markdown_body);

  std::optional<std::string> logged_title;
  if (out.title_guess) logged_title = std::string(core::utf8_cut(*out.title_guess, kLoggedTitleBytes));
  app::session_log_line(
      app::LogLevel::Info, kTarget,
      "extract via " + out.method + ": raw_chars=" + std::to_string(raw.size()) +
          " cleaned_chars=" + std::to_string(out.plain_text.size()) +
          " pages=" + (out.page_count ? "Some(" + std::to_string(*out.page_count) + ")" : std::string("None")) +
          " doi=" + debug_form(out.doi) + " title_guess=" + debug_form(logged_title));
  return out;
}

}  // namespace quillon::references
