// The matching rules of the expansion check, apart from its guards and side
// effects: given the key buffer's text and copies of the lists, which item (if
// any) the end of the text triggers. Precedence: text commands, genius
// snippets, unprotected passwords, vault entries, templates, snippets. A
// trigger fires only at a boundary (the text is exactly the trigger, or the
// character before it is no letter or digit); among triggers that end the
// text the longest wins. `delete_count` counts characters: the trigger plus
// the trailing white space (the delimiter). Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/list_stretch.h"
#include "expansion/window_policy.h"
#include "expansion/expansion_sources.h"
#include "settings/text_command.h"

namespace quillon::expansion {

// The snippets' triggers by their whole (trimmed) text, so a check looks
// up the buffer's last L bytes for each trigger length L present, and never
// walks the list: its cost does not grow with the number of snippets.
// Each distinct trigger text is one run, which lists the enabled snippets
// that have the text, in list order, each once. The runs stand in text
// order, so every longer trigger that starts with a run's text follows it at
// once there (the flag `longer_follows` says whether there is one).
//
// The index keeps its texts itself (no list need outlive it) and what each
// snippet contributed, so `update` redoes only the snippets that changed.
// A run lists its snippets by slot, a number a list item keeps while it
// stays in the list, and the slots' list positions live in blocks, as the
// text order does: an insertion or removal moves a block's worth of entries,
// never the whole list, and a run keeps its number while it lives.
// Read-only between updates; one thread at a time.
class SnippetTriggerIndex {
 public:
  struct Run {
    uint32_t text_at = 0;  // in the index's text store
    uint32_t text_size = 0;
    uint32_t first = 0;  // the run's snippets: position_at(first) .. position_at(first + count - 1)
    uint32_t count : 31 = 0;  // 0: a number not in use
    uint32_t longer_follows : 1 = 0;
  };

  static SnippetTriggerIndex build(const std::vector<SnippetItem>& snippets);
  // Makes this the index of `snippets`. Where the list is the one this index
  // was last built or updated for with a few snippets edited, inserted or
  // removed in one stretch, only those are redone; otherwise it is built
  // anew. Either way it then answers as build(snippets) does.
  void update(const std::vector<SnippetItem>& snippets);
  // The same, told which stretch changed since the list this index was last
  // built or updated for, so the lists need not be compared; a stretch that
  // does not fit the two lists' lengths is not trusted (the lists are
  // compared then).
  void update(const std::vector<SnippetItem>& snippets, const core::ListStretch& changed);

  // The run of the text, or null when no trigger is this text.
  const Run* find(std::string_view text) const;
  // The same for the last `length` bytes of `typed`, with the hash of that
  // suffix (suffix_hash_extend, byte by byte from the end) already known.
  const Run* find_suffix(std::string_view typed, size_t length, uint64_t hash) const;
  // The runs by number (count 0: not in use).
  const std::vector<Run>& runs() const { return runs_; }
  // The list position of a run's k-th snippet, for k from first to
  // first + count - 1 (ascending).
  uint32_t position_at(uint32_t k) const { return slot_position(positions_[k]); }
  // Calls f(run) for the runs after `r` in text order while it answers true.
  template <class F>
  void for_each_after(const Run& r, F&& f) const {
    for (OrderAt at = next(order_find(text(r))); at.block < order_.size(); at = next(at))
      if (!f(runs_[order_[at.block].runs[at.at]])) return;
  }
  // The numbers of the runs in use, in text order.
  std::vector<uint32_t> order() const;
  std::string_view text(const Run& r) const { return {texts_.data() + r.text_at, r.text_size}; }
  // The distinct trigger lengths in bytes, shortest first.
  const std::vector<uint32_t>& lengths() const { return lengths_; }

  static constexpr uint64_t kHashSeed = 0xcbf29ce484222325ull;
  // The hash of a text one byte longer at the front.
  static uint64_t suffix_hash_extend(uint64_t h, char front) {
    return (h ^ static_cast<unsigned char>(front)) * 0x100000001b3ull;
  }

 private:
  struct Slot {
    uint32_t tag = 0;           // the hash's high half
    uint32_t run = kEmptySlot;  // a run's number
  };
  static constexpr uint32_t kEmptySlot = UINT32_MAX;
  static constexpr uint32_t kFreedSlot = UINT32_MAX - 1;  // a removed run's slot: probes go on past it
  // A trigger of one list item: a text in texts_.
  struct Trigger {
    uint32_t at = 0;
    uint32_t size = 0;
  };
  // What a list item (by its slot) contributed: its triggers in list order
  // (abbreviation, then aliases; none when disabled), triggers_[first ..
  // first + count).
  struct Contributed {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  // The list's slots in list order, in blocks of at most kListBlockMax; a
  // slot's place (slot_place_) is its block's number and its index there.
  struct ListBlock {
    std::vector<uint32_t> slots;
    uint32_t start = 0;  // the list position of its first slot
  };
  static constexpr int kPlaceBits = 12;
  static constexpr uint32_t kListBlock = 1024;
  static constexpr uint32_t kListBlockMax = 1u << kPlaceBits;
  // The runs in text order, in blocks of at most kOrderBlockMax, each with
  // the first eight bytes of each run's text (sort_key in the .cpp).
  struct OrderBlock {
    std::vector<uint32_t> runs;
    std::vector<uint64_t> keys;
  };
  static constexpr size_t kOrderBlock = 512;
  static constexpr size_t kOrderBlockMax = 2 * kOrderBlock;
  struct OrderAt {
    size_t block = 0, at = 0;  // block == order_.size(): past the end
  };

  uint32_t slot_position(uint32_t slot) const {
    const uint32_t place = slot_place_[slot];
    return list_blocks_[place >> kPlaceBits].start + (place & (kListBlockMax - 1));
  }
  uint32_t slot_at(size_t position) const;
  // The index in list_order_ of the block holding `position` (or the last block).
  size_t list_block_of(size_t position) const;
  void list_insert(size_t position, uint32_t slot);
  void list_erase(size_t position);
  void list_starts_from(size_t order_index);

  OrderAt order_find(std::string_view t) const;  // where t stands or would stand
  OrderAt next(OrderAt at) const;
  bool order_has(OrderAt at) const { return at.block < order_.size(); }
  uint32_t order_run(OrderAt at) const { return order_[at.block].runs[at.at]; }
  void order_insert(std::string_view t, uint32_t run);
  void order_erase(std::string_view t);
  void set_longer_follows(OrderAt at);
  // The run before the place where `t` stands or would stand.
  void set_longer_follows_before(std::string_view t);

  // The table anew; with `some_unused`, numbers not in use are left out.
  void fill_table(const std::vector<uint64_t>& run_hashes, std::vector<uint32_t>& count,
                  std::vector<uint32_t>& ordered, bool some_unused = false);
  void table_insert(uint64_t hash, uint32_t run);
  void table_free(const Run& r);
  void set_lengths();
  // Redoes the list items of one stretch; false when a build is cheaper.
  bool patch(const std::vector<SnippetItem>& snippets, size_t lo, size_t old_hi, size_t new_hi);

  std::string texts_;
  size_t built_text_bytes_ = 0;  // texts_'s size when last built
  std::vector<Run> runs_;
  std::vector<uint32_t> free_runs_;
  std::vector<OrderBlock> order_;
  std::vector<uint32_t> positions_;  // slots; a run's list replaced by an update stays behind unused
  size_t live_positions_ = 0;
  std::vector<Slot> table_;  // open addressing, a power of two in size
  size_t freed_slots_ = 0;
  std::vector<uint32_t> lengths_;
  std::vector<uint32_t> runs_of_length_;  // by length: how many runs
  size_t list_size_ = 0;
  std::vector<ListBlock> list_blocks_;   // by number
  std::vector<uint32_t> list_order_;     // the blocks' numbers in list order
  std::vector<uint32_t> slot_place_;     // by slot
  std::vector<Contributed> contributed_;  // by slot
  std::vector<uint32_t> free_list_slots_;
  std::vector<Trigger> triggers_;  // what a slot no longer in the list contributed stays behind unused
  size_t live_triggers_ = 0;
};
inline SnippetTriggerIndex snippet_trigger_index_build(const std::vector<SnippetItem>& snippets) {
  return SnippetTriggerIndex::build(snippets);
}

struct MatchLists {
  bool text_commands_enabled = false;
  const std::vector<settings::TextCommand>* text_commands = nullptr;
  const std::vector<GeniusItem>* genius = nullptr;
  const std::vector<PasswordItem>* unprotected = nullptr;
  const std::vector<PasswordItem>* vault = nullptr;  // null while locked
  bool templates_enabled = false;
  const std::vector<TemplateItem>* templates = nullptr;
  const std::vector<SnippetItem>* snippets = nullptr;
  // Of `snippets`; when null the check builds one for this call.
  const SnippetTriggerIndex* snippet_index = nullptr;
};

enum class MatchKind { TextCommand, Genius, UnprotectedPassword, VaultPassword, Template, Snippet };

struct ExpansionMatch {
  enum Outcome { None, Defer, Fire } outcome = None;
  MatchKind kind = MatchKind::Snippet;
  size_t index = 0;          // position of the item in its list
  std::string trigger;       // the matched trigger
  uint64_t delete_count = 0;  // characters: trigger plus delimiter
};

// How a check reads the end of the buffer.
struct MatchOptions {
  // The check runs after a typed character (expansion as you type), not at a
  // word boundary: a trigger that a longer one starts with is deferred.
  bool as_you_type = false;
  // The last check of a deferred trigger: it fires instead of deferring again.
  bool final_check = false;
};

ExpansionMatch expansion_find_match(std::string_view buffer, const MatchLists& lists,
                                    const ResolvedSnippetPolicy& policy, MatchOptions options);

// The word a password's abbreviation must equal: the last white-space
// separated word of the buffer without its trailing white space ("" when the
// buffer holds only white space).
std::string_view expansion_password_word(std::string_view buffer);

// A trigger of `trigger_len` bytes ending `typed` is at a boundary.
bool trigger_at_boundary(std::string_view typed, size_t trigger_len);

}  // namespace quillon::expansion
