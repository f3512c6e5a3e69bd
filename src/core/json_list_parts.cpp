#include "core/json_list_parts.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/thread.h"

namespace quillon::core {

namespace {

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first quote or bracket at or after p (end when none), sixteen bytes
// at a time while sixteen are left.
const char* next_structural(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), open_brace = _mm_set1_epi8('{'), close_brace = _mm_set1_epi8('}');
  const __m128i open_bracket = _mm_set1_epi8('['), close_bracket = _mm_set1_epi8(']');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_or_si128(_mm_cmpeq_epi8(v, open_brace), _mm_cmpeq_epi8(v, close_brace))),
        _mm_or_si128(_mm_cmpeq_epi8(v, open_bracket), _mm_cmpeq_epi8(v, close_bracket)));
    if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p)
    if (*p == '"' || *p == '{' || *p == '}' || *p == '[' || *p == ']') return p;
  return end;
}

// A light scan of the text: strings and brackets, never checking what the
// parser checks (the parts are parsed afterwards).
class Scan {
 public:
  explicit Scan(std::string_view text) : s_(text) {}

  size_t at() const { return i_; }
  bool done() const { return i_ >= s_.size(); }
  void skip_space() {
    while (i_ < s_.size() && json_space(s_[i_])) ++i_;
  }
  bool take(char c) {
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool next_is(char c) const { return i_ < s_.size() && s_[i_] == c; }

  // A string from its opening quote; `plain` tells whether it held no escape.
  bool string(std::string_view& body, bool& plain) {
    if (!take('"')) return false;
    const size_t start = i_;
    plain = true;
    for (; i_ < s_.size(); ++i_) {
      if (s_[i_] == '\\') {
        plain = false;
        ++i_;
      } else if (s_[i_] == '"') {
        body = s_.substr(start, i_ - start);
        ++i_;
        return true;
      }
    }
    return false;
  }

  // An object or array from its opening bracket to its matching close.
  bool container() {
    int depth = 0;
    const char* p = s_.data() + i_;
    const char* const end = s_.data() + s_.size();
    while (p < end) {
      p = next_structural(p, end);
      if (p == end) break;
      const char c = *p++;
      if (c == '"') {
        // To the closing quote, a memchr at a time: one that an odd run of
        // backslashes escapes goes on.
        for (;;) {
          const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
          if (!q) return false;
          size_t backslashes = 0;
          while (q - backslashes > p && q[-1 - static_cast<ptrdiff_t>(backslashes)] == '\\') ++backslashes;
          p = q + 1;
          if (backslashes % 2 == 0) break;
        }
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        i_ = static_cast<size_t>(p - s_.data());
        return true;
      }
    }
    return false;
  }

  // Any value: a string, a container, or a scalar up to the next separator.
  bool value() {
    if (next_is('"')) {
      std::string_view body;
      bool plain;
      return string(body, plain);
    }
    if (next_is('{') || next_is('[')) return container();
    const size_t start = i_;
    while (i_ < s_.size() && !json_space(s_[i_]) && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']') ++i_;
    return i_ > start;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<JsonListParts> json_list_parts(std::string_view text, std::string_view key) {
  Scan scan(text);
  scan.skip_space();
  if (!scan.take('{')) return std::nullopt;
  JsonListParts parts;
  size_t list_begin = 0, list_end = 0;
  bool found = false;
  scan.skip_space();
  if (!scan.next_is('}')) {
    for (;;) {
      scan.skip_space();
      std::string_view name;
      bool plain;
      // A key with an escape might read as `key`: the whole text decides.
      if (!scan.string(name, plain) || !plain) return std::nullopt;
      scan.skip_space();
      if (!scan.take(':')) return std::nullopt;
      scan.skip_space();
      if (name == key) {
        if (found) return std::nullopt;  // a repeated key: the whole reader refuses it
        found = true;
        list_begin = scan.at();
        if (!scan.take('[')) return std::nullopt;
        scan.skip_space();
        if (!scan.take(']')) {
          for (;;) {
            scan.skip_space();
            if (!scan.next_is('{')) return std::nullopt;
            const size_t item = scan.at();
            if (!scan.container()) return std::nullopt;
            parts.items.push_back(text.substr(item, scan.at() - item));
            scan.skip_space();
            if (scan.take(',')) continue;
            if (!scan.take(']')) return std::nullopt;
            break;
          }
        }
        list_end = scan.at();
      } else if (!scan.value()) {
        return std::nullopt;
      }
      scan.skip_space();
      if (scan.take(',')) continue;
      if (scan.next_is('}')) break;
      return std::nullopt;
    }
  }
  if (!scan.take('}')) return std::nullopt;
  scan.skip_space();
  if (!scan.done() || !found) return std::nullopt;
  parts.rest.reserve(text.size() - (list_end - list_begin) + 2);
  parts.rest.append(text.substr(0, list_begin)).append("[]").append(text.substr(list_end));
  return parts;
}

namespace json_list_parts_detail {

void run_parts(size_t parts, const std::function<void(size_t)>& read_part) {
  std::vector<NamedThread> threads;
  std::vector<size_t> here;
  for (size_t p = 1; p < parts; ++p) {
    auto t = spawn_thread("json-read", kDefaultThreadStack, [&read_part, p] { read_part(p); });
    if (t) threads.push_back(std::move(*t));
    else here.push_back(p);  // a thread that does not start: read here instead
  }
  if (parts > 0) read_part(0);
  for (size_t p : here) read_part(p);
  for (auto& t : threads) t.join();
}

}  // namespace json_list_parts_detail

}  // namespace quillon::core
