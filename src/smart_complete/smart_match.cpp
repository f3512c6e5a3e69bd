#include "smart_complete/smart_match.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>

#include <unicode/uchar.h>

#include "core/utf8.h"
#include "smart_complete/text_forms.h"

namespace quillon::smart_complete {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

template <class Text>
std::optional<std::string_view> view_of(const std::optional<Text>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

void prepare_names(PreparedEntry& e, std::string_view name, std::optional<std::string_view> title) {
  e.name_norm = normalize_for_match(name);
  e.name_words = reduce_to_words(e.name_norm);
  if (title) {
    e.title_norm = normalize_for_match(*title);
    e.title_words = reduce_to_words(e.title_norm);
  }
}

void add_trigger(PreparedEntry& e, std::string_view written) {
  std::string_view t = trim_text(written);
  if (t.empty()) return;
  for (const auto& [w, n] : e.triggers)
    if (w == t) return;
  std::string norm = normalize_for_match(t);
  if (norm.empty()) return;
  e.triggers.emplace_back(t, std::move(norm));
}

uint32_t gram_of(std::string_view s, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2]));
}

// (key, entry) pairs, sorted and without repeats, as a key list with each
// key's entries: keys[k]'s entries are entries[starts[k] .. starts[k + 1]).
template <typename Key>
void to_postings(std::vector<std::pair<Key, uint32_t>>& pairs, std::vector<Key>& keys, std::vector<uint32_t>& starts,
                 std::vector<uint32_t>& entries) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  keys.clear();
  starts.clear();
  entries.clear();
  entries.reserve(pairs.size());
  for (const auto& [key, entry] : pairs) {
    if (keys.empty() || keys.back() != key) {
      keys.push_back(key);
      starts.push_back(static_cast<uint32_t>(entries.size()));
    }
    entries.push_back(entry);
  }
  starts.push_back(static_cast<uint32_t>(entries.size()));
  keys.shrink_to_fit();
  starts.shrink_to_fit();
  pairs = {};
}

// Builds the list's indexes once its entries are in place (the views made
// here point into the entries' own strings, which no longer move).
// `content_words[i]` is entry i's content word form ("" for none).
PreparedListPtr finish(std::shared_ptr<PreparedList> list, const std::vector<std::string>& content_words) {
  auto& entries = list->entries;
  const uint32_t count = static_cast<uint32_t>(entries.size());

  // Content words: the distinct words, sorted; each entry's words as their
  // positions there.
  {
    std::vector<std::string_view> all;
    for (const auto& w : content_words)
      for (auto word : split_spaces(w)) all.push_back(word);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    list->words.assign(all.begin(), all.end());
    std::unordered_map<std::string_view, uint32_t> id_of;
    id_of.reserve(all.size());
    for (uint32_t i = 0; i < all.size(); ++i) id_of.emplace(all[i], i);
    std::vector<std::pair<uint32_t, uint32_t>> word_pairs;
    std::vector<std::pair<uint64_t, uint32_t>> adjacent;
    auto& ids = list->content_ids;
    list->content_starts.assign(1, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t first = ids.size();
      if (i < content_words.size())
        for (auto word : split_spaces(content_words[i])) ids.push_back(id_of.at(word));
      for (size_t k = first; k < ids.size(); ++k) {
        word_pairs.emplace_back(ids[k], i);
        if (k > first) adjacent.emplace_back((static_cast<uint64_t>(ids[k - 1]) << 32) | ids[k], i);
      }
      list->content_starts.push_back(static_cast<uint32_t>(ids.size()));
    }
    ids.shrink_to_fit();
    std::vector<uint32_t> word_keys;
    to_postings(word_pairs, word_keys, list->word_starts, list->word_entries);
    // Every word has an entry, so word_keys is 0, 1, 2, ...: the starts alone say it.
    to_postings(adjacent, list->pair_keys, list->pair_starts, list->pair_entries);
  }

  // Triggers by normal form; trigrams of the triggers, names and titles.
  std::vector<std::pair<uint32_t, uint32_t>> grams;
  for (uint32_t i = 0; i < count; ++i) {
    const auto& e = entries[i];
    auto add_grams = [&](std::string_view s) {
      for (size_t k = 0; k + 3 <= s.size(); ++k) grams.emplace_back(gram_of(s, k), i);
    };
    for (const auto& [written, norm] : e.triggers) {
      list->trigger_order.emplace_back(norm, i);
      add_grams(norm);
    }
    add_grams(e.name_norm);
    add_grams(e.title_norm);
  }
  std::sort(list->trigger_order.begin(), list->trigger_order.end());
  list->trigger_order.shrink_to_fit();
  to_postings(grams, list->gram_keys, list->gram_starts, list->gram_entries);

  // Words of the names and titles, and their adjacent pairs, for the runs
  // they hold.
  {
    std::vector<std::string_view> all;
    for (const auto& e : entries)
      for (std::string_view text : {std::string_view(e.name_words), std::string_view(e.title_words)})
        for (auto w : split_spaces(text)) all.push_back(w);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    list->name_words.assign(all.begin(), all.end());
    std::unordered_map<std::string_view, uint32_t> id_of;
    id_of.reserve(all.size());
    for (uint32_t i = 0; i < all.size(); ++i) id_of.emplace(all[i], i);
    std::vector<std::pair<uint64_t, uint32_t>> adjacent;
    for (uint32_t i = 0; i < count; ++i)
      for (std::string_view text : {std::string_view(entries[i].name_words), std::string_view(entries[i].title_words)}) {
        auto split = split_spaces(text);
        for (size_t k = 1; k < split.size(); ++k)
          adjacent.emplace_back((static_cast<uint64_t>(id_of.at(split[k - 1])) << 32) | id_of.at(split[k]), i);
      }
    to_postings(adjacent, list->name_pair_keys, list->name_pair_starts, list->name_pair_entries);
  }
  return list;
}

template <typename Record>
std::shared_ptr<PreparedList> new_list(EntryKind kind, std::shared_ptr<const std::vector<Record>> records) {
  auto list = std::make_shared<PreparedList>();
  list->kind = kind;
  list->entries.reserve(records->size());
  list->records = std::move(records);
  return list;
}

const std::optional<core::CompactText>& folder_of(const snippets::Snippet& s) { return s.folderId; }
const std::optional<std::string>& folder_of(const SnippetRecord& s) { return s.folder_id; }
uint32_t uses_of(const snippets::Snippet& s) { return s.useCount; }
uint32_t uses_of(const SnippetRecord& s) { return s.use_count; }

template <typename Record>
PreparedListPtr prepare_snippet_list(std::shared_ptr<const std::vector<Record>> records) {
  auto list = new_list(EntryKind::Snippet, records);
  std::vector<std::string> content_words;
  for (const auto& s : *records) {
    if (s.disabled) continue;
    PreparedEntry e;
    add_trigger(e, s.abbreviation);
    for (const auto& a : s.aliases) add_trigger(e, a);
    bool titled = s.title && !trim_text(*s.title).empty();
    if (e.triggers.empty() && !titled && trim_text(s.name).empty()) continue;
    e.id = s.id;
    e.name = s.name;
    e.abbreviation = s.abbreviation;
    e.title = view_of(s.title);
    e.content = s.content;
    e.tags = &s.tags;
    e.folder_id = view_of(folder_of(s));
    e.use_count = uses_of(s);
    e.line_count = rich_text_line_count(s.content);
    prepare_names(e, s.name, e.title);
    content_words.push_back(reduce_to_words(normalize_for_match(s.content)));
    list->entries.push_back(std::move(e));
  }
  return finish(std::move(list), content_words);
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
  return prepare_snippet_list(std::make_shared<const std::vector<SnippetRecord>>(list));
}

PreparedListPtr prepare_snippets(std::shared_ptr<const std::vector<snippets::Snippet>> list) {
  if (!list) list = std::make_shared<const std::vector<snippets::Snippet>>();
  return prepare_snippet_list(std::move(list));
}

PreparedListPtr prepare_genius(const std::vector<GeniusRecord>& records) {
  auto owned = std::make_shared<const std::vector<GeniusRecord>>(records);
  auto list = new_list(EntryKind::Genius, owned);
  std::vector<std::string> content_words;
  for (const auto& g : *owned) {
    if (g.disabled) continue;
    PreparedEntry e;
    e.id = g.id;
    e.name = g.title ? std::string_view(*g.title) : std::string_view(g.abbreviation);
    e.abbreviation = g.abbreviation;
    e.title = view_of(g.title);
    e.template_text = g.template_text;
    e.tags = &g.tags;
    e.folder_id = view_of(g.folder_id);
    e.use_count = g.use_count;
    e.line_count = rich_text_line_count(g.template_text);
    std::string norm = normalize_for_match(g.abbreviation);
    if (!norm.empty()) e.triggers.emplace_back(g.abbreviation, std::move(norm));
    // The title, or the abbreviation without one, stands for name and title.
    prepare_names(e, e.name, std::nullopt);
    content_words.push_back(reduce_to_words(normalize_for_match(g.template_text)));
    list->entries.push_back(std::move(e));
  }
  return finish(std::move(list), content_words);
}

PreparedListPtr prepare_logins(const std::vector<LoginRecord>& records, EntryKind kind) {
  auto owned = std::make_shared<const std::vector<LoginRecord>>(records);
  auto list = new_list(kind, owned);
  for (const auto& l : *owned) {
    // Every vault entry takes part; unprotected passwords only when enabled.
    if (kind == EntryKind::UnprotectedPassword && l.disabled) continue;
    PreparedEntry e;
    e.id = l.id;
    e.name = l.name;
    e.abbreviation = l.abbreviation;
    e.tags = &l.tags;
    e.username = view_of(l.username);
    e.use_count = l.use_count;
    std::string norm = normalize_for_match(l.abbreviation);
    if (!norm.empty()) e.triggers.emplace_back(l.abbreviation, std::move(norm));
    prepare_names(e, l.name, std::nullopt);
    list->entries.push_back(std::move(e));
  }
  return finish(std::move(list), {});
}

PreparedListPtr prepare_templates(const std::vector<TemplateRecord>& records) {
  auto owned = std::make_shared<const std::vector<TemplateRecord>>(records);
  auto list = new_list(EntryKind::Template, owned);
  for (const auto& t : *owned) {
    if (t.disabled) continue;
    PreparedEntry e;
    e.id = t.id;
    e.name = t.name;
    e.abbreviation = t.abbreviation;
    e.content = t.preview;
    e.tags = &t.tags;
    e.use_count = t.use_count;
    e.line_count = rich_text_line_count(t.preview);
    std::string norm = normalize_for_match(t.abbreviation);
    if (!norm.empty()) e.triggers.emplace_back(t.abbreviation, std::move(norm));
    prepare_names(e, t.name, std::nullopt);
    list->entries.push_back(std::move(e));
  }
  return finish(std::move(list), {});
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
// it makes the cut. `list` and `index` place it in the lists' order, which
// decides between equal keys.
struct Ranked {
  const PreparedEntry* entry;
  EntryKind kind;
  const std::string_view* best;
  bool exact, prefix, substring, name_or_title, content;
  uint32_t run;
  uint32_t list, index;
};

bool ranks_before(const Ranked& a, const Ranked& b) {
  if (a.exact != b.exact) return a.exact;
  if (a.run != b.run) return a.run > b.run;
  if (a.prefix != b.prefix) return a.prefix;
  if (a.substring != b.substring) return a.substring;
  if (a.name_or_title != b.name_or_title) return a.name_or_title;
  if (a.content != b.content) return a.content;
  if (a.entry->use_count != b.entry->use_count) return a.entry->use_count > b.entry->use_count;
  if (a.list != b.list) return a.list < b.list;
  return a.index < b.index;
}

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

// A range of positions in a list's sorted content words.
struct IdRange {
  uint32_t begin = 0, end = 0;
  bool has(uint32_t id) const { return id >= begin && id < end; }
};

// The content words that start with `prefix`.
IdRange prefix_range(const std::vector<std::string>& words, std::string_view prefix) {
  auto lo = std::lower_bound(words.begin(), words.end(), prefix,
                             [](const std::string& w, std::string_view p) { return std::string_view(w) < p; });
  auto hi = lo;
  while (hi != words.end() && starts_with(*hi, prefix)) ++hi;
  return {static_cast<uint32_t>(lo - words.begin()), static_cast<uint32_t>(hi - words.begin())};
}

// Per list, which records a pass has seen: a record is marked when its
// stamp equals the pass's epoch, so nothing is cleared between passes.
struct ListMarks {
  std::vector<uint32_t> seen, slot_stamp, slot, deep;
};
struct PassMarks {
  ListMarks lists[5];
  uint32_t epoch = 0;
};

// A first-tier record before it is ranked: its list, its place there, and
// the first two ranking keys.
struct FirstTier {
  uint32_t list, idx;
  bool exact;
  uint32_t run;
};

// One ranking pass: the query's forms, and per list what its content words
// make of the context.
class Pass {
 public:
  Pass(std::string_view query, std::string_view context, bool content_matching)
      : q_(trim_text(normalize_for_match(query))),
        c_(trim_text(reduce_to_words(normalize_for_match(context)))),
        words_(split_spaces(c_)),
        by_content_(content_matching && !c_.empty()),
        runs_(words_.size() >= 2),
        last_(runs_ ? words_.back() : std::string_view()) {}

  // Ranges up to the run limit: ranges_[k] holds the words starting with
  // the k-th context word from the end. mid_ holds the exact positions of
  // the inner context words (none when one is missing: no content hit).
  // `marks` holds the list's records seen (ranked) in this pass and their
  // places in the first tier's gathering, stamped with `epoch`.
  void enter(const PreparedList& list, uint32_t list_rank, ListMarks& marks, uint32_t epoch) {
    list_ = &list;
    list_rank_ = list_rank;
    const size_t count = list.entries.size();
    for (auto* v : {&marks.seen, &marks.slot_stamp, &marks.slot, &marks.deep})
      if (v->size() < count) v->resize(count, 0);
    marks_ = &marks;
    epoch_ = epoch;
    rich_ = list.kind == EntryKind::Snippet || list.kind == EntryKind::Genius;
    ranges_.clear();
    mid_.clear();
    mid_found_ = true;
    if (!rich_ || !by_content_) return;
    size_t n = words_.size();
    for (size_t k = 0; k < std::min<size_t>(n, 8); ++k) ranges_.push_back(prefix_range(list.words, words_[n - 1 - k]));
    for (size_t m = 1; m + 1 < n; ++m) {
      auto it = std::lower_bound(list.words.begin(), list.words.end(), words_[m],
                                 [](const std::string& w, std::string_view p) { return std::string_view(w) < p; });
      if (it == list.words.end() || *it != words_[m]) {
        mid_found_ = false;
        break;
      }
      mid_.push_back(static_cast<uint32_t>(it - list.words.begin()));
    }
  }

  // The first tier: records with an exact trigger, a word run or a prefix
  // trigger, with the first two keys (exact, run) known for each; run is
  // known without ranking the record, since a run of two or more words
  // needs a pair of adjacent words that the pair postings list.
  void gather_first_tier(std::vector<FirstTier>& out) {
    const auto& list = *list_;
    ListMarks& m = *marks_;
    const size_t from = out.size();
    auto add = [&](uint32_t idx) -> FirstTier& {
      if (m.slot_stamp[idx] != epoch_) {
        m.slot_stamp[idx] = epoch_;
        m.slot[idx] = static_cast<uint32_t>(out.size() - from);
        out.push_back(FirstTier{list_rank_, idx, false, 0});
      }
      return out[from + m.slot[idx]];
    };
    auto t = std::lower_bound(list.trigger_order.begin(), list.trigger_order.end(), q_,
                              [](const auto& p, std::string_view q) { return p.first < q; });
    for (; t != list.trigger_order.end() && starts_with(t->first, q_); ++t) add(t->second).exact |= t->first == q_;
    if (!rich_ || !runs_) return;
    if (by_content_) {
      // A run of three or more also holds a pair of the two context words
      // before the last: only records that hold both pairs need their run
      // counted; the others' run is two.
      const bool deeper = ranges_.size() >= 3;
      if (deeper)
        for (uint32_t a = ranges_[2].begin; a < ranges_[2].end; ++a)
          for_pairs(list.pair_keys, list.pair_starts, list.pair_entries, a, ranges_[1],
                    [&](uint32_t idx) { m.deep[idx] = epoch_; });
      for (uint32_t a = ranges_[1].begin; a < ranges_[1].end; ++a)
        for_pairs(list.pair_keys, list.pair_starts, list.pair_entries, a, ranges_[0], [&](uint32_t idx) {
          FirstTier& f = add(idx);
          if (f.run != 0) return;
          f.run = deeper && m.deep[idx] == epoch_ ? content_run(entry_ids(idx)) : 2;
        });
    }
    IdRange last = prefix_range(list.name_words, words_.back());
    IdRange before = prefix_range(list.name_words, words_[words_.size() - 2]);
    for (uint32_t a = before.begin; a < before.end; ++a)
      for_pairs(list.name_pair_keys, list.name_pair_starts, list.name_pair_entries, a, last, [&](uint32_t idx) {
        const PreparedEntry& e = list.entries[idx];
        FirstTier& f = add(idx);
        f.run = std::max({f.run, run_in(e.name_words), run_in(e.title_words)});
      });
  }

  // Ranks one record of the current list (once per pass).
  void rank(uint32_t idx) { visit(idx); }

  // Entries whose trigger, name or title holds the query.
  void visit_second_tier() {
    const auto& list = *list_;
    if (q_.size() < 3) {
      for (uint32_t i = 0; i < list.entries.size(); ++i) visit(i);
      return;
    }
    // The query's rarest trigram: every hit holds it.
    size_t best_begin = 0, best_end = 0;
    bool first = true;
    for (size_t k = 0; k + 3 <= q_.size(); ++k) {
      uint32_t g = gram_of(q_, k);
      auto it = std::lower_bound(list.gram_keys.begin(), list.gram_keys.end(), g);
      if (it == list.gram_keys.end() || *it != g) return;
      size_t at = static_cast<size_t>(it - list.gram_keys.begin());
      size_t b = list.gram_starts[at], e = list.gram_starts[at + 1];
      if (first || e - b < best_end - best_begin) best_begin = b, best_end = e;
      first = false;
    }
    for (size_t k = best_begin; k < best_end; ++k) visit(list.gram_entries[k]);
  }

  // Entries whose content holds the context.
  void visit_third_tier() {
    const auto& list = *list_;
    if (!rich_ || !by_content_) return;
    const size_t n = words_.size();
    if (n == 1) {
      for (uint32_t id = 0; id < list.words.size(); ++id)
        if (list.words[id].find(words_[0]) != std::string::npos)
          for (uint32_t k = list.word_starts[id]; k < list.word_starts[id + 1]; ++k) visit(list.word_entries[k]);
      return;
    }
    if (n == 2) {
      for (uint32_t id = 0; id < list.words.size(); ++id)
        if (ends_with(list.words[id], words_[0])) visit_pairs(id, ranges_[0]);
    }
    // With three words or more a hit holds the pair of the last two, which
    // the first tier visited.
  }

  // How many kept records hit at least as well as the given key.
  size_t kept_with(bool (*hit)(const Ranked&)) const {
    size_t n = 0;
    for (const auto& r : kept_) n += hit(r);
    return n;
  }
  std::vector<Ranked>& kept() { return kept_; }

 private:
  // Every entry holding a pair (first, w) with w in `second`.
  template <typename F>
  static void for_pairs(const std::vector<uint64_t>& keys, const std::vector<uint32_t>& starts,
                        const std::vector<uint32_t>& entries, uint32_t first, IdRange second, F&& f) {
    if (second.begin >= second.end) return;
    uint64_t lo = (static_cast<uint64_t>(first) << 32) | second.begin;
    uint64_t hi = (static_cast<uint64_t>(first) << 32) | second.end;
    auto it = std::lower_bound(keys.begin(), keys.end(), lo);
    for (; it != keys.end() && *it < hi; ++it) {
      size_t at = static_cast<size_t>(it - keys.begin());
      for (uint32_t k = starts[at]; k < starts[at + 1]; ++k) f(entries[k]);
    }
  }

  void visit_pairs(uint32_t first, IdRange second) {
    const auto& list = *list_;
    for_pairs(list.pair_keys, list.pair_starts, list.pair_entries, first, second, [&](uint32_t idx) { visit(idx); });
  }

  std::span<const uint32_t> entry_ids(uint32_t idx) const {
    return {list_->content_ids.data() + list_->content_starts[idx],
            list_->content_starts[idx + 1] - list_->content_starts[idx]};
  }

  // The longest run (2 to 8) of the context's last words that continues at
  // some position of the entry's content words (trailing_word_run on the
  // words' positions).
  uint32_t content_run(std::span<const uint32_t> ids) const {
    if (ranges_.size() < 2) return 0;
    size_t best = 0;
    for (size_t j = 0; j < ids.size(); ++j) {
      if (!ranges_[0].has(ids[j])) continue;
      size_t k = 1;
      while (k < ranges_.size() && k <= j && ranges_[k].has(ids[j - k])) ++k;
      best = std::max(best, k);
    }
    return best < 2 ? 0 : static_cast<uint32_t>(best);
  }

  // The context's word form occurs in the content's word form.
  bool content_hit(std::span<const uint32_t> ids) const {
    const auto& words = list_->words;
    const size_t n = words_.size();
    if (n == 1) {
      for (uint32_t id : ids)
        if (words[id].find(words_[0]) != std::string::npos) return true;
      return false;
    }
    if (!mid_found_ || ids.size() < n) return false;
    for (size_t p = 0; p + n <= ids.size(); ++p) {
      if (!ranges_[0].has(ids[p + n - 1]) || !ends_with(words[ids[p]], words_[0])) continue;
      bool inner = true;
      for (size_t m = 1; m + 1 < n && inner; ++m) inner = ids[p + m] == mid_[m - 1];
      if (inner) return true;
    }
    return false;
  }

  uint32_t run_in(const std::string& text) const {
    // A run ends in a word that starts with the last context word, so a text
    // without it as a substring has none.
    if (text.find(last_) == std::string::npos) return 0;
    return trailing_word_run(words_, text);
  }

  void visit(uint32_t idx) {
    if (marks_->seen[idx] == epoch_) return;
    marks_->seen[idx] = epoch_;
    const PreparedEntry& e = list_->entries[idx];
    bool exact = false, prefix = false, substring = false;
    int best_strength = 0;
    const std::string_view* best = nullptr;
    for (const auto& [written, norm] : e.triggers) {
      int strength = 0;
      if (norm == q_) strength = 3;
      else if (starts_with(norm, q_)) strength = 2;
      else if (norm.find(q_) != std::string::npos) strength = 1;
      exact |= strength == 3;
      prefix |= strength >= 2;
      substring |= strength >= 1;
      if (strength > best_strength) {
        best_strength = strength;
        best = &written;
      }
    }
    bool name_or_title = e.name_norm.find(q_) != std::string::npos ||
                         (!e.title_norm.empty() && e.title_norm.find(q_) != std::string::npos);
    bool content = false;
    uint32_t run = 0;
    if (rich_) {
      if (by_content_) {
        auto ids = entry_ids(idx);
        content = content_hit(ids);
        if (runs_) run = content_run(ids);
      }
      if (runs_) {
        run = std::max(run, run_in(e.name_words));
        if (!e.title_words.empty()) run = std::max(run, run_in(e.title_words));
      }
    }
    if (!(exact || prefix || substring || name_or_title || content || run != 0)) return;
    kept_.push_back({&e, list_->kind, best, exact, prefix, substring, name_or_title, content, run, list_rank_, idx});
  }

  const std::string q_, c_;
  const std::vector<std::string_view> words_;
  const bool by_content_, runs_;
  const std::string_view last_;
  const PreparedList* list_ = nullptr;
  uint32_t list_rank_ = 0;
  bool rich_ = false;
  std::vector<IdRange> ranges_;
  std::vector<uint32_t> mid_;
  bool mid_found_ = true;
  ListMarks* marks_ = nullptr;
  uint32_t epoch_ = 0;
  std::vector<Ranked> kept_;
};

}  // namespace

std::vector<SnippetMatch> smart_match_candidates(std::string_view query, std::string_view context,
                                                 bool content_matching, const MatchCorpus& corpus,
                                                 size_t maximum) {
  std::vector<SnippetMatch> out;
  if (query.empty() || maximum == 0) return out;
  Pass pass(query, context, content_matching);
  const PreparedListPtr* lists[] = {&corpus.snippets, &corpus.genius, &corpus.vault, &corpus.unprotected,
                                    &corpus.templates};
  // The keys rank in tiers: an exact trigger, a word run or a prefix first;
  // then a substring of a trigger, name or title; then content. Once a tier
  // and those above it hold `maximum` records, no record of a lower tier
  // can make the cut, and the lower tiers are not searched. A record is
  // ranked once, whichever tier finds it first.
  thread_local PassMarks marks;
  const uint32_t epoch = ++marks.epoch;
  auto each_list = [&](auto&& visit_tier) {
    for (uint32_t k = 0; k < std::size(lists); ++k) {
      const PreparedListPtr& list = *lists[k];
      if (!list) continue;
      pass.enter(*list, k, marks.lists[k], epoch);
      visit_tier(k);
    }
  };
  std::vector<FirstTier> first;
  each_list([&](uint32_t) { pass.gather_first_tier(first); });
  // The first tier ranks by (exact, run) first: when the groups of equal
  // (exact, run) above and at the cut hold `maximum` records, only they are
  // ranked; else the whole tier is, and the next tiers are searched.
  auto group = [](const FirstTier& f) { return (f.exact ? 16u : 0u) + std::min<uint32_t>(f.run, 15); };
  uint32_t cut = 0;
  if (first.size() >= maximum) {
    size_t in_group[32] = {};
    for (const auto& f : first) ++in_group[group(f)];
    size_t above = 0;
    for (cut = 32; cut-- > 0 && above + in_group[cut] < maximum;) above += in_group[cut];
  }
  std::vector<FirstTier> to_rank;
  for (const auto& f : first)
    if (group(f) >= cut) to_rank.push_back(f);
  std::sort(to_rank.begin(), to_rank.end(), [](const FirstTier& a, const FirstTier& b) { return a.list < b.list; });
  for (size_t i = 0; i < to_rank.size(); ++i) {
    const FirstTier& f = to_rank[i];
    if (i == 0 || to_rank[i - 1].list != f.list) pass.enter(**lists[f.list], f.list, marks.lists[f.list], epoch);
    pass.rank(f.idx);
  }
  if (first.size() < maximum) {
    each_list([&](uint32_t) { pass.visit_second_tier(); });
    if (pass.kept_with([](const Ranked& r) {
          return r.exact || r.run != 0 || r.prefix || r.substring || r.name_or_title;
        }) < maximum)
      each_list([&](uint32_t) { pass.visit_third_tier(); });
  }

  auto& kept = pass.kept();
  const size_t n = std::min(maximum, kept.size());
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n), kept.end(), ranks_before);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Ranked& r = kept[i];
    const PreparedEntry& e = *r.entry;
    auto text = [](std::optional<std::string_view> v) -> std::optional<std::string> {
      if (!v) return std::nullopt;
      return std::string(*v);
    };
    SnippetMatch m;
    m.id = e.id;
    m.name = e.name;
    m.abbreviation = r.best ? *r.best : e.abbreviation;
    m.title = text(e.title);
    m.content = text(e.content);
    m.template_text = text(e.template_text);
    m.type = type_of(r.kind);
    m.tags = e.tags ? *e.tags : std::vector<std::string>{};
    m.username = text(e.username);
    m.folder_id = text(e.folder_id);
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
