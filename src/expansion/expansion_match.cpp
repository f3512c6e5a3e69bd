#include "expansion/expansion_match.h"

#include <algorithm>

#include "keyboard/key_buffer.h"
#include "keyboard/text_classes.h"

namespace quillon::expansion {

using keyboard::is_unicode_alnum;
using keyboard::utf8_char_before;
using keyboard::utf8_char_count;
using keyboard::utf8_last_white_end;
using keyboard::utf8_trim_end_white;

namespace {

bool ends_with(std::string_view s, std::string_view t) {
  return !t.empty() && s.size() >= t.size() && s.back() == t.back() &&
         s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool starts_with_longer(std::string_view s, std::string_view t) { return s.size() > t.size() && s.starts_with(t); }

bool ascii_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_white(std::string_view s) {
  // Fast path: most triggers start and end with a visible ASCII character.
  if (!s.empty() && static_cast<unsigned char>(s.back()) < 0x80 && !ascii_white(s.back()) && !ascii_white(s.front()))
    return s;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  s = s.substr(0, utf8_trim_end_white(s));
  return s;
}

// The snippet's triggers: abbreviation then aliases, trimmed, empty ones dropped.
template <typename F>
void for_each_trigger(const SnippetItem& s, F&& f) {
  if (auto t = trim_white(s.abbreviation); !t.empty()) f(t);
  for (const auto& a : s.aliases)
    if (auto t = trim_white(a); !t.empty()) f(t);
}

uint64_t text_hash(std::string_view t) {
  uint64_t h = SnippetTriggerIndex::kHashSeed;
  for (size_t i = t.size(); i-- > 0;) h = SnippetTriggerIndex::suffix_hash_extend(h, t[i]);
  return h;
}

// Spreads the hash over the table's slots.
uint64_t slot_mix(uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

// The first eight bytes, big-endian, so that comparing keys compares texts
// on their first eight bytes (a shorter text is padded with zero bytes).
uint64_t sort_key(std::string_view t) {
  uint64_t k = 0;
  for (size_t i = 0; i < 8; ++i) k = (k << 8) | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
  return k;
}

struct Ctx {
  std::string_view typed;
  uint64_t tail_chars;
  ExpansionMatch fire(MatchKind kind, size_t index, std::string_view trigger) const {
    ExpansionMatch m;
    m.outcome = ExpansionMatch::Fire;
    m.kind = kind;
    m.index = index;
    m.trigger = std::string(trigger);
    m.delete_count = utf8_char_count(trigger) + tail_chars;
    return m;
  }
};

std::optional<ExpansionMatch> match_text_commands(const Ctx& c, const std::vector<settings::TextCommand>& cmds) {
  for (size_t i = 0; i < cmds.size(); ++i) {
    const auto& t = cmds[i];
    if (t.disabled || !ends_with(c.typed, t.trigger) || !trigger_at_boundary(c.typed, t.trigger.size())) continue;
    bool longer = false;
    for (const auto& o : cmds)
      if (&o != &t && !o.disabled && o.trigger.size() > t.trigger.size() && ends_with(c.typed, o.trigger)) longer = true;
    if (!longer) return c.fire(MatchKind::TextCommand, i, t.trigger);
  }
  return std::nullopt;
}

std::optional<ExpansionMatch> match_genius(const Ctx& c, const std::vector<GeniusItem>& list,
                                           const ResolvedSnippetPolicy& policy) {
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& g = list[i];
    if (g.disabled || trim_white(g.abbreviation).empty() || !ends_with(c.typed, g.abbreviation)) continue;
    if (!window_policy_allows(policy, g.id, g.tags, g.folder_id)) continue;
    if (!trigger_at_boundary(c.typed, g.abbreviation.size())) continue;
    bool longer = false;
    for (const auto& o : list)
      if (&o != &g && !o.disabled && o.abbreviation.size() > g.abbreviation.size() && ends_with(c.typed, o.abbreviation))
        longer = true;
    if (!longer) return c.fire(MatchKind::Genius, i, g.abbreviation);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// A trigger while the index is built: its first eight bytes as a number
// (sort_key) and its place in the list of triggers as collected.
struct Keyed {
  uint64_t key;
  uint32_t at;
  uint32_t size;
};

// Stable LSD radix sort by key, one byte at a time; a byte that every key
// shares costs one counting pass and no move. `tmp` is scratch space.
void radix_sort(std::vector<Keyed>& v, std::vector<Keyed>& tmp) {
  tmp.resize(v.size());
  for (int shift = 0; shift < 64; shift += 8) {
    size_t count[257] = {};
    for (const auto& k : v) ++count[((k.key >> shift) & 0xff) + 1];
    bool one_bucket = false;
    for (size_t b = 1; b <= 256 && !one_bucket; ++b) one_bucket = count[b] == v.size();
    if (one_bucket) continue;
    for (size_t b = 1; b <= 256; ++b) count[b] += count[b - 1];
    for (const auto& k : v) tmp[count[(k.key >> shift) & 0xff]++] = k;
    v.swap(tmp);
  }
}

// A trigger as collected, in list order.
struct Collected {
  std::string_view text;
  uint64_t hash;
  uint32_t snippet;
};

// The build's scratch space, kept per thread between builds: a rebuild at
// 100,000 snippets then reuses memory that is already mapped.
struct Scratch {
  std::vector<Collected> collected;
  std::vector<Keyed> keyed, tmp;
  std::vector<uint64_t> run_hashes;
  std::vector<uint32_t> count, ordered;
};

}  // namespace

SnippetTriggerIndex SnippetTriggerIndex::build(const std::vector<SnippetItem>& snippets) {
  thread_local Scratch scratch;
  auto& collected = scratch.collected;
  auto& keyed = scratch.keyed;
  collected.clear();
  keyed.clear();
  // Every trigger in list order, with its sort key and hash taken while its
  // snippet is at hand (later passes touch the texts as little as they can).
  collected.reserve(snippets.size() * 2);
  keyed.reserve(snippets.size() * 2);
  for (uint32_t i = 0; i < snippets.size(); ++i) {
    if (snippets[i].disabled) continue;
    for_each_trigger(snippets[i], [&](std::string_view t) {
      keyed.push_back(Keyed{sort_key(t), static_cast<uint32_t>(collected.size()), static_cast<uint32_t>(t.size())});
      collected.push_back(Collected{t, text_hash(t), i});
    });
  }
  // Sorted by text; equal texts stay in list order, as the sort is stable.
  radix_sort(keyed, scratch.tmp);
  // Equal first eight bytes with a text longer than eight bytes, or (only
  // with zero bytes in a trigger) of different lengths: the whole texts
  // decide, then list order.
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i + 1;
    bool plain = keyed[i].size <= 8;
    while (j < keyed.size() && keyed[j].key == keyed[i].key) {
      plain = plain && keyed[j].size == keyed[i].size;
      ++j;
    }
    if (j - i > 1 && !plain)
      std::stable_sort(keyed.begin() + static_cast<std::ptrdiff_t>(i), keyed.begin() + static_cast<std::ptrdiff_t>(j),
                       [&](const Keyed& a, const Keyed& b) { return collected[a.at].text < collected[b.at].text; });
    i = j;
  }

  SnippetTriggerIndex index;
  index.entries_.reserve(keyed.size());
  auto same_text = [&](const Keyed& a, const Keyed& b) {
    return a.key == b.key && a.size == b.size && (a.size <= 8 || collected[a.at].text == collected[b.at].text);
  };
  // `longer` starts with `shorter` (a longer text): on the first eight
  // bytes by the keys, beyond them by the texts.
  auto starts = [&](const Keyed& longer, const Keyed& shorter) {
    size_t n = std::min<size_t>(shorter.size, 8);
    uint64_t mask = n == 0 ? 0 : ~uint64_t{0} << (64 - 8 * n);
    if ((longer.key & mask) != (shorter.key & mask)) return false;
    return shorter.size <= 8 || collected[longer.at].text.starts_with(collected[shorter.at].text);
  };
  auto& run_hashes = scratch.run_hashes;
  run_hashes.clear();
  std::vector<uint8_t> seen_length;
  for (size_t i = 0; i < keyed.size();) {
    const uint32_t first = static_cast<uint32_t>(index.entries_.size());
    size_t j = i;
    for (; j < keyed.size() && same_text(keyed[j], keyed[i]); ++j) {
      const Collected& c = collected[keyed[j].at];
      // A snippet whose abbreviation and alias are the same text counts once.
      if (index.entries_.size() > first && index.entries_.back().snippet == c.snippet) continue;
      index.entries_.push_back(Entry{c.text.data(), static_cast<uint32_t>(c.text.size()), c.snippet});
    }
    bool longer = j < keyed.size() && keyed[j].size > keyed[i].size && starts(keyed[j], keyed[i]);
    index.runs_.push_back(Run{first, static_cast<uint32_t>(index.entries_.size()) - first, longer ? 1u : 0u});
    run_hashes.push_back(collected[keyed[i].at].hash);
    if (keyed[i].size >= seen_length.size()) seen_length.resize(keyed[i].size + 1, 0);
    seen_length[keyed[i].size] = 1;
    i = j;
  }
  for (uint32_t len = 0; len < seen_length.size(); ++len)
    if (seen_length[len]) index.lengths_.push_back(len);

  // The table, filled in the order of the slots the runs hash to, so that
  // its writes move through memory rather than jump about it.
  size_t slots = 16;
  int bits = 4;
  while (slots < index.runs_.size() * 2) slots *= 2, ++bits;
  const int shift = bits > 10 ? bits - 10 : 0;
  auto& count = scratch.count;
  count.assign((slots >> shift) + 1, 0);
  for (uint64_t h : run_hashes) ++count[((slot_mix(h) & (slots - 1)) >> shift) + 1];
  for (size_t b = 1; b < count.size(); ++b) count[b] += count[b - 1];
  auto& ordered = scratch.ordered;
  ordered.resize(run_hashes.size());
  for (uint32_t r = 0; r < run_hashes.size(); ++r) ordered[count[(slot_mix(run_hashes[r]) & (slots - 1)) >> shift]++] = r;
  index.table_.assign(slots, Slot{});
  for (uint32_t r : ordered) {
    const uint64_t h = run_hashes[r];
    for (size_t at = slot_mix(h) & (slots - 1);; at = (at + 1) & (slots - 1)) {
      if (index.table_[at].run == UINT32_MAX) {
        index.table_[at] = Slot{static_cast<uint32_t>(h >> 32), r};
        break;
      }
    }
  }
  // The scratch keeps its memory, not views into this list.
  collected.clear();
  return index;
}

std::string_view expansion_password_word(std::string_view buffer) {
  std::string_view typed = buffer.substr(0, utf8_trim_end_white(buffer));
  size_t w = utf8_last_white_end(typed);
  return w == std::string_view::npos ? typed : typed.substr(w);
}

const SnippetTriggerIndex::Run* SnippetTriggerIndex::find_suffix(std::string_view typed, size_t length,
                                                                 uint64_t hash) const {
  if (table_.empty() || length > typed.size()) return nullptr;
  std::string_view text = typed.substr(typed.size() - length);
  const size_t mask = table_.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  for (size_t at = slot_mix(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = table_[at];
    if (slot.run == UINT32_MAX) return nullptr;
    if (slot.tag == tag && entries_[runs_[slot.run].first].text() == text) return &runs_[slot.run];
  }
}

const SnippetTriggerIndex::Run* SnippetTriggerIndex::find(std::string_view text) const {
  return find_suffix(text, text.size(), text_hash(text));
}

bool trigger_at_boundary(std::string_view typed, size_t trigger_len) {
  if (typed.size() == trigger_len) return true;
  size_t start = 0;
  return !is_unicode_alnum(utf8_char_before(typed, typed.size() - trigger_len, &start));
}

ExpansionMatch expansion_find_match(std::string_view buffer, const MatchLists& lists,
                                    const ResolvedSnippetPolicy& policy, MatchOptions options) {
  const bool as_you_type = options.as_you_type, final_ = options.final_check;
  ExpansionMatch none;
  if (buffer.empty()) return none;
  std::string_view typed = buffer.substr(0, utf8_trim_end_white(buffer));
  Ctx c{typed, utf8_char_count(buffer.substr(typed.size()))};

  if (lists.text_commands_enabled && lists.text_commands)
    if (auto m = match_text_commands(c, *lists.text_commands)) return *m;
  if (lists.genius)
    if (auto m = match_genius(c, *lists.genius, policy)) return *m;

  // Passwords: the last white-space separated word must equal the abbreviation.
  std::string_view word = expansion_password_word(typed);
  if (!trim_white(word).empty()) {
    if (lists.unprotected) {
      for (size_t i = 0; i < lists.unprotected->size(); ++i) {
        const auto& e = (*lists.unprotected)[i];
        if (e.encrypted || e.abbreviation != word) continue;
        // The first entry found decides, disabled or not.
        if (!e.disabled && trigger_at_boundary(typed, word.size())) return c.fire(MatchKind::UnprotectedPassword, i, word);
        break;
      }
    }
    if (lists.vault) {
      for (size_t i = 0; i < lists.vault->size(); ++i) {
        const auto& e = (*lists.vault)[i];
        if (e.abbreviation != word) continue;
        if (trigger_at_boundary(typed, word.size())) return c.fire(MatchKind::VaultPassword, i, word);
        break;
      }
    }
  }

  if (lists.templates_enabled && lists.templates) {
    const auto& ts = *lists.templates;
    for (size_t i = 0; i < ts.size(); ++i) {
      const auto& t = ts[i];
      const std::string& trig = t.abbreviation;
      if (trim_white(trig).empty() || !ends_with(typed, trig)) continue;
      bool boundary = trigger_at_boundary(typed, trig.size());
      if (as_you_type && boundary && !final_) {
        for (const auto& o : ts)
          if (o.id != t.id && starts_with_longer(o.abbreviation, trig)) {
            ExpansionMatch d;
            d.outcome = ExpansionMatch::Defer;
            return d;
          }
      }
      if (!boundary) continue;
      bool longer = false;
      for (const auto& o : ts)
        if (o.id != t.id && o.abbreviation.size() > trig.size() && ends_with(typed, o.abbreviation)) longer = true;
      if (longer) continue;
      return c.fire(MatchKind::Template, i, trig);
    }
  }

  if (!lists.snippets || typed.empty()) return none;
  const auto& ss = *lists.snippets;
  std::optional<SnippetTriggerIndex> own_index;
  if (!lists.snippet_index) own_index = SnippetTriggerIndex::build(ss);
  const SnippetTriggerIndex& index = lists.snippet_index ? *lists.snippet_index : *own_index;
  const auto& entries = index.entries();

  // The triggers that end typed: one look-up per trigger length present.
  struct Found {
    const SnippetTriggerIndex::Run* run;
    size_t length;
  };
  // Per-thread scratch: a check allocates nothing once warm.
  thread_local std::vector<Found> found;
  found.clear();
  {
    uint64_t h = SnippetTriggerIndex::kHashSeed;
    size_t hashed = 0;
    for (uint32_t length : index.lengths()) {
      if (length > typed.size()) break;
      while (hashed < length) h = SnippetTriggerIndex::suffix_hash_extend(h, typed[typed.size() - ++hashed]);
      if (const auto* run = index.find_suffix(typed, length, h)) found.push_back({run, length});
    }
  }
  if (found.empty()) return none;

  // The candidates in list order, each with its longest trigger that ends
  // typed (the lengths were found shortest first, so the last one seen).
  struct Candidate {
    uint32_t snippet;
    size_t length;
    const SnippetTriggerIndex::Run* run;
  };
  thread_local std::vector<Candidate> cands;
  cands.clear();
  for (const auto& f : found)
    for (uint32_t k = f.run->first; k < f.run->first + f.run->count; ++k)
      cands.push_back({entries[k].snippet, f.length, f.run});
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Candidate& a, const Candidate& b) { return a.snippet < b.snippet; });
  {
    // Keep the last (longest) of each snippet's candidates.
    size_t out = 0;
    for (size_t k = 0; k < cands.size(); ++k) {
      if (k + 1 < cands.size() && cands[k + 1].snippet == cands[k].snippet) continue;
      cands[out++] = cands[k];
    }
    cands.resize(out);
  }

  // In list order, each candidate fires unless a later candidate of another
  // snippet id has a longer trigger ending typed, or it is not at a boundary
  // or not allowed here; a candidate passed over takes every snippet of its
  // id out of the running.
  thread_local std::vector<std::string_view> removed;
  removed.clear();
  auto is_removed = [&](std::string_view id) {
    return std::find(removed.begin(), removed.end(), id) != removed.end();
  };
  for (size_t k = 0; k < cands.size(); ++k) {
    const Candidate& cand = cands[k];
    const SnippetItem& s = ss[cand.snippet];
    if (is_removed(s.id)) continue;
    std::string_view best = typed.substr(typed.size() - cand.length);
    bool boundary = trigger_at_boundary(typed, best.size());
    bool allowed = window_policy_allows(policy, s.id, s.tags, s.folderId);
    if (boundary && as_you_type && allowed && !final_ && cand.run->longer_follows) {
      // The longer triggers that start with this one follow its run.
      for (size_t j = cand.run->first + cand.run->count; j < entries.size() && entries[j].text().starts_with(best); ++j) {
        const auto& o = ss[entries[j].snippet];
        if (o.id != s.id && !is_removed(o.id)) {
          ExpansionMatch d;
          d.outcome = ExpansionMatch::Defer;
          return d;
        }
      }
    }
    bool passed_over = !(boundary && allowed);
    for (size_t j = k + 1; j < cands.size() && !passed_over; ++j) {
      const auto& o = ss[cands[j].snippet];
      passed_over = cands[j].length > cand.length && o.id != s.id && !is_removed(o.id);
    }
    if (passed_over) {
      removed.push_back(s.id);
      continue;
    }
    return c.fire(MatchKind::Snippet, cand.snippet, best);
  }
  return none;
}

}  // namespace quillon::expansion
