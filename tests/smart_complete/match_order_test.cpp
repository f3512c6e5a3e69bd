// The indexed ranking gives the suggestions of a plain scan, in the same
// order: a fixed collection (words that share prefixes, accents, aliases,
// titles, use counts, every kind of list) and many queries and contexts,
// each ranked by the matcher and by a scan over every record that follows
// the ranking rules to the letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "smart_complete/smart_match.h"
#include "smart_complete/text_forms.h"

namespace quillon::smart_complete {
namespace {

// One record as the scan sees it.
struct ScanEntry {
  std::string id, type;
  std::string abbreviation;
  std::vector<std::pair<std::string, std::string>> triggers;  // written, normal
  std::string name_norm, title_norm, name_words, title_words, content_words;
  bool rich = false;
  uint32_t use_count = 0;
};

std::vector<std::string> scan(const std::vector<ScanEntry>& entries, std::string_view query, std::string_view context,
                              bool content_matching, size_t maximum) {
  if (query.empty() || maximum == 0) return {};
  const std::string q(trim_text(normalize_for_match(query)));
  const std::string c(trim_text(reduce_to_words(normalize_for_match(context))));
  const auto words = split_spaces(c);
  const bool by_content = content_matching && !c.empty();
  const bool runs = words.size() >= 2;
  struct Kept {
    const ScanEntry* e;
    std::string best;
    bool exact, prefix, substring, name_or_title, content;
    uint32_t run;
  };
  std::vector<Kept> kept;
  for (const auto& e : entries) {
    Kept k{&e, e.abbreviation, false, false, false, false, false, 0};
    int best = 0;
    for (const auto& [written, norm] : e.triggers) {
      int strength = norm == q ? 3 : norm.starts_with(q) ? 2 : norm.find(q) != std::string::npos ? 1 : 0;
      k.exact |= strength == 3;
      k.prefix |= strength >= 2;
      k.substring |= strength >= 1;
      if (strength > best) best = strength, k.best = written;
    }
    k.name_or_title = e.name_norm.find(q) != std::string::npos ||
                      (!e.title_norm.empty() && e.title_norm.find(q) != std::string::npos);
    if (e.rich) {
      if (by_content) {
        k.content = e.content_words.find(c) != std::string::npos;
        if (runs) k.run = trailing_word_run(words, e.content_words);
      }
      if (runs) {
        k.run = std::max(k.run, trailing_word_run(words, e.name_words));
        k.run = std::max(k.run, trailing_word_run(words, e.title_words));
      }
    }
    if (k.exact || k.prefix || k.substring || k.name_or_title || k.content || k.run) kept.push_back(std::move(k));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.exact != b.exact) return a.exact;
    if (a.run != b.run) return a.run > b.run;
    if (a.prefix != b.prefix) return a.prefix;
    if (a.substring != b.substring) return a.substring;
    if (a.name_or_title != b.name_or_title) return a.name_or_title;
    if (a.content != b.content) return a.content;
    return a.e->use_count > b.e->use_count;
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < std::min(maximum, kept.size()); ++i) {
    const auto& k = kept[i];
    out.push_back(k.e->type + ":" + k.e->id + ":" + k.best + ":" + std::to_string(k.run) + ":" +
                  (k.content && !(k.exact || k.prefix || k.substring || k.name_or_title) ? "c" : "-"));
  }
  return out;
}

std::vector<std::string> ranked(const MatchCorpus& corpus, std::string_view query, std::string_view context,
                                bool content_matching, size_t maximum) {
  std::vector<std::string> out;
  for (const auto& m : smart_match_candidates(query, context, content_matching, corpus, maximum))
    out.push_back(m.type + ":" + m.id + ":" + m.abbreviation + ":" + std::to_string(m.matched_word_count) + ":" +
                  (m.matched_by_content ? "c" : "-"));
  return out;
}

const char* kWords[] = {"thank", "thanks", "than", "you", "your", "yours", "for", "form", "format", "report",
                        "reply", "re", "café", "Cafe", "naïve", "meeting", "meet", "agenda", "please", "pleased",
                        "confirm", "details", "detail", "signature", "sig", "x", "invoice", "in", "2024", "déjà"};

struct Collection {
  std::vector<SnippetRecord> snippets;
  std::vector<GeniusRecord> genius;
  std::vector<LoginRecord> logins;
  std::vector<TemplateRecord> templates;
  std::vector<ScanEntry> scan;  // every kept record, in the lists' order
};

Collection make_collection() {
  std::mt19937 rng(5);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto word = [&] { return std::string(kWords[pick(static_cast<int>(std::size(kWords)))]); };
  auto text = [&](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += (i ? (pick(6) ? " " : ", ") : "") + word();
    return t;
  };
  Collection c;
  for (int i = 0; i < 400; ++i) {
    SnippetRecord s;
    s.id = "s" + std::to_string(i);
    s.name = pick(5) ? text(1 + pick(3)) : "";
    s.abbreviation = pick(8) ? (pick(3) ? ";" : "") + word().substr(0, 1 + pick(4)) + std::to_string(pick(30)) : " ";
    if (pick(4) == 0) s.aliases = {word(), " " + word() + " ", s.abbreviation};
    if (pick(3) == 0) s.title = text(1 + pick(4));
    s.content = pick(6) ? text(3 + pick(25)) : "";
    s.use_count = static_cast<uint32_t>(pick(4));
    s.disabled = pick(15) == 0;
    c.snippets.push_back(std::move(s));
  }
  for (int i = 0; i < 40; ++i) {
    GeniusRecord g;
    g.id = "g" + std::to_string(i);
    g.abbreviation = word() + std::to_string(i % 7);
    if (pick(2)) g.title = text(2);
    g.template_text = text(4 + pick(10));
    g.use_count = static_cast<uint32_t>(pick(4));
    g.disabled = pick(10) == 0;
    c.genius.push_back(std::move(g));
  }
  for (int i = 0; i < 30; ++i) {
    LoginRecord l;
    l.id = "l" + std::to_string(i);
    l.name = text(2);
    l.abbreviation = word() + "pw";
    l.use_count = static_cast<uint32_t>(pick(4));
    l.disabled = pick(5) == 0;
    c.logins.push_back(std::move(l));
  }
  for (int i = 0; i < 30; ++i) {
    TemplateRecord t;
    t.id = "t" + std::to_string(i);
    t.name = text(2);
    t.abbreviation = "t" + word();
    t.preview = text(5);
    t.use_count = static_cast<uint32_t>(pick(4));
    t.disabled = pick(8) == 0;
    c.templates.push_back(std::move(t));
  }

  // The scan's view of the same records: what a prepared list keeps of each.
  auto names = [](ScanEntry& e, const std::string& name, const std::optional<std::string>& title) {
    e.name_norm = normalize_for_match(name);
    e.name_words = reduce_to_words(e.name_norm);
    if (title) {
      e.title_norm = normalize_for_match(*title);
      e.title_words = reduce_to_words(e.title_norm);
    }
  };
  auto trigger = [](ScanEntry& e, std::string_view written, bool trimmed) {
    std::string t(trimmed ? trim_text(written) : written);
    if (t.empty() && trimmed) return;
    for (const auto& [w, n] : e.triggers)
      if (trimmed && w == t) return;
    std::string norm = normalize_for_match(t);
    if (!norm.empty()) e.triggers.emplace_back(t, norm);
  };
  for (const auto& s : c.snippets) {
    if (s.disabled) continue;
    ScanEntry e{s.id, "text", s.abbreviation, {}, "", "", "", "", "", true, s.use_count};
    trigger(e, s.abbreviation, true);
    for (const auto& a : s.aliases) trigger(e, a, true);
    if (e.triggers.empty() && !(s.title && !trim_text(*s.title).empty()) && trim_text(s.name).empty()) continue;
    names(e, s.name, s.title);
    e.content_words = reduce_to_words(normalize_for_match(s.content));
    c.scan.push_back(std::move(e));
  }
  for (const auto& g : c.genius) {
    if (g.disabled) continue;
    ScanEntry e{g.id, "genius", g.abbreviation, {}, "", "", "", "", "", true, g.use_count};
    trigger(e, g.abbreviation, false);
    names(e, g.title ? *g.title : g.abbreviation, std::nullopt);
    e.content_words = reduce_to_words(normalize_for_match(g.template_text));
    c.scan.push_back(std::move(e));
  }
  for (const auto& l : c.logins) {  // the vault list: disabled entries take part
    ScanEntry e{l.id, "vault", l.abbreviation, {}, "", "", "", "", "", false, l.use_count};
    trigger(e, l.abbreviation, false);
    names(e, l.name, std::nullopt);
    c.scan.push_back(std::move(e));
  }
  for (const auto& t : c.templates) {
    if (t.disabled) continue;
    ScanEntry e{t.id, "template", t.abbreviation, {}, "", "", "", "", "", false, t.use_count};
    trigger(e, t.abbreviation, false);
    names(e, t.name, std::nullopt);
    c.scan.push_back(std::move(e));
  }
  return c;
}

TEST(SmartMatchOrder, IndexedRankingGivesTheScansSuggestionsInOrder) {
  const Collection c = make_collection();
  MatchCorpus corpus{prepare_snippets(c.snippets), prepare_genius(c.genius), prepare_logins(c.logins, EntryKind::Vault),
                     nullptr, prepare_templates(c.templates)};

  std::vector<std::pair<std::string, std::string>> passes = {
      {"rep", "please confirm the details for your rep"},
      {"sig", "sig"},
      {"cafe", "merci au café"},
      {"  ", "  "},
      {"x", "x"},
      {"2024", "the 2024 agenda"},
      {";th", "thank you ;th"},
      {"thanks", "thanks"},
      {"eeting", "the meeting"},
      {"ou", "than you"},
      {"naive", "naïve"},
      {"zzz", "no such words anywhere zzz"},
      {"form", "yours format form"},
      // Two context words: the first may end a content word.
      {"agen", "eeting agen"},
      {"conf", "ase conf"},
      {"yo", "ank yo"},
      // A query that hits no trigger or name: only the context's words count.
      {"zzq", "eeting agen"},
      {"zzq", "ank yo"},
      {"zzq", "ase"},
      {"zzq", "meeting agenda pl"},
  };
  std::mt19937 rng(9);
  for (int i = 0; i < 300; ++i) {
    std::string context;
    int n = 1 + static_cast<int>(rng() % 7);
    for (int k = 0; k < n; ++k) context += (k ? (rng() % 5 ? " " : ". ") : "") + std::string(kWords[rng() % std::size(kWords)]);
    // The last word, often cut short as when it is being typed.
    std::string last(last_word(context));
    if (rng() % 2 && last.size() > 2) {
      size_t keep = 1 + rng() % (last.size() - 1);
      while (keep < last.size() && (static_cast<unsigned char>(last[keep]) & 0xC0) == 0x80) ++keep;
      context.resize(context.size() - last.size() + keep);
      last.resize(keep);
    }
    passes.emplace_back(i % 5 == 0 ? std::string("zzq") : last, context);
  }

  size_t suggestions = 0;
  for (const auto& [query, context] : passes)
    for (bool content : {true, false})
      for (size_t maximum : {size_t{1}, size_t{5}, size_t{25}}) {
        auto want = scan(c.scan, query, context, content, maximum);
        EXPECT_EQ(ranked(corpus, query, context, content, maximum), want)
            << "query '" << query << "' context '" << context << "' content " << content << " max " << maximum;
        suggestions += want.size();
      }
  // The collection is dense enough that most passes suggest something.
  EXPECT_GT(suggestions, passes.size() * 10);
}

}  // namespace
}  // namespace quillon::smart_complete
