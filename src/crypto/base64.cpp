#include "crypto/base64.h"

#include <fmt/core.h>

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

core::Result<Bytes> base64_decode(std::string_view text) {
  // The symbols are what precedes the trailing "=" run.
  size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  // A stray byte is named wherever it stands, "=" inside the text included.
  for (size_t i = 0; i < symbols; ++i)
    if (symbol_value(text[i]) < 0)
      return fail(fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[i]), i));
  if (symbols % 4 == 1) return fail(fmt::format("Invalid input length: {}", symbols));
  size_t padding = text.size() - symbols;
  if (padding != (4 - symbols % 4) % 4) return fail("Invalid padding");

  Bytes out(symbols / 4 * 3 + (symbols % 4 ? symbols % 4 - 1 : 0));
  size_t o = 0, i = 0;
  for (; i + 4 <= symbols; i += 4) {
    uint32_t w = (uint32_t(symbol_value(text[i])) << 18) | (uint32_t(symbol_value(text[i + 1])) << 12) |
                 (uint32_t(symbol_value(text[i + 2])) << 6) | uint32_t(symbol_value(text[i + 3]));
    out[o++] = static_cast<uint8_t>(w >> 16);
    out[o++] = static_cast<uint8_t>(w >> 8);
    out[o++] = static_cast<uint8_t>(w);
  }
  uint32_t acc = 0;
  int bits = 0;
  for (; i < symbols; ++i) {
    acc = (acc << 6) | static_cast<uint32_t>(symbol_value(text[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = static_cast<uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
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
