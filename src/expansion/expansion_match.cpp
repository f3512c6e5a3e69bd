#include "expansion/expansion_match.h"

#include <algorithm>

#include "keyboard/hook_trace.h"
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
  uint32_t at;  // its copy in the index's text store
};

// The build's scratch space, kept per thread between builds: a rebuild at
// 100,000 snippets then reuses memory that is already mapped.
struct Scratch {
  std::vector<Collected> collected;
  std::vector<Keyed> keyed, tmp;
  std::vector<uint64_t> run_hashes;
  std::vector<uint32_t> count, ordered;
};

// An update stays a patch while it redoes at most this many list positions
// (and never more than a thirty-second of the list); beyond, a build is
// cheaper than the patch's searches.
constexpr size_t kPatchPositionsMin = 64;

}  // namespace

SnippetTriggerIndex SnippetTriggerIndex::build(const std::vector<SnippetItem>& snippets) {
  thread_local Scratch scratch;
  auto& collected = scratch.collected;
  auto& keyed = scratch.keyed;
  collected.clear();
  keyed.clear();
  SnippetTriggerIndex index;
  // Every trigger in list order, with its sort key and hash taken while its
  // snippet is at hand (later passes touch the texts as little as they can).
  collected.reserve(snippets.size() * 2);
  keyed.reserve(snippets.size() * 2);
  index.contributed_.reserve(snippets.size());
  index.triggers_.reserve(snippets.size() * 2);
  for (uint32_t i = 0; i < snippets.size(); ++i) {
    const auto first = static_cast<uint32_t>(collected.size());
    if (!snippets[i].disabled)
      for_each_trigger(snippets[i], [&](std::string_view t) {
        const auto at = static_cast<uint32_t>(index.texts_.size());
        const auto size = static_cast<uint32_t>(t.size());
        index.texts_.append(t);
        index.triggers_.push_back(Trigger{at, size});
        keyed.push_back(Keyed{sort_key(t), static_cast<uint32_t>(collected.size()), size});
        collected.push_back(Collected{t, text_hash(t), i, at});
      });
    index.contributed_.push_back(Contributed{first, static_cast<uint32_t>(collected.size()) - first});
  }
  index.live_triggers_ = index.triggers_.size();
  // Slot i is list position i, in blocks of kListBlock.
  index.list_size_ = snippets.size();
  index.slot_place_.resize(snippets.size());
  for (uint32_t b = 0; b * kListBlock < snippets.size() || b == 0; ++b) {
    ListBlock block;
    block.start = b * kListBlock;
    const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(snippets.size()), block.start + kListBlock);
    block.slots.reserve(kListBlock);
    for (uint32_t p = block.start; p < end; ++p) {
      block.slots.push_back(p);
      index.slot_place_[p] = b << kPlaceBits | (p - block.start);
    }
    index.list_blocks_.push_back(std::move(block));
    index.list_order_.push_back(b);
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

  index.positions_.reserve(keyed.size());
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
  OrderBlock block;
  for (size_t i = 0; i < keyed.size();) {
    const uint32_t first = static_cast<uint32_t>(index.positions_.size());
    size_t j = i;
    for (; j < keyed.size() && same_text(keyed[j], keyed[i]); ++j) {
      const Collected& c = collected[keyed[j].at];
      // A snippet whose abbreviation and alias are the same text counts once.
      if (index.positions_.size() > first && index.positions_.back() == c.snippet) continue;
      index.positions_.push_back(c.snippet);
    }
    bool longer = j < keyed.size() && keyed[j].size > keyed[i].size && starts(keyed[j], keyed[i]);
    const Collected& c = collected[keyed[i].at];
    const std::string_view text = c.text;
    if (block.runs.size() == kOrderBlock) {
      index.order_.push_back(std::move(block));
      block = {};
    }
    block.runs.push_back(static_cast<uint32_t>(index.runs_.size()));
    block.keys.push_back(keyed[i].key);
    index.runs_.push_back(Run{c.at, static_cast<uint32_t>(text.size()), first,
                              static_cast<uint32_t>(index.positions_.size()) - first, longer ? 1u : 0u});
    run_hashes.push_back(c.hash);
    if (text.size() >= index.runs_of_length_.size()) index.runs_of_length_.resize(text.size() + 1, 0);
    ++index.runs_of_length_[text.size()];
    i = j;
  }
  if (!block.runs.empty()) index.order_.push_back(std::move(block));
  index.built_text_bytes_ = index.texts_.size();
  index.live_positions_ = index.positions_.size();
  index.set_lengths();
  index.fill_table(run_hashes, scratch.count, scratch.ordered);
  // The scratch keeps its memory, not views into this list.
  collected.clear();
  return index;
}

void SnippetTriggerIndex::set_lengths() {
  lengths_.clear();
  for (uint32_t len = 0; len < runs_of_length_.size(); ++len)
    if (runs_of_length_[len] != 0) lengths_.push_back(len);
}

void SnippetTriggerIndex::fill_table(const std::vector<uint64_t>& run_hashes, std::vector<uint32_t>& count,
                                     std::vector<uint32_t>& ordered, bool some_unused) {
  // Filled in the order of the slots the runs hash to, so that its writes
  // move through memory rather than jump about it.
  size_t slots = 16;
  int bits = 4;
  while (slots < runs_.size() * 2) slots *= 2, ++bits;
  const int shift = bits > 10 ? bits - 10 : 0;
  count.assign((slots >> shift) + 1, 0);
  for (uint64_t h : run_hashes) ++count[((slot_mix(h) & (slots - 1)) >> shift) + 1];
  for (size_t b = 1; b < count.size(); ++b) count[b] += count[b - 1];
  ordered.resize(run_hashes.size());
  for (uint32_t r = 0; r < run_hashes.size(); ++r) ordered[count[(slot_mix(run_hashes[r]) & (slots - 1)) >> shift]++] = r;
  table_.assign(slots, Slot{});
  freed_slots_ = 0;
  const size_t mask = slots - 1;
  for (uint32_t r : ordered) {
    const uint64_t h = run_hashes[r];
    if (some_unused && runs_[r].count == 0) continue;
    for (size_t at = slot_mix(h) & mask;; at = (at + 1) & mask) {
      if (table_[at].run == kEmptySlot) {
        table_[at] = Slot{static_cast<uint32_t>(h >> 32), r};
        break;
      }
    }
  }
}

void SnippetTriggerIndex::table_insert(uint64_t hash, uint32_t run) {
  const size_t mask = table_.size() - 1;
  for (size_t at = slot_mix(hash) & mask;; at = (at + 1) & mask) {
    Slot& slot = table_[at];
    if (slot.run != kEmptySlot && slot.run != kFreedSlot) continue;
    if (slot.run == kFreedSlot) --freed_slots_;
    slot = Slot{static_cast<uint32_t>(hash >> 32), run};
    return;
  }
}

void SnippetTriggerIndex::table_free(const Run& r) {
  const uint64_t hash = text_hash(text(r));
  const size_t mask = table_.size() - 1;
  const auto number = static_cast<uint32_t>(&r - runs_.data());
  for (size_t at = slot_mix(hash) & mask;; at = (at + 1) & mask) {
    Slot& slot = table_[at];
    if (slot.run == kEmptySlot) return;
    if (slot.run == number) {
      slot.run = kFreedSlot;
      ++freed_slots_;
      return;
    }
  }
}

// --- The list's slots in blocks ---------------------------------------------

size_t SnippetTriggerIndex::list_block_of(size_t position) const {
  // The last block that starts at or before the position.
  auto it = std::upper_bound(list_order_.begin(), list_order_.end(), position,
                             [&](size_t p, uint32_t b) { return p < list_blocks_[b].start; });
  return it == list_order_.begin() ? 0 : static_cast<size_t>(it - list_order_.begin()) - 1;
}

uint32_t SnippetTriggerIndex::slot_at(size_t position) const {
  const ListBlock& b = list_blocks_[list_order_[list_block_of(position)]];
  return b.slots[position - b.start];
}

void SnippetTriggerIndex::list_starts_from(size_t order_index) {
  uint32_t start = order_index == 0 ? 0 : [&] {
    const ListBlock& prev = list_blocks_[list_order_[order_index - 1]];
    return prev.start + static_cast<uint32_t>(prev.slots.size());
  }();
  for (size_t i = order_index; i < list_order_.size(); ++i) {
    ListBlock& b = list_blocks_[list_order_[i]];
    b.start = start;
    start += static_cast<uint32_t>(b.slots.size());
  }
}

void SnippetTriggerIndex::list_insert(size_t position, uint32_t slot) {
  size_t oi = list_block_of(position);
  uint32_t number = list_order_[oi];
  if (list_blocks_[number].slots.size() >= 2 * kListBlock) {
    // Full: its second half becomes a block of its own after it.
    ListBlock tail;
    auto& slots = list_blocks_[number].slots;
    tail.slots.assign(slots.begin() + kListBlock, slots.end());
    slots.resize(kListBlock);
    const auto tail_number = static_cast<uint32_t>(list_blocks_.size());
    for (uint32_t k = 0; k < tail.slots.size(); ++k) slot_place_[tail.slots[k]] = tail_number << kPlaceBits | k;
    list_blocks_.push_back(std::move(tail));
    list_order_.insert(list_order_.begin() + static_cast<std::ptrdiff_t>(oi) + 1, tail_number);
    list_starts_from(oi + 1);
    oi = list_block_of(position);
    number = list_order_[oi];
  }
  ListBlock& b = list_blocks_[number];
  const auto at = static_cast<uint32_t>(position - b.start);
  b.slots.insert(b.slots.begin() + at, slot);
  for (uint32_t k = at; k < b.slots.size(); ++k) slot_place_[b.slots[k]] = number << kPlaceBits | k;
  ++list_size_;
  list_starts_from(oi + 1);
}

void SnippetTriggerIndex::list_erase(size_t position) {
  const size_t oi = list_block_of(position);
  const uint32_t number = list_order_[oi];
  ListBlock& b = list_blocks_[number];
  const auto at = static_cast<uint32_t>(position - b.start);
  b.slots.erase(b.slots.begin() + at);
  for (uint32_t k = at; k < b.slots.size(); ++k) slot_place_[b.slots[k]] = number << kPlaceBits | k;
  --list_size_;
  if (b.slots.empty() && list_order_.size() > 1) {
    // An empty block leaves the order (its number stays unused).
    list_order_.erase(list_order_.begin() + static_cast<std::ptrdiff_t>(oi));
    list_starts_from(oi);
  } else {
    list_starts_from(oi + 1);
  }
}

// --- The runs in text order, in blocks ---------------------------------------

SnippetTriggerIndex::OrderAt SnippetTriggerIndex::order_find(std::string_view t) const {
  // On the first eight bytes through the keys, which lie together in
  // memory; among equal keys by the texts.
  const uint64_t key = sort_key(t);
  auto before = [&](uint64_t k, uint32_t run) { return k < key || (k == key && text(runs_[run]) < t); };
  // The first block whose last run does not stand before t.
  auto b = std::partition_point(order_.begin(), order_.end(),
                                [&](const OrderBlock& o) { return before(o.keys.back(), o.runs.back()); });
  if (b == order_.end()) return {order_.size(), 0};
  const auto lo = std::lower_bound(b->keys.begin(), b->keys.end(), key) - b->keys.begin();
  const auto hi = std::upper_bound(b->keys.begin() + lo, b->keys.end(), key) - b->keys.begin();
  const auto at = std::lower_bound(b->runs.begin() + lo, b->runs.begin() + hi, t,
                                   [&](uint32_t n, std::string_view x) { return text(runs_[n]) < x; });
  return {static_cast<size_t>(b - order_.begin()), static_cast<size_t>(at - b->runs.begin())};
}

SnippetTriggerIndex::OrderAt SnippetTriggerIndex::next(OrderAt at) const {
  if (at.block >= order_.size()) return at;
  if (++at.at < order_[at.block].runs.size()) return at;
  return {at.block + 1, 0};
}

std::vector<uint32_t> SnippetTriggerIndex::order() const {
  std::vector<uint32_t> out;
  for (const OrderBlock& b : order_) out.insert(out.end(), b.runs.begin(), b.runs.end());
  return out;
}

void SnippetTriggerIndex::order_insert(std::string_view t, uint32_t run) {
  if (order_.empty()) {
    order_.push_back(OrderBlock{{run}, {sort_key(t)}});
    return;
  }
  OrderAt at = order_find(t);
  if (at.block == order_.size()) at = {order_.size() - 1, order_.back().runs.size()};  // after the last
  OrderBlock& b = order_[at.block];
  b.runs.insert(b.runs.begin() + static_cast<std::ptrdiff_t>(at.at), run);
  b.keys.insert(b.keys.begin() + static_cast<std::ptrdiff_t>(at.at), sort_key(t));
  if (b.runs.size() > kOrderBlockMax) {
    OrderBlock tail;
    tail.runs.assign(b.runs.begin() + kOrderBlock, b.runs.end());
    tail.keys.assign(b.keys.begin() + kOrderBlock, b.keys.end());
    b.runs.resize(kOrderBlock);
    b.keys.resize(kOrderBlock);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at.block) + 1, std::move(tail));
  }
}

void SnippetTriggerIndex::order_erase(std::string_view t) {
  const OrderAt at = order_find(t);
  OrderBlock& b = order_[at.block];
  b.runs.erase(b.runs.begin() + static_cast<std::ptrdiff_t>(at.at));
  b.keys.erase(b.keys.begin() + static_cast<std::ptrdiff_t>(at.at));
  if (b.runs.empty()) order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(at.block));
}

void SnippetTriggerIndex::set_longer_follows(OrderAt at) {
  if (!order_has(at)) return;
  Run& r = runs_[order_run(at)];
  const OrderAt after = next(at);
  bool longer = false;
  if (order_has(after)) {
    const std::string_view t = text(r), following = text(runs_[order_run(after)]);
    longer = following.size() > t.size() && following.starts_with(t);
  }
  r.longer_follows = longer ? 1u : 0u;
}

void SnippetTriggerIndex::set_longer_follows_before(std::string_view t) {
  const OrderAt at = order_find(t);
  if (at.block == 0 && at.at == 0) return;
  if (at.at > 0) return set_longer_follows({at.block, at.at - 1});
  set_longer_follows({at.block - 1, order_[at.block - 1].runs.size() - 1});
}

// --- Updates ----------------------------------------------------------------

void SnippetTriggerIndex::update(const std::vector<SnippetItem>& snippets) {
  const size_t n_old = list_size_, n_new = snippets.size();
  auto old_text = [&](const Trigger& t) { return std::string_view(texts_.data() + t.at, t.size); };
  // Whether the old list's item in `slot` contributed what `s` does.
  auto same = [&](uint32_t slot, const SnippetItem& s) {
    const Contributed c = contributed_[slot];
    size_t k = c.first;
    const size_t end = c.first + c.count;
    if (s.disabled) return k == end;
    bool equal = true;
    for_each_trigger(s, [&](std::string_view t) {
      equal = equal && k < end && old_text(triggers_[k]) == t;
      ++k;
    });
    return equal && k == end;
  };
  // The snippet a few places ahead of the walk, fetched while this one is
  // compared: the walk's time is in waiting for memory, the snippets' and
  // their aliases' (which lie apart from them).
  auto fetch_ahead = [&](size_t p) {
    if (p >= n_new) return;
    const SnippetItem& s = snippets[p];
    __builtin_prefetch(&s.disabled);
    if (!s.aliases.empty()) __builtin_prefetch(s.aliases.data());
  };
  constexpr size_t kAhead = 6;
  // The stretch that changed: old positions [lo, old_hi), new [lo, new_hi);
  // the old list's slots are read block by block.
  const size_t common = std::min(n_old, n_new);
  size_t lo = 0, tail = 0;
  bool differ = false;
  for (size_t oi = 0; oi < list_order_.size() && !differ; ++oi)
    for (const uint32_t slot : list_blocks_[list_order_[oi]].slots) {
      fetch_ahead(lo + kAhead);
      if (lo == common || !same(slot, snippets[lo])) {
        differ = true;
        break;
      }
      ++lo;
    }
  differ = false;
  for (size_t oi = list_order_.size(); oi-- > 0 && !differ;) {
    const auto& slots = list_blocks_[list_order_[oi]].slots;
    for (size_t k = slots.size(); k-- > 0;) {
      if (n_new > tail + 1 + kAhead) fetch_ahead(n_new - 1 - tail - kAhead);
      if (tail == common - lo || !same(slots[k], snippets[n_new - 1 - tail])) {
        differ = true;
        break;
      }
      ++tail;
    }
  }
  const size_t old_hi = n_old - tail, new_hi = n_new - tail;
  if (lo == old_hi && lo == new_hi) return;
  if (!patch(snippets, lo, old_hi, new_hi)) *this = build(snippets);
}

void SnippetTriggerIndex::update(const std::vector<SnippetItem>& snippets, const core::ListStretch& changed) {
  const size_t n_old = list_size_, n_new = snippets.size();
  const bool fits = !table_.empty() && changed.at + changed.removed <= n_old &&
                    n_new == n_old - changed.removed + changed.added;
  if (!fits) return update(snippets);
  if (changed.removed == 0 && changed.added == 0) return;
  if (!patch(snippets, changed.at, changed.at + changed.removed, changed.at + changed.added)) *this = build(snippets);
}

bool SnippetTriggerIndex::patch(const std::vector<SnippetItem>& snippets, size_t lo, size_t old_hi, size_t new_hi) {
  const size_t n_new = snippets.size();
  if ((old_hi - lo) + (new_hi - lo) > std::max(kPatchPositionsMin, n_new / 32) || table_.empty()) return false;
  auto old_text = [&](const Trigger& t) { return std::string_view(texts_.data() + t.at, t.size); };

  // (run, slot) pairs: the slots the stretch takes out of runs and the new
  // slots it adds to runs that exist; texts no run has yet.
  struct Change {
    uint32_t run, slot;
    auto operator<=>(const Change&) const = default;
  };
  std::vector<Change> removed, added;
  std::vector<std::string_view> new_texts;
  std::vector<uint32_t> gone_slots;
  for (size_t q = lo; q < old_hi; ++q) {
    const uint32_t slot = slot_at(lo);  // each removal moves the next one to lo
    gone_slots.push_back(slot);
    const Contributed c = contributed_[slot];
    for (uint32_t k = c.first; k < c.first + c.count; ++k)
      if (const Run* r = find(old_text(triggers_[k])))
        removed.push_back({static_cast<uint32_t>(r - runs_.data()), slot});
    live_triggers_ -= c.count;
    list_erase(lo);
  }
  std::vector<uint32_t> new_slots;
  for (size_t p = lo; p < new_hi; ++p) {
    uint32_t slot;
    if (!free_list_slots_.empty()) {
      slot = free_list_slots_.back();
      free_list_slots_.pop_back();
    } else {
      slot = static_cast<uint32_t>(slot_place_.size());
      slot_place_.emplace_back();
      contributed_.emplace_back();
    }
    new_slots.push_back(slot);
    list_insert(p, slot);
    if (!snippets[p].disabled)
      for_each_trigger(snippets[p], [&](std::string_view t) {
        if (const Run* r = find(t)) {
          added.push_back({static_cast<uint32_t>(r - runs_.data()), slot});
        } else {
          new_texts.push_back(t);
        }
      });
  }
  for (auto* v : {&removed, &added}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  std::sort(new_texts.begin(), new_texts.end());
  new_texts.erase(std::unique(new_texts.begin(), new_texts.end()), new_texts.end());
  auto by_position = [&](uint32_t a, uint32_t b) { return slot_position(a) < slot_position(b); };

  // Each run the stretch touched gets its new list at the end of
  // positions_: its kept slots, less the removed, merged with the added by
  // list position (the kept ones keep their order).
  std::vector<uint32_t> list;
  std::vector<std::string> gone;  // texts whose run lost its last snippet
  size_t ri = 0, ai = 0;
  while (ri < removed.size() || ai < added.size()) {
    const uint32_t number = std::min(ri < removed.size() ? removed[ri].run : UINT32_MAX,
                                     ai < added.size() ? added[ai].run : UINT32_MAX);
    Run& run = runs_[number];
    const size_t r_from = ri;
    while (ri < removed.size() && removed[ri].run == number) ++ri;
    list.clear();
    for (uint32_t k = run.first; k < run.first + run.count; ++k) {
      const uint32_t slot = positions_[k];
      const bool out = std::binary_search(removed.begin() + static_cast<std::ptrdiff_t>(r_from),
                                          removed.begin() + static_cast<std::ptrdiff_t>(ri), Change{number, slot});
      if (!out) list.push_back(slot);
    }
    const size_t kept = list.size();
    for (; ai < added.size() && added[ai].run == number; ++ai) list.push_back(added[ai].slot);
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end(), by_position);
    std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), list.end(), by_position);
    live_positions_ = live_positions_ - run.count + list.size();
    if (list.empty()) {
      gone.emplace_back(text(run));
      order_erase(text(run));
      table_free(run);
      --runs_of_length_[run.text_size];
      run = Run{};
      free_runs_.push_back(number);
      continue;
    }
    run.first = static_cast<uint32_t>(positions_.size());
    run.count = static_cast<uint32_t>(list.size());
    positions_.insert(positions_.end(), list.begin(), list.end());
  }

  // The new texts' runs.
  for (const std::string_view t : new_texts) {
    list.clear();
    for (size_t p = lo; p < new_hi; ++p) {
      if (snippets[p].disabled) continue;
      bool has = false;
      for_each_trigger(snippets[p], [&](std::string_view x) { has = has || x == t; });
      if (has) list.push_back(new_slots[p - lo]);
    }
    uint32_t number;
    if (free_runs_.empty()) {
      number = static_cast<uint32_t>(runs_.size());
      runs_.emplace_back();
    } else {
      number = free_runs_.back();
      free_runs_.pop_back();
    }
    runs_[number] = Run{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(t.size()),
                        static_cast<uint32_t>(positions_.size()), static_cast<uint32_t>(list.size()), 0};
    texts_.append(t);
    positions_.insert(positions_.end(), list.begin(), list.end());
    live_positions_ += list.size();
    if (t.size() >= runs_of_length_.size()) runs_of_length_.resize(t.size() + 1, 0);
    ++runs_of_length_[t.size()];
    order_insert(t, number);
    if ((runs_.size() + freed_slots_) * 2 > table_.size()) {
      // Grown past half full (freed slots count): a larger table, afresh.
      std::vector<uint64_t> hashes(runs_.size());
      for (size_t r = 0; r < runs_.size(); ++r) hashes[r] = runs_[r].count ? text_hash(text(runs_[r])) : 0;
      std::vector<uint32_t> count, ordered;
      fill_table(hashes, count, ordered, true);
    } else {
      table_insert(text_hash(t), number);
    }
  }

  // A run's flag depends on the run after it in text order: those before a
  // gone or a new text are set again, and the new ones.
  for (const std::string& t : gone) set_longer_follows_before(t);
  for (const std::string_view t : new_texts) {
    set_longer_follows_before(t);
    set_longer_follows(order_find(t));
  }
  set_lengths();

  // What each new slot contributes; the removed slots' numbers are free
  // again now that no run lists them.
  for (size_t p = lo; p < new_hi; ++p) {
    const uint32_t slot = new_slots[p - lo];
    const auto first = static_cast<uint32_t>(triggers_.size());
    if (!snippets[p].disabled)
      for_each_trigger(snippets[p], [&](std::string_view t) {
        const Run* r = find(t);
        triggers_.push_back(Trigger{r->text_at, r->text_size});
      });
    contributed_[slot] = Contributed{first, static_cast<uint32_t>(triggers_.size()) - first};
    live_triggers_ += contributed_[slot].count;
  }
  free_list_slots_.insert(free_list_slots_.end(), gone_slots.begin(), gone_slots.end());

  // Texts of new triggers, unused positions and triggers pile up: past twice
  // what is live, start afresh.
  if (texts_.size() > 2 * built_text_bytes_ + 4096 || positions_.size() > 2 * live_positions_ + 4096 ||
      triggers_.size() > 2 * live_triggers_ + 4096 || list_blocks_.size() > 2 * list_order_.size() + 64)
    *this = build(snippets);
  return true;
}

std::string_view expansion_password_word(std::string_view buffer) {
  std::string_view typed = buffer.substr(0, utf8_trim_end_white(buffer));
  size_t w = utf8_last_white_end(typed);
  return w == std::string_view::npos ? typed : typed.substr(w);
}

const SnippetTriggerIndex::Run* SnippetTriggerIndex::find_suffix(std::string_view typed, size_t length,
                                                                 uint64_t hash) const {
  if (table_.empty() || length > typed.size()) return nullptr;
  std::string_view suffix = typed.substr(typed.size() - length);
  const size_t mask = table_.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  for (size_t at = slot_mix(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = table_[at];
    if (slot.run == kEmptySlot) return nullptr;
    if (slot.run != kFreedSlot && slot.tag == tag && text(runs_[slot.run]) == suffix) return &runs_[slot.run];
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
  keyboard::hook_trace_mark("cem_cmds");
  if (lists.genius)
    if (auto m = match_genius(c, *lists.genius, policy)) return *m;
  keyboard::hook_trace_mark("cem_genius");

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
  keyboard::hook_trace_mark("cem_templates");

  if (!lists.snippets || typed.empty()) return none;
  const auto& ss = *lists.snippets;
  std::optional<SnippetTriggerIndex> own_index;
  if (!lists.snippet_index) own_index = SnippetTriggerIndex::build(ss);
  const SnippetTriggerIndex& index = lists.snippet_index ? *lists.snippet_index : *own_index;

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
      cands.push_back({index.position_at(k), f.length, f.run});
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
      bool defer = false;
      index.for_each_after(*cand.run, [&](const SnippetTriggerIndex::Run& next) {
        if (!index.text(next).starts_with(best)) return false;
        for (uint32_t e = next.first; e < next.first + next.count && !defer; ++e) {
          const auto& o = ss[index.position_at(e)];
          defer = o.id != s.id && !is_removed(o.id);
        }
        return !defer;
      });
      if (defer) {
        ExpansionMatch d;
        d.outcome = ExpansionMatch::Defer;
        return d;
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
