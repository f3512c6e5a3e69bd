#include "auth/oauth_pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>

namespace quillon::auth {

namespace {

constexpr std::string_view kVerifierAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Without a working secure generator no flow may start with a guessable
// verifier or state.
constexpr const char* kNoRandom = "the secure random generator is unavailable";

bool random_fill(uint8_t* out, size_t n) { return RAND_bytes(out, static_cast<int>(n)) == 1; }

std::string base64url(const uint8_t* data, size_t len) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= len; i += 3) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (len - i == 1) {
    uint32_t v = uint32_t{data[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (len - i == 2) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

}  // namespace

std::string oauth_code_challenge(std::string_view verifier) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(verifier.data()), verifier.size(), digest);
  return base64url(digest, sizeof digest);
}

core::Result<PkcePair> oauth_pkce_make() {
  // Rejection sampling keeps every character equally likely: bytes at or
  // above the largest multiple of 62 are drawn again.
  constexpr unsigned kLimit = 256 - 256 % kVerifierAlphabet.size();
  PkcePair p;
  while (p.verifier.size() < kCodeVerifierLen) {
    uint8_t buf[96];
    if (!random_fill(buf, sizeof buf)) return core::err(kNoRandom);
    for (uint8_t b : buf) {
      if (b >= kLimit) continue;
      p.verifier += kVerifierAlphabet[b % kVerifierAlphabet.size()];
      if (p.verifier.size() == kCodeVerifierLen) break;
    }
  }
  p.challenge = oauth_code_challenge(p.verifier);
  return p;
}

core::Result<std::string> oauth_state_make() {
  static constexpr char kHex[] = "0123456789abcdef";
  uint8_t b[16];
  if (!random_fill(b, sizeof b)) return core::err(kNoRandom);
  std::string out;
  for (uint8_t c : b) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> oauth_wire_provider(std::string_view lowered) {
  if (lowered == "google") return "google";
  if (lowered == "microsoft") return "azure";
  return std::nullopt;
}

}  // namespace quillon::auth
