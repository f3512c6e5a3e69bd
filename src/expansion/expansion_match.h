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
#include <unordered_map>
#include <vector>

#include "expansion/window_policy.h"
#include "expansion/expansion_sources.h"
#include "settings/text_command.h"

namespace quillon::expansion {

// Snippets by the last one or two bytes of their (trimmed) triggers: every
// trigger that ends a text ends with the text's last bytes, so the check
// looks only at one or two buckets. Built once per snippet list.
struct SnippetTriggerIndex {
  std::unordered_map<uint32_t, std::vector<uint32_t>> buckets;
};
SnippetTriggerIndex snippet_trigger_index_build(const std::vector<SnippetItem>& snippets);

struct MatchLists {
  bool text_commands_enabled = false;
  const std::vector<settings::TextCommand>* text_commands = nullptr;
  const std::vector<GeniusItem>* genius = nullptr;
  const std::vector<PasswordItem>* unprotected = nullptr;
  const std::vector<PasswordItem>* vault = nullptr;  // null while locked
  bool templates_enabled = false;
  const std::vector<TemplateItem>* templates = nullptr;
  const std::vector<SnippetItem>* snippets = nullptr;
  const SnippetTriggerIndex* snippet_index = nullptr;  // optional, of `snippets`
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
