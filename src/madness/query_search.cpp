#include "madness/query_search.h"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace quillon::madness {

std::string query_normalize_line_ends(std::string_view text) {
  std::u32string out;
  const std::u32string in = core::utf8_to_u32(text);
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') continue;
    if (c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029) c = U'\n';
    out.push_back(c);
  }
  return core::u32_to_utf8(out);
}

std::string query_lower(std::string_view text) {
  std::u32string cps = core::utf8_to_u32(text);
  for (auto& c : cps) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return core::u32_to_utf8(cps);
}

std::optional<QueryHit> query_find_forward(std::string_view text, std::string_view query, uint32_t count) {
  if (query.empty()) return std::nullopt;
  count = std::max<uint32_t>(count, 1);
  size_t from = 0;
  for (uint32_t n = 1;; ++n) {
    size_t at = text.find(query, from);
    if (at == std::string_view::npos) return std::nullopt;
    if (n == count) return QueryHit{at, core::utf8_char_count(text.substr(0, at))};
    from = at + query.size();
  }
}

std::optional<QueryHit> query_find_backward(std::string_view text, std::string_view query, uint32_t count) {
  count = std::max<uint32_t>(count, 1);
  std::vector<size_t> hits;
  for (size_t from = 0; from <= text.size();) {
    size_t at = text.find(query, from);
    if (at == std::string_view::npos) break;
    hits.push_back(at);
    from = at + std::max<size_t>(query.size(), 1);
  }
  if (count > hits.size()) return std::nullopt;
  const size_t at = hits[hits.size() - count];
  return QueryHit{at, core::utf8_char_count(text.substr(0, at))};
}

LineColumn query_line_column(std::string_view text, size_t hit_byte) {
  std::string_view before = text.substr(0, std::min(hit_byte, text.size()));
  LineColumn lc;
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] == '\n') {
      ++lc.line_delta;
      last = i;
    }
  lc.col = static_cast<uint32_t>(core::utf8_char_count(last == std::string_view::npos ? before : before.substr(last + 1)));
  return lc;
}

}  // namespace quillon::madness
