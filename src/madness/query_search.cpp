#include "madness/query_search.h"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace quillon::madness {

std::string query_normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  const auto* u = reinterpret_cast<const unsigned char*>(text.data());
  size_t copied = 0;  // text before this index is in `out`
  auto line_end = [&](size_t at, size_t len) {
    out.append(text.data() + copied, at - copied);
    out.push_back('\n');
    copied = at + len;
  };
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = u[i];
    if (c >= 0x20 && c != 0xC2 && c != 0xE2) continue;
    if (c == '\r') {
      if (i + 1 < n && u[i + 1] == '\n') line_end(i, 2), ++i;
      else line_end(i, 1);
    } else if (c == 0x0B || c == 0x0C) {
      line_end(i, 1);
    } else if (c == 0xC2 && i + 1 < n && u[i + 1] == 0x85) {
      line_end(i, 2), i += 1;
    } else if (c == 0xE2 && i + 2 < n && u[i + 1] == 0x80 && (u[i + 2] == 0xA8 || u[i + 2] == 0xA9)) {
      line_end(i, 3), i += 2;
    }
  }
  out.append(text.data() + copied, n - copied);
  return out;
}

std::string query_lower(std::string_view text) {
  const size_t n = text.size();
  std::string out(n + 8, '\0');
  size_t w = 0;
  const auto* u = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < n;) {
    if (w + 8 > out.size()) out.resize(out.size() * 2);
    const unsigned char c = u[i];
    if (c < 0x80) {
      out[w++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    // One multi-byte character: decoded, lowered, encoded again; a byte
    // that starts no valid sequence passes as it is.
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool valid = len > 1 && i + len <= n;
    uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; valid && k < len; ++k) {
      if ((u[i + k] & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (u[i + k] & 0x3F);
    }
    if (!valid) {
      out[w++] = static_cast<char>(c);
      ++i;
      continue;
    }
    std::string enc;
    core::append_utf8(enc, static_cast<uint32_t>(u_tolower(static_cast<UChar32>(cp))));
    for (char b : enc) out[w++] = b;
    i += len;
  }
  out.resize(w);
  return out;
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
