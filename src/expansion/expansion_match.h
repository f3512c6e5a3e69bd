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

#include "expansion/window_policy.h"
#include "expansion/expansion_sources.h"
#include "settings/text_command.h"

namespace quillon::expansion {

// The snippets' triggers by their whole (trimmed) text, so a check looks
// up the buffer's last L bytes for each trigger length L present, and never
// walks the list: its cost does not grow with the number of snippets.
// Every trigger of every enabled snippet is kept once per snippet in
// `entries`, sorted by text, then list position; a text's entries are one
// run there, and every longer trigger that starts with it follows that run
// at once (the flag `longer_follows` says whether there is one). Built once
// per snippet list; the texts are views into that list, so the index is
// valid while the list lives and unchanged. Read-only once built.
class SnippetTriggerIndex {
 public:
  struct Entry {
    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t snippet = 0;  // position in the list
    std::string_view text() const { return {data, size}; }
  };
  // A run of `entries` that share one text.
  struct Run {
    uint32_t first = 0;
    uint32_t count : 31 = 0;
    uint32_t longer_follows : 1 = 0;
  };

  static SnippetTriggerIndex build(const std::vector<SnippetItem>& snippets);

  // The run of the text, or null when no trigger is this text.
  const Run* find(std::string_view text) const;
  // The same for the last `length` bytes of `typed`, with the hash of that
  // suffix (suffix_hash_extend, byte by byte from the end) already known.
  const Run* find_suffix(std::string_view typed, size_t length, uint64_t hash) const;
  const std::vector<Entry>& entries() const { return entries_; }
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
    uint32_t run = UINT32_MAX;  // index into runs_; UINT32_MAX: empty slot
  };
  std::vector<Entry> entries_;
  std::vector<Run> runs_;
  std::vector<Slot> table_;  // open addressing, a power of two in size
  std::vector<uint32_t> lengths_;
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
