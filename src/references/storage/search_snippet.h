// The body snippet of a search hit, built from the row's text, its tokens
// and the query's phrases, as FTS5's snippet() builds it: the window of
// `tokens` tokens with the most distinct phrases (a window starting a
// sentence gains a little), the phrases' instances in it between `open` and
// `close`, `ellipsis` where the column's text was cut. The phrases are found
// in the tokens as the index finds them (the same tokens in a row, the last
// one of a prefix phrase beginning a token), so a snippet costs no second
// evaluation of the query by the index.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::references {

// A phrase of the query at a token offset of the column.
struct PhraseInstance {
  int32_t phrase;
  int32_t offset;
};

// A token's bytes in the column's text, [start, end).
struct TokenSpan {
  int32_t start;
  int32_t end;
};

// A text's tokens, each with its bytes in the text and its folded form
// (what the index holds).
struct Tokens {
  std::vector<TokenSpan> spans;
  std::string folded;              // the folded forms one after another
  std::vector<size_t> folded_ends;  // per token: where its folded form ends

  size_t size() const { return spans.size(); }
  std::string_view term(size_t i) const {
    const size_t from = i ? folded_ends[i - 1] : 0;
    return std::string_view(folded).substr(from, folded_ends[i] - from);
  }
};

// A phrase of the query: its folded tokens; with `prefix` the last one
// stands for every token it begins.
struct QueryPhrase {
  std::vector<std::string> terms;
  bool prefix = false;
};

struct SnippetMarks {
  std::string_view open;
  std::string_view close;
  std::string_view ellipsis;
  int tokens;  // the window's length
};

// Where the phrases stand in the tokens, in the order FTS5's xInst lists
// them: by offset, then by phrase.
std::vector<PhraseInstance> search_phrase_instances(const Tokens& tokens, std::span<const QueryPhrase> phrases);

// The snippet of `text` given its tokens and the instances in it of the
// phrases of `phrase_sizes` tokens each, listed as search_phrase_instances
// lists them.
std::string search_snippet(std::string_view text, std::span<const TokenSpan> tokens,
                           std::span<const PhraseInstance> instances, std::span<const int> phrase_sizes,
                           const SnippetMarks& marks);

}  // namespace quillon::references
