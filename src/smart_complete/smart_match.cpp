#include "smart_complete/smart_match.h"

#include <algorithm>
#include <map>

#include <unicode/uchar.h>

#include "core/utf8.h"
#include "smart_complete/text_forms.h"

namespace quillon::smart_complete {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The split views are made in finish(), once the entry has its place.
void prepare_words(PreparedEntry& e, std::string_view text) {
  e.content_words = reduce_to_words(normalize_for_match(text));
}

void prepare_names(PreparedEntry& e, const std::string& name, const std::optional<std::string>& title) {
  e.name_norm = normalize_for_match(name);
  e.name_words = reduce_to_words(e.name_norm);
  if (title) {
    e.title_norm = normalize_for_match(*title);
    e.title_words = reduce_to_words(e.title_norm);
  }
}

void add_trigger(PreparedEntry& e, std::string_view written) {
  std::string t(trim_text(written));
  if (t.empty()) return;
  for (const auto& [w, n] : e.triggers)
    if (w == t) return;
  std::string norm = normalize_for_match(t);
  if (norm.empty()) return;
  e.triggers.emplace_back(std::move(t), std::move(norm));
}

// After the view members point into the entry's own strings, the entry must
// not move: lists are filled by index after reserving.
PreparedListPtr finish(PreparedList list) {
  std::map<std::string_view, std::vector<uint32_t>> words;
  for (uint32_t i = 0; i < list.entries.size(); ++i) {
    auto& e = list.entries[i];
    e.content_split = split_spaces(e.content_words);
    for (auto w : e.content_split) {
      auto& ids = words[w];
      if (ids.empty() || ids.back() != i) ids.push_back(i);
    }
  }
  list.postings.reserve(words.size());
  for (auto& [w, ids] : words) list.postings.emplace_back(w, std::move(ids));
  return std::make_shared<const PreparedList>(std::move(list));
}

}  // namespace

nlohmann::ordered_json snippet_match_serialize(const SnippetMatch& m) {
  nlohmann::ordered_json j;
  j["id"] = m.id;
  j["name"] = m.name;
  j["abbreviation"] = m.abbreviation;
  if (m.title) j["title"] = *m.title;
  if (m.content) j["content"] = *m.content;
  if (m.template_text) j["template"] = *m.template_text;
  j["type"] = m.type;
  j["tags"] = m.tags;
  if (m.username) j["username"] = *m.username;
  j["matchedByContent"] = m.matched_by_content;
  j["matchedBySmart"] = m.matched_by_smart;
  if (m.smart_shared_words) j["smartSharedWords"] = *m.smart_shared_words;
  j["matchedWordCount"] = m.matched_word_count;
  j["lineCount"] = m.line_count;
  if (m.folder_id) j["folderId"] = *m.folder_id;
  return j;
}

PreparedListPtr prepare_snippets(const std::vector<SnippetRecord>& list) {
  PreparedList out{EntryKind::Snippet, {}, {}};
  out.entries.reserve(list.size());
  for (const auto& s : list) {
    if (s.disabled) continue;
    PreparedEntry e;
    add_trigger(e, s.abbreviation);
    for (const auto& a : s.aliases) add_trigger(e, a);
    bool titled = s.title && !trim_text(*s.title).empty();
    if (e.triggers.empty() && !titled && trim_text(s.name).empty()) continue;
    e.id = s.id;
    e.name = s.name;
    e.abbreviation = s.abbreviation;
    e.title = s.title;
    e.content = s.content;
    e.tags = s.tags;
    e.folder_id = s.folder_id;
    e.use_count = s.use_count;
    e.line_count = rich_text_line_count(s.content);
    prepare_names(e, s.name, s.title);
    prepare_words(e, s.content);
    out.entries.push_back(std::move(e));
  }
  return finish(std::move(out));
}

PreparedListPtr prepare_genius(const std::vector<GeniusRecord>& list) {
  PreparedList out{EntryKind::Genius, {}, {}};
  out.entries.reserve(list.size());
  for (const auto& g : list) {
    if (g.disabled) continue;
    PreparedEntry e;
    e.id = g.id;
    e.name = g.title ? *g.title : g.abbreviation;
    e.abbreviation = g.abbreviation;
    e.title = g.title;
    e.template_text = g.template_text;
    e.tags = g.tags;
    e.folder_id = g.folder_id;
    e.use_count = g.use_count;
    e.line_count = rich_text_line_count(g.template_text);
    std::string norm = normalize_for_match(g.abbreviation);
    if (!norm.empty()) e.triggers.emplace_back(g.abbreviation, std::move(norm));
    // The title, or the abbreviation without one, stands for name and title.
    prepare_names(e, e.name, std::nullopt);
    prepare_words(e, g.template_text);
    out.entries.push_back(std::move(e));
  }
  return finish(std::move(out));
}

PreparedListPtr prepare_logins(const std::vector<LoginRecord>& list, EntryKind kind) {
  PreparedList out{kind, {}, {}};
  out.entries.reserve(list.size());
  for (const auto& l : list) {
    // Every vault entry takes part; unprotected passwords only when enabled.
    if (kind == EntryKind::UnprotectedPassword && l.disabled) continue;
    PreparedEntry e;
    e.id = l.id;
    e.name = l.name;
    e.abbreviation = l.abbreviation;
    e.tags = l.tags;
    e.username = l.username;
    e.use_count = l.use_count;
    std::string norm = normalize_for_match(l.abbreviation);
    if (!norm.empty()) e.triggers.emplace_back(l.abbreviation, std::move(norm));
    prepare_names(e, l.name, std::nullopt);
    out.entries.push_back(std::move(e));
  }
  return finish(std::move(out));
}

PreparedListPtr prepare_templates(const std::vector<TemplateRecord>& list) {
  PreparedList out{EntryKind::Template, {}, {}};
  out.entries.reserve(list.size());
  for (const auto& t : list) {
    if (t.disabled) continue;
    PreparedEntry e;
    e.id = t.id;
    e.name = t.name;
    e.abbreviation = t.abbreviation;
    e.content = t.preview;
    e.tags = t.tags;
    e.use_count = t.use_count;
    e.line_count = rich_text_line_count(t.preview);
    std::string norm = normalize_for_match(t.abbreviation);
    if (!norm.empty()) e.triggers.emplace_back(t.abbreviation, std::move(norm));
    prepare_names(e, t.name, std::nullopt);
    out.entries.push_back(std::move(e));
  }
  return finish(std::move(out));
}

uint32_t trailing_word_run(const std::vector<std::string_view>& w, const std::vector<std::string_view>& v) {
  size_t n = w.size();
  if (n < 2) return 0;
  size_t limit = std::min<size_t>(n, 8);
  size_t best = 0;
  for (size_t j = 0; j < v.size(); ++j) {
    if (!starts_with(v[j], w[n - 1])) continue;
    size_t k = 1;
    while (k < limit && k <= j && starts_with(v[j - k], w[n - 1 - k])) ++k;
    best = std::max(best, k);
  }
  return best < 2 ? 0 : static_cast<uint32_t>(best);
}

uint32_t trailing_word_run(const std::vector<std::string_view>& context_words, std::string_view candidate) {
  return trailing_word_run(context_words, split_spaces(candidate));
}

namespace {

// A kept record with its ranking keys; turned into a SnippetMatch only when
// it makes the cut.
struct Ranked {
  const PreparedEntry* entry;
  EntryKind kind;
  const std::string* best;
  bool exact, prefix, substring, name_or_title, content;
  uint32_t run;
};

const char* type_of(EntryKind kind) {
  switch (kind) {
    case EntryKind::Snippet: return "text";
    case EntryKind::Genius: return "genius";
    case EntryKind::Vault: return "vault";
    case EntryKind::UnprotectedPassword: return "unprotected_password";
    case EntryKind::Template: return "template";
  }
  return "text";
}

}  // namespace

std::vector<SnippetMatch> smart_match_candidates(std::string_view query, std::string_view context,
                                                 bool content_matching, const MatchCorpus& corpus,
                                                 size_t maximum) {
  std::vector<SnippetMatch> out;
  if (query.empty() || maximum == 0) return out;
  const std::string q(trim_text(normalize_for_match(query)));
  const std::string c(trim_text(reduce_to_words(normalize_for_match(context))));
  const std::vector<std::string_view> words = split_spaces(c);
  const bool by_content = content_matching && !c.empty();
  const bool runs = words.size() >= 2;
  const std::string_view last = runs ? words.back() : std::string_view();
  // A run ends in a word that starts with the last context word, so a text
  // without it as a substring has none.
  auto run_in = [&](const std::string& text, const std::vector<std::string_view>* split) -> uint32_t {
    if (text.find(last) == std::string::npos) return 0;
    return split ? trailing_word_run(words, *split) : trailing_word_run(words, text);
  };

  std::vector<Ranked> kept;
  std::vector<uint8_t> has_last;
  auto visit = [&](const PreparedListPtr& list) {
    if (!list) return;
    const EntryKind kind = list->kind;
    const bool rich = kind == EntryKind::Snippet || kind == EntryKind::Genius;
    // With two or more context words only the entries holding a word that
    // starts with the last one can hit by content or run.
    if (rich && runs) {
      has_last.assign(list->entries.size(), 0);
      auto it = std::lower_bound(list->postings.begin(), list->postings.end(), last,
                                 [](const auto& p, std::string_view w) { return p.first < w; });
      for (; it != list->postings.end() && starts_with(it->first, last); ++it)
        for (uint32_t i : it->second) has_last[i] = 1;
    }
    for (size_t idx = 0; idx < list->entries.size(); ++idx) {
      const auto& e = list->entries[idx];
      bool exact = false, prefix = false, substring = false;
      int best_strength = 0;
      const std::string* best = nullptr;
      for (const auto& [written, norm] : e.triggers) {
        int strength = 0;
        if (norm == q) strength = 3;
        else if (starts_with(norm, q)) strength = 2;
        else if (norm.find(q) != std::string::npos) strength = 1;
        exact |= strength == 3;
        prefix |= strength >= 2;
        substring |= strength >= 1;
        if (strength > best_strength) {
          best_strength = strength;
          best = &written;
        }
      }
      bool name_or_title = e.name_norm.find(q) != std::string::npos ||
                           (!e.title_norm.empty() && e.title_norm.find(q) != std::string::npos);
      bool content = false;
      uint32_t run = 0;
      if (rich) {
        if (by_content && (!runs || has_last[idx])) {
          content = e.content_words.find(c) != std::string::npos;
          if (runs) run = trailing_word_run(words, e.content_split);
        }
        if (runs) {
          run = std::max(run, run_in(e.name_words, nullptr));
          if (!e.title_words.empty()) run = std::max(run, run_in(e.title_words, nullptr));
        }
      }
      if (!(exact || prefix || substring || name_or_title || content || run != 0)) continue;
      kept.push_back({&e, kind, best, exact, prefix, substring, name_or_title, content, run});
    }
  };
  visit(corpus.snippets);
  visit(corpus.genius);
  visit(corpus.vault);
  visit(corpus.unprotected);
  visit(corpus.templates);

  std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
    if (a.exact != b.exact) return a.exact;
    if (a.run != b.run) return a.run > b.run;
    if (a.prefix != b.prefix) return a.prefix;
    if (a.substring != b.substring) return a.substring;
    if (a.name_or_title != b.name_or_title) return a.name_or_title;
    if (a.content != b.content) return a.content;
    return a.entry->use_count > b.entry->use_count;
  });
  const size_t n = std::min(maximum, kept.size());
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Ranked& r = kept[i];
    const PreparedEntry& e = *r.entry;
    SnippetMatch m;
    m.id = e.id;
    m.name = e.name;
    m.abbreviation = r.best ? *r.best : e.abbreviation;
    m.title = e.title;
    m.content = e.content;
    m.template_text = e.template_text;
    m.type = type_of(r.kind);
    m.tags = e.tags;
    m.username = e.username;
    m.folder_id = e.folder_id;
    m.line_count = e.line_count;
    m.matched_by_content = r.content && !(r.exact || r.prefix || r.substring || r.name_or_title);
    m.matched_word_count = r.run;
    m.exact = r.exact;
    m.prefix = r.prefix;
    m.substring = r.substring;
    m.name_or_title = r.name_or_title;
    m.content_hit = r.content;
    m.word_run = r.run;
    m.use_count = e.use_count;
    out.push_back(std::move(m));
  }
  return out;
}

uint32_t rich_text_line_count(std::string_view text) {
  if (text.empty()) return 1;
  static const char* kBreaks[] = {"<br>", "<br/>", "<br />", "<BR>", "<BR/>", "<BR />",
                                  "</p>", "</P>", "</div>", "</DIV>", "</li>", "</LI>"};
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      bool replaced = false;
      for (const char* b : kBreaks) {
        std::string_view bv(b);
        if (text.substr(i, bv.size()) == bv) {
          plain.push_back('\n');
          i += bv.size();
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
      size_t e = text.find('>', i);
      if (e != std::string_view::npos) {
        i = e + 1;
        continue;
      }
    }
    plain.push_back(text[i++]);
  }
  uint32_t lines = 0;
  size_t start = 0;
  while (start <= plain.size()) {
    size_t e = plain.find('\n', start);
    if (e == std::string::npos) e = plain.size();
    if (!trim_text(std::string_view(plain).substr(start, e - start)).empty()) ++lines;
    start = e + 1;
  }
  return std::max<uint32_t>(lines, 1);
}

std::set<std::string> smart_word_set(std::string_view text, uint32_t min_len) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, 2) == "{{") {
      size_t e = text.find("}}", i + 2);
      if (e != std::string_view::npos) {
        clean.push_back(' ');
        i = e + 2;
        continue;
      }
    }
    if (text[i] == '<') {
      size_t e = text.find('>', i);
      if (e != std::string_view::npos) {
        clean.push_back(' ');
        i = e + 1;
        continue;
      }
    }
    if (text[i] == '&') {
      size_t j = i + 1;
      size_t end = std::min(text.size(), i + 9);
      while (j < end) {
        char ch = text[j];
        bool name_char = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '#';
        if (!name_char) break;
        ++j;
      }
      if (j < end && text[j] == ';' && j > i + 1) {
        clean.push_back(' ');
        i = j + 1;
        continue;
      }
    }
    clean.push_back(text[i++]);
  }
  std::string words = reduce_to_words(normalize_for_match(clean));
  std::set<std::string> out;
  for (auto w : split_spaces(words))
    if (core::utf8_char_count(w) > min_len) out.emplace(w);
  return out;
}

std::optional<size_t> trailing_phrase_match(std::string_view line, const std::vector<std::string>& candidates) {
  // Word starts of the line, after its leading white space.
  std::vector<size_t> starts;
  bool prev_space = true;
  for (size_t i = 0; i < line.size();) {
    size_t at = i;
    char32_t c = next_char(line, i);
    bool space = is_space_char(c);
    if (!space && prev_space) starts.push_back(at);
    prev_space = space;
  }
  std::string_view l = line;
  if (starts.size() < 2) return std::nullopt;
  std::vector<std::string> cand_words;
  std::vector<std::vector<std::string_view>> cand_split;
  cand_words.reserve(candidates.size());
  for (const auto& c : candidates) cand_words.push_back(reduce_to_words(normalize_for_match(c)));
  for (const auto& w : cand_words) cand_split.push_back(split_spaces(w));
  for (size_t k = std::min<size_t>(starts.size(), 8); k >= 2; --k) {
    std::string_view suffix = l.substr(starts[starts.size() - k]);
    std::string suffix_words = reduce_to_words(normalize_for_match(suffix));
    auto sw = split_spaces(suffix_words);
    if (sw.size() < 2) continue;
    for (const auto& cw : cand_split) {
      if (cw.empty() || cw.size() < sw.size()) continue;
      for (size_t p = 0; p + sw.size() <= cw.size(); ++p) {
        bool all = true;
        for (size_t i = 0; i < sw.size() && all; ++i) all = starts_with(cw[p + i], sw[i]);
        if (all) return core::utf8_char_count(suffix);
      }
    }
  }
  return std::nullopt;
}

}  // namespace quillon::smart_complete
