// The completion matcher: ranks the snippets, genius snippets, logins and
// templates that fit the word being typed (the query) and the text typed so
// far (the context). Lists are prepared once per published store list
// (normal and word forms, line counts, and the indexes of PreparedList), so
// a keystroke normalises only the query and a pass visits only the entries
// that can make the cut. Also the helpers the popup's callers share: the trailing word run,
// the line count of rich text, the shared-word set and the trailing phrase.
// Pure functions over immutable prepared lists; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "snippets/snippet.h"

namespace quillon::smart_complete {

// One candidate. The ranking keys travel with it and are not serialised.
struct SnippetMatch {
  std::string id;
  std::string name;
  std::string abbreviation;
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::string> template_text;
  std::string type;  // "text", "genius", "vault", "unprotected_password", "template", "hotswap"
  std::vector<std::string> tags;
  std::optional<std::string> username;
  bool matched_by_content = false;
  bool matched_by_smart = false;
  std::optional<uint32_t> smart_shared_words;
  uint32_t matched_word_count = 0;
  uint32_t line_count = 1;
  std::optional<std::string> folder_id;
  // Ranking keys.
  bool exact = false, prefix = false, substring = false, name_or_title = false, content_hit = false;
  uint32_t word_run = 0;
  uint32_t use_count = 0;
};

// The JSON form sent to the popup page, keys in the popup's order.
nlohmann::ordered_json snippet_match_serialize(const SnippetMatch& m);

// What the matcher keeps of one record, prepared once per list. The
// record's own texts are views into the records the list holds (for
// snippets, the store's published list itself), so nothing is copied; only
// the forms the matcher compares are its own.
struct PreparedEntry {
  std::string_view id;
  std::string_view name;
  std::string_view abbreviation;
  std::optional<std::string_view> title;
  std::optional<std::string_view> content;  // the shown preview text
  std::optional<std::string_view> template_text;
  const std::vector<std::string>* tags = nullptr;  // never null once prepared
  std::optional<std::string_view> username;
  std::optional<std::string_view> folder_id;
  uint32_t use_count = 0;
  uint32_t line_count = 1;
  // Triggers as written (trimmed for snippets) and in normal form (empty
  // normal forms dropped).
  std::vector<std::pair<std::string_view, std::string>> triggers;
  std::string name_norm, title_norm;    // title_norm empty without a title
  std::string name_words, title_words;  // word forms of the normal forms
};

enum class EntryKind { Snippet, Genius, Vault, UnprotectedPassword, Template };

// A prepared list and its indexes, so that a ranking pass visits only the
// entries that can hit:
//   - the triggers' normal forms, sorted (exact and prefix hits);
//   - the byte trigrams of the triggers', names' and titles' normal forms
//     (substring hits of a query of three bytes or more);
//   - the distinct content words, sorted, with the entries holding each, and
//     the pairs of adjacent content words with the entries holding each pair
//     (word runs and content hits of the context);
//   - the distinct words of the names and titles, sorted, and the pairs of
//     adjacent words in a name or title with their entries (word runs there).
struct PreparedList {
  EntryKind kind = EntryKind::Snippet;
  std::shared_ptr<const void> records;  // what the entries' views point into
  std::vector<PreparedEntry> entries;   // disabled records already left out

  std::vector<std::pair<std::string_view, uint32_t>> trigger_order;  // (normal form, entry)
  std::vector<uint32_t> gram_keys, gram_starts, gram_entries;        // trigram -> entries
  std::vector<std::string> words;                                    // content words, sorted
  // Each entry's content word form as positions in `words`: entry i's are
  // content_ids[content_starts[i] .. content_starts[i + 1]).
  std::vector<uint32_t> content_ids, content_starts;
  std::vector<uint32_t> word_starts, word_entries;                   // word -> entries
  std::vector<uint64_t> pair_keys;                                   // (first << 32 | second), sorted
  std::vector<uint32_t> pair_starts, pair_entries;                   // pair -> entries
  std::vector<std::string> name_words;                               // of names and titles, sorted
  std::vector<uint64_t> name_pair_keys;                              // adjacent in a name or title
  std::vector<uint32_t> name_pair_starts, name_pair_entries;         // pair -> entries
};
using PreparedListPtr = std::shared_ptr<const PreparedList>;

// Raw records the lists are prepared from (the stores' own records are
// converted to these by their callers).
struct SnippetRecord {
  std::string id, name, abbreviation;
  std::vector<std::string> aliases;
  std::optional<std::string> title;
  std::string content;
  std::vector<std::string> tags;
  std::optional<std::string> folder_id;
  uint32_t use_count = 0;
  bool disabled = false;
};
struct GeniusRecord {
  std::string id, abbreviation;
  std::optional<std::string> title;
  std::string template_text;
  std::vector<std::string> tags;
  std::optional<std::string> folder_id;
  uint32_t use_count = 0;
  bool disabled = false;
};
struct LoginRecord {
  std::string id, name, abbreviation;
  std::optional<std::string> username;
  std::vector<std::string> tags;
  uint32_t use_count = 0;
  bool disabled = false;
};
struct TemplateRecord {
  std::string id, name, abbreviation;
  std::string preview;  // the pasteboard preview
  std::vector<std::string> tags;
  uint32_t use_count = 0;
  bool disabled = false;
};

PreparedListPtr prepare_snippets(const std::vector<SnippetRecord>& list);
// The store's published list itself, held by the prepared list.
PreparedListPtr prepare_snippets(std::shared_ptr<const std::vector<snippets::Snippet>> list);
PreparedListPtr prepare_genius(const std::vector<GeniusRecord>& list);
PreparedListPtr prepare_logins(const std::vector<LoginRecord>& list, EntryKind kind);
PreparedListPtr prepare_templates(const std::vector<TemplateRecord>& list);

// The five lists a ranking reads; a null list counts as empty.
struct MatchCorpus {
  PreparedListPtr snippets, genius, vault, unprotected, templates;
};

// At most `maximum` candidates, best first (an empty query or a maximum of 0
// gives none).
std::vector<SnippetMatch> smart_match_candidates(std::string_view query, std::string_view context,
                                                 bool content_matching, const MatchCorpus& corpus,
                                                 size_t maximum);

// The longest run (2 to 8) of the context's last words that continues at
// some position of the candidate's words, each context word a prefix of the
// candidate's word; 0 below 2.
uint32_t trailing_word_run(const std::vector<std::string_view>& context_words,
                           const std::vector<std::string_view>& candidate_words);
uint32_t trailing_word_run(const std::vector<std::string_view>& context_words, std::string_view candidate);
// Non-blank lines of a text that may hold HTML; at least 1.
uint32_t rich_text_line_count(std::string_view text);
// The distinct words (normal form) longer than `min_len` characters, with
// placeholders, tags and entities taken out.
std::set<std::string> smart_word_set(std::string_view text, uint32_t min_len);
// Characters at the end of the line that one of the candidates continues.
std::optional<size_t> trailing_phrase_match(std::string_view line, const std::vector<std::string>& candidates);

}  // namespace quillon::smart_complete
