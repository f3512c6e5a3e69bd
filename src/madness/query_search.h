// The text work of the queries, apart from the keys: the line ends of a
// copied document made "\n", Unicode lower case (one character for one, so
// offsets in the lowered text are offsets in the field), the count-th hit
// after the caret, the count-th hit before it counted from the caret, and
// the line and column of a hit for the decomposed walk. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::madness {

// "\r\n" becomes "\n", then U+000B, U+000C, U+000D, U+0085, U+2028 and U+2029
// become "\n".
std::string query_normalize_line_ends(std::string_view text);
// Simple Unicode lower case, character by character.
std::string query_lower(std::string_view text);

struct QueryHit {
  size_t byte = 0;   // in the searched text
  size_t chars = 0;  // characters of the searched text before the hit
};

// The count-th hit from the start, each search resuming at the previous hit's
// end; none for an empty query or fewer hits.
std::optional<QueryHit> query_find_forward(std::string_view text, std::string_view query, uint32_t count);
// The count-th hit counted back from the end of the text (hits collected
// from the start, resuming after each by the query's length).
std::optional<QueryHit> query_find_backward(std::string_view text, std::string_view query, uint32_t count);

// Where a hit lies relative to the start of the text (the caret): the line
// ends before it, and the characters after the last of them (or from the
// start when there is none).
struct LineColumn {
  uint32_t line_delta = 0;
  uint32_t col = 0;
};
LineColumn query_line_column(std::string_view text, size_t hit_byte);

}  // namespace quillon::madness
