#include "crypto/base64.h"

#include <optional>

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

namespace {

// The error for the first byte outside the alphabet, if any.
std::optional<core::Error> stray_symbol(std::string_view text, size_t symbols) {
  for (size_t i = 0; i < symbols; ++i)
    if (symbol_value(text[i]) < 0)
      return fail(fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[i]), i));
  return std::nullopt;
}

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
