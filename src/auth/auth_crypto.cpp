#include "auth/auth_crypto.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace quillon::auth {

namespace {

constexpr uint32_t kArgonIterations = 4;
constexpr uint32_t kArgonMemoryKiB = 65536;
constexpr uint32_t kArgonLanes = 4;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

core::Result<Key32> argon2id_derive_key(std::string_view secret, std::string_view salt) {
  Key32 key{};
  argon2_context ctx{};
  ctx.out = key.data();
  ctx.outlen = static_cast<uint32_t>(key.size());
  ctx.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(secret.data()));
  ctx.pwdlen = static_cast<uint32_t>(secret.size());
  ctx.salt = reinterpret_cast<uint8_t*>(const_cast<char*>(salt.data()));
  ctx.saltlen = static_cast<uint32_t>(salt.size());
  ctx.t_cost = kArgonIterations;
  ctx.m_cost = kArgonMemoryKiB;
  ctx.lanes = kArgonLanes;
  ctx.threads = kArgonLanes;
  ctx.version = ARGON2_VERSION_13;
  int rc = argon2id_ctx(&ctx);
  if (rc != ARGON2_OK) return core::err(std::string("Key derivation failed: ") + argon2_error_message(rc));
  return key;
}

core::Result<Sealed> aes_gcm_seal(const Key32& key, std::string_view plaintext) {
  Sealed out;
  if (RAND_bytes(out.nonce.data(), static_cast<int>(out.nonce.size())) != 1)
    return core::err("Encryption error: no random nonce");
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return core::err("Encryption error: no cipher context");
  int len = 0;
  out.ciphertext.resize(plaintext.size() + kGcmTagLen);
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceLen, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out.nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.ciphertext.data(), &len, reinterpret_cast<const uint8_t*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1)
    return core::err("Encryption error: aead::Error");
  int fin = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.ciphertext.data() + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagLen, out.ciphertext.data() + plaintext.size()) != 1)
    return core::err("Encryption error: aead::Error");
  return out;
}

core::Result<std::string> aes_gcm_open(const Key32& key, const uint8_t* nonce, const uint8_t* data, size_t len) {
  static const std::string kFailed = "Decryption error: aead::Error";
  if (len < kGcmTagLen) return core::err(kFailed);
  size_t body = len - kGcmTagLen;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return core::err(kFailed);
  std::string out(body, '\0');
  int n = 0, fin = 0;
  uint8_t tag[kGcmTagLen];
  std::copy(data + body, data + len, tag);
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceLen, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(out.data()), &n, data, static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagLen, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(out.data()) + n, &fin) != 1)
    return core::err(kFailed);
  return out;
}

std::string base64_encode(const Bytes& b) {
  std::string out;
  out.reserve((b.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = b.size() - i; rest > 0) {
    uint32_t v = uint32_t(b[i]) << 16;
    if (rest == 2) v |= uint32_t(b[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

core::Result<Bytes> base64_decode(std::string_view text) {
  const std::string prefix = "Base64 decode error: ";
  // Symbols first, so a stray byte is named wherever it is.
  size_t pad = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=')) {
      ++pad;
      continue;
    }
    if (symbol_value(c) < 0 || pad > 0)
      return core::err(prefix + "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                       std::to_string(i) + ".");
  }
  if (text.size() % 4 != 0) return core::err(prefix + "Invalid input length");
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      v[k] = text[i + k] == '=' ? 0 : symbol_value(text[i + k]);
      if (text[i + k] != '=') ++n;
    }
    uint32_t w = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(static_cast<uint8_t>(w >> 16));
    if (n >= 3) out.push_back(static_cast<uint8_t>(w >> 8));
    if (n == 4) out.push_back(static_cast<uint8_t>(w));
    // Canonical form: the bits after the last byte must be zero.
    if ((n == 2 && (w & 0xFFFF)) || (n == 3 && (w & 0xFF))) return core::err(prefix + "Invalid last symbol");
    if (n < 2) return core::err(prefix + "Invalid padding");
  }
  return out;
}

}  // namespace quillon::auth
