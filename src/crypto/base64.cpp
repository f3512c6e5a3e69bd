#include "crypto/base64.h"

#include <optional>

#include <fmt/core.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILLON_BASE64_SSSE3 1
#endif

namespace quillon::crypto {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kPrefix = "Base64 decode error: ";

// The value of each byte as a symbol; -1 for a byte outside the alphabet.
struct SymbolTable {
  int8_t v[256];
  constexpr SymbolTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
};
constexpr SymbolTable kSymbols;

int symbol_value(char c) { return kSymbols.v[static_cast<unsigned char>(c)]; }

core::Error fail(const std::string& what) { return core::err(std::string(kPrefix) + what); }

}  // namespace

std::string base64_encode(ByteView b) {
  std::string out((b.size() + 2) / 3 * 4, '=');
  size_t i = 0, o = 0;
  for (; i + 3 <= b.size(); i += 3) {
    uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  if (size_t rest = b.size() - i; rest > 0) {
    uint32_t v = uint32_t(b[i]) << 16;
    if (rest == 2) v |= uint32_t(b[i + 1]) << 8;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) out[o] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

namespace {

// The error for the first byte outside the alphabet, if any.
std::optional<core::Error> stray_symbol(std::string_view text, size_t symbols) {
  for (size_t i = 0; i < symbols; ++i)
    if (symbol_value(text[i]) < 0)
      return fail(fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[i]), i));
  return std::nullopt;
}

#if defined(QUILLON_BASE64_SSSE3)
// Decodes whole blocks of 16 symbols into 12 bytes each, sixteen at a time,
// while at least 16 symbols are left and 16 bytes fit in the output (each
// store writes four bytes past its twelve, which the next block or the plain
// loop overwrites). Answers the symbols decoded; `bad` is set when any of
// them is outside the alphabet. The processor must have SSSE3.
__attribute__((target("ssse3"))) size_t decode_blocks_ssse3(const unsigned char* in, size_t symbols, uint8_t* out,
                                                            size_t out_size, bool& bad) {
  // Each symbol's low and high nibble select bit masks whose common bits
  // mark a byte outside the alphabet; the high nibble (one less for "/")
  // selects what is added to the symbol to give its value.
  const __m128i lut_lo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                                       0x1B, 0x1B, 0x1A);
  const __m128i lut_hi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                       0x10, 0x10, 0x10);
  const __m128i lut_roll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0f);
  const __m128i slash = _mm_set1_epi8('/');
  // Four 6-bit values to one 24-bit value per 32-bit lane, then its three
  // bytes high first.
  const __m128i pair_weights = _mm_set1_epi32(0x01400140);
  const __m128i quad_weights = _mm_set1_epi32(0x00011000);
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  __m128i invalid = _mm_setzero_si128();
  size_t i = 0, o = 0;
  for (; i + 16 <= symbols && o + 16 <= out_size; i += 16, o += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(v, 4), nibble);
    const __m128i lo = _mm_and_si128(v, nibble);
    invalid = _mm_or_si128(invalid, _mm_and_si128(_mm_shuffle_epi8(lut_lo, lo), _mm_shuffle_epi8(lut_hi, hi)));
    const __m128i roll = _mm_shuffle_epi8(lut_roll, _mm_add_epi8(_mm_cmpeq_epi8(v, slash), hi));
    const __m128i values = _mm_add_epi8(v, roll);
    const __m128i packed = _mm_madd_epi16(_mm_maddubs_epi16(values, pair_weights), quad_weights);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(packed, order));
  }
  bad = _mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xffff;
  return i;
}
#endif

}  // namespace

core::Result<Bytes> base64_decode(std::string_view text) {
  // The symbols are what precedes the trailing "=" run.
  size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  // A stray byte is named wherever it stands, "=" inside the text included,
  // before any fault of length or padding.
  const size_t padding = text.size() - symbols;
  if (symbols % 4 == 1 || padding != (4 - symbols % 4) % 4) {
    if (auto stray = stray_symbol(text, symbols)) return *stray;
    if (symbols % 4 == 1) return fail(fmt::format("Invalid input length: {}", symbols));
    return fail("Invalid padding");
  }

  // One pass: a byte outside the alphabet reads as -1, which sets the sign
  // bit of `bad`; the text is then scanned again for the message.
  Bytes out(symbols / 4 * 3 + (symbols % 4 ? symbols % 4 - 1 : 0));
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  uint8_t* o = out.data();
  int32_t bad = 0;
  size_t i = 0;
#if defined(QUILLON_BASE64_SSSE3)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    bool stray = false;
    i = decode_blocks_ssse3(in, symbols, o, out.size(), stray);
    o += i / 4 * 3;
    if (stray) bad = -1;
  }
#endif
  for (; i + 4 <= symbols; i += 4) {
    const int32_t a = kSymbols.v[in[i]], b = kSymbols.v[in[i + 1]], c = kSymbols.v[in[i + 2]],
                  d = kSymbols.v[in[i + 3]];
    bad |= a | b | c | d;
    const uint32_t w = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    o[0] = static_cast<uint8_t>(w >> 16);
    o[1] = static_cast<uint8_t>(w >> 8);
    o[2] = static_cast<uint8_t>(w);
    o += 3;
  }
  uint32_t acc = 0;
  int bits = 0;
  for (; i < symbols; ++i) {
    const int32_t v = kSymbols.v[in[i]];
    bad |= v;
    acc = (acc << 6) | static_cast<uint32_t>(v & 63);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *o++ = static_cast<uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  if (bad < 0) {
    wipe(out);
    return *stray_symbol(text, symbols);
  }
  // Canonical text: the bits left over after the last byte are zero.
  if (acc != 0) {
    wipe(out);
    return fail(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[symbols - 1]),
                            symbols - 1));
  }
  return out;
}

}  // namespace quillon::crypto
