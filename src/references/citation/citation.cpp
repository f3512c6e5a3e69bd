#include "references/citation/citation.h"

#include <unicode/uchar.h>

#include <vector>

#include "core/utf8.h"

namespace quillon::references {

namespace {

// The words of a text split at Unicode white space.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    if (size_t n = core::utf8_space_at(s, i)) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
      i += n;
    } else {
      if (start == std::string_view::npos) start = i;
      ++i;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// The first character of a word, as it is.
std::string_view initial(std::string_view word) {
  return word.empty() ? word : word.substr(0, core::utf8_decode(word, 0).len);
}

bool has_alphabetic(std::string_view word) {
  for (size_t i = 0; i < word.size();) {
    core::Utf8Char c = core::utf8_decode(word, i);
    if (c.valid && u_hasBinaryProperty(static_cast<UChar32>(c.cp), UCHAR_ALPHABETIC)) return true;
    i += c.len;
  }
  return false;
}

std::string_view strip_trailing_periods(std::string_view s) {
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

std::string join(const std::vector<std::string>& parts, size_t count, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string opt_text(const std::optional<std::string>& v, std::string_view before = "", std::string_view after = "") {
  if (!v) return "";
  return std::string(before) + *v + std::string(after);
}

std::string apa_name(const Author& a) {
  if (a.family.empty()) return a.given;
  std::string initials;
  for (auto w : words(a.given)) {
    if (!initials.empty()) initials += ' ';
    initials += initial(w);
    initials += '.';
  }
  if (initials.empty()) return a.family;
  return a.family + ", " + initials;
}

std::string apa(const Paper& p) {
  std::string out;
  if (p.authors.empty()) {
    out = "Anonymous.";
  } else {
    std::vector<std::string> names;
    for (const auto& a : p.authors) names.push_back(apa_name(a));
    size_t n = names.size();
    std::string list;
    if (n == 1) list = names[0];
    else if (n <= 20) list = join(names, n - 1, ", ") + ", & " + names[n - 1];
    else list = join(names, 19, ", ") + ", \u2026 " + names[n - 1];
    out = std::string(strip_trailing_periods(list)) + ".";
  }
  if (p.year) out += " (" + std::to_string(*p.year) + ").";
  out += " " + std::string(strip_trailing_periods(p.title)) + ".";
  out += opt_text(p.journal, " *", "*");
  if (p.volume) out += ", *" + *p.volume + "*" + opt_text(p.issue, "(", ")");
  out += opt_text(p.pages, ", ");
  // The title already closes with a period when no journal follows it.
  if (p.doi) out += (out.ends_with('.') ? " " : ". ") + std::string(kDoiResolver) + *p.doi;
  // A citation with nothing after the title already ends with its period.
  if (!out.ends_with('.')) out += ".";
  return out;
}

std::string vancouver_name(const Author& a) {
  if (a.family.empty()) return a.given;
  std::string initials;
  for (auto w : words(a.given)) initials += initial(w);
  if (initials.empty()) return a.family;
  return a.family + " " + initials;
}

std::string vancouver(const Paper& p, bool ama) {
  std::string authors;
  if (p.authors.empty()) {
    authors = "Anonymous";
  } else {
    std::vector<std::string> names;
    for (const auto& a : p.authors) names.push_back(vancouver_name(a));
    authors = join(names, 6, ", ");
    if (names.size() > 6) authors += ", et al";
  }
  std::string journal = ama ? opt_text(p.journal, "*", "*") : opt_text(p.journal);
  std::string year = p.year ? std::to_string(*p.year) : "";
  return authors + ". " + std::string(strip_trailing_periods(p.title)) + ". " + journal + ". " + year + ";" +
         opt_text(p.volume) + opt_text(p.issue, "(", ")") + opt_text(p.pages, ":") + "." +
         opt_text(p.doi, " doi:");
}

std::string bibtex_key(const Paper& p) {
  std::string raw;
  if (p.authors.empty()) raw = "anon";
  else raw = p.authors[0].family.empty() ? p.authors[0].given : p.authors[0].family;
  raw += p.year ? std::to_string(*p.year) : "nd";
  std::string word = "paper";
  for (auto w : words(p.title)) {
    if (has_alphabetic(w)) {
      word = std::string(w);
      break;
    }
  }
  raw += word;
  std::string key;
  for (char c : raw)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') key += c;
  return key;
}

std::string bibtex(const Paper& p) {
  std::vector<std::string> names;
  for (const auto& a : p.authors) {
    if (a.given.empty()) names.push_back(a.family);
    else if (a.family.empty()) names.push_back(a.given);
    else names.push_back(a.family + ", " + a.given);
  }
  std::string author_list = join(names, names.size(), " and ");
  std::string title;
  for (char c : p.title)
    if (c != '{' && c != '}') title += c;
  std::string out = "@article{" + bibtex_key(p) + ",\n";
  out += "  title   = {" + title + "},\n";
  if (!author_list.empty()) out += "  author  = {" + author_list + "},\n";
  out += opt_text(p.journal, "  journal = {", "},\n");
  if (p.year) out += "  year    = {" + std::to_string(*p.year) + "},\n";
  out += opt_text(p.volume, "  volume  = {", "},\n");
  out += opt_text(p.issue, "  number  = {", "},\n");
  out += opt_text(p.pages, "  pages   = {", "},\n");
  out += opt_text(p.doi, "  doi     = {", "},\n");
  return out + "}";
}

}  // namespace

std::optional<CitationStyle> citation_style_parse(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "apa") return CitationStyle::Apa;
  if (lower == "vancouver") return CitationStyle::Vancouver;
  if (lower == "ama") return CitationStyle::Ama;
  if (lower == "bibtex") return CitationStyle::Bibtex;
  return std::nullopt;
}

std::string citation_format(const Paper& paper, CitationStyle style) {
  switch (style) {
    case CitationStyle::Apa: return apa(paper);
    case CitationStyle::Vancouver: return vancouver(paper, false);
    case CitationStyle::Ama: return vancouver(paper, true);
    case CitationStyle::Bibtex: return bibtex(paper);
  }
  return {};
}

}  // namespace quillon::references
