#include "core/json_list_parts.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/thread.h"

namespace quillon::core {

namespace {

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Sixty-four bytes of text as bit masks (bit i for byte i): its quotes,
// backslashes, opening and closing brackets.
struct Block {
  uint64_t quote = 0, backslash = 0, open = 0, close = 0;
};

Block classify(const char* p) {
  Block b;
#if defined(__SSE2__)
  // '[' and '{', ']' and '}' differ only in bit 5.
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), bit5 = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i folded = _mm_or_si128(v, bit5);
    const auto mask = [](__m128i m) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))); };
    b.quote |= mask(_mm_cmpeq_epi8(v, quote)) << (16 * k);
    b.backslash |= mask(_mm_cmpeq_epi8(v, backslash)) << (16 * k);
    b.open |= mask(_mm_cmpeq_epi8(folded, open)) << (16 * k);
    b.close |= mask(_mm_cmpeq_epi8(folded, close)) << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    const char c = p[i];
    if (c == '"') b.quote |= bit;
    else if (c == '\\') b.backslash |= bit;
    else if (c == '{' || c == '[') b.open |= bit;
    else if (c == '}' || c == ']') b.close |= bit;
  }
#endif
  return b;
}

// The bytes a backslash escapes: the one after each backslash that is not
// itself escaped. `carry` says whether the first byte is escaped (by the
// previous block's last backslash) and is set for the next block.
uint64_t escaped_bytes(uint64_t backslash, uint64_t& carry) {
  constexpr uint64_t kEven = 0x5555555555555555ULL;
  backslash &= ~carry;
  const uint64_t follows_escape = (backslash << 1) | carry;
  // A run of backslashes that starts at an odd position escapes the byte
  // after it when its length is odd, that is when it ends on an even one.
  const uint64_t odd_starts = backslash & ~kEven & ~follows_escape;
  uint64_t even_starts = 0;
  carry = __builtin_add_overflow(odd_starts, backslash, &even_starts) ? 1 : 0;
  return (kEven ^ (even_starts << 1)) & follows_escape;
}

// Each bit the xor of those at and below it: the bytes from an opening
// quote up to (not including) its closing one.
uint64_t prefix_xor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Where the container opening at `p` (outside any string) closes: the byte
// after its matching bracket, or null when the text ends first. Strings
// are followed sixty-four bytes at a time: an unescaped quote opens or
// closes one, and brackets inside them do not count.
const char* container_end(const char* p, const char* end) {
  uint64_t escape_carry = 0, in_string_carry = 0;
  int depth = 0;
  for (const char* block = p; block < end; block += 64) {
    char padded[64];
    const char* bytes = block;
    if (end - block < 64) {
      // The last bytes, padded with spaces (nothing a scan stops at).
      std::memset(padded, ' ', sizeof padded);
      std::memcpy(padded, block, static_cast<size_t>(end - block));
      bytes = padded;
    }
    const Block b = classify(bytes);
    const uint64_t quotes = b.quote & ~escaped_bytes(b.backslash, escape_carry);
    const uint64_t in_string = prefix_xor(quotes) ^ in_string_carry;
    in_string_carry = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
    for (uint64_t brackets = (b.open | b.close) & ~in_string; brackets; brackets &= brackets - 1) {
      const int i = __builtin_ctzll(brackets);
      if (b.open >> i & 1) ++depth;
      else if (--depth == 0) return block + i + 1;
    }
  }
  return nullptr;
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
    const char* const close = container_end(s_.data() + i_, s_.data() + s_.size());
    if (!close) return false;
    i_ = static_cast<size_t>(close - s_.data());
    return true;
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

}  // namespace quillon::core
