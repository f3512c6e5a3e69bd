#include "crypto/aead.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

#include "app/store_files.h"

namespace quillon::crypto {

namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Encrypts into `out` (plaintext length + tag); false on any cipher failure.
bool encrypt(ByteView plaintext, const Key32& key, ByteView nonce, ByteView aad, Bytes& out) {
  if (nonce.size() != kNonceLen) return false;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  out.assign(plaintext.size() + kTagLen, 0);
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return false;
  if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
    return false;
  if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1)
    return false;
  int fin = 0;
  return EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &fin) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen),
                             out.data() + plaintext.size()) == 1;
}

core::Result<Bytes> decrypt(ByteView ciphertext, const Key32& key, ByteView nonce, ByteView aad) {
  auto failed = [] { return core::err(std::string(kDecryptionFailed)); };
  if (nonce.size() != kNonceLen || ciphertext.size() < kTagLen) return failed();
  size_t body = ciphertext.size() - kTagLen;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return failed();
  Bytes out(body);
  uint8_t tag[kTagLen];
  std::copy(ciphertext.begin() + static_cast<std::ptrdiff_t>(body), ciphertext.end(), tag);
  int n = 0, fin = 0;
  bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
            (aad.empty() || EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1) &&
            EVP_DecryptUpdate(ctx.get(), out.data(), &n, ciphertext.data(), static_cast<int>(body)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen), tag) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &fin) == 1;
  if (!ok) {
    wipe(out);
    return failed();
  }
  return out;
}

}  // namespace

void secure_zero(void* p, size_t n) {
  if (p && n) OPENSSL_cleanse(p, n);
}

core::Status random_fill(std::span<uint8_t> out) {
  if (out.empty()) return {};
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) return core::err("no random bytes");
  return {};
}

Bytes random_bytes(size_t n) {
  Bytes out(n);
  for (size_t at = 0; at < n; at += 32) {
    auto chunk = app::random_bytes_32();
    std::copy_n(chunk.begin(), std::min<size_t>(32, n - at), out.begin() + static_cast<std::ptrdiff_t>(at));
    wipe(chunk);
  }
  return out;
}

Key32 random_key_32() {
  auto b = app::random_bytes_32();
  Key32 k;
  std::copy_n(b.begin(), k.size(), k.begin());
  wipe(b);
  return k;
}

core::Result<Sealed> aes_gcm_seal(ByteView plaintext, const Key32& key) {
  Sealed s;
  s.nonce.resize(kNonceLen);
  if (!random_fill(s.nonce)) return core::err("Encryption error: no random nonce");
  if (!encrypt(plaintext, key, s.nonce, {}, s.ciphertext)) return core::err(std::string(kEncryptionFailed));
  return s;
}

core::Result<Bytes> aes_gcm_open(ByteView ciphertext, ByteView nonce, const Key32& key) {
  return decrypt(ciphertext, key, nonce, {});
}

core::Result<Bytes> aes_gcm_encrypt_with(ByteView plaintext, const Key32& key, ByteView nonce, ByteView aad) {
  Bytes out;
  if (!encrypt(plaintext, key, nonce, aad, out)) return core::err(std::string(kEncryptionFailed));
  return out;
}

core::Result<Bytes> aes_gcm_decrypt_with(ByteView ciphertext, const Key32& key, ByteView nonce, ByteView aad) {
  return decrypt(ciphertext, key, nonce, aad);
}

core::Result<Sealed> key_seal32(const Key32& key, const Key32& wrapping_key) {
  return aes_gcm_seal(key, wrapping_key);
}

core::Result<Key32> wrapped_key_open(ByteView ciphertext, ByteView nonce, const Key32& wrapping_key) {
  auto plain = aes_gcm_open(ciphertext, nonce, wrapping_key);
  if (!plain) return core::err(plain.error());
  WipeOnExit wipe_plain(*plain);
  if (plain->size() != kKeyLen) return core::err("Unwrapped key has wrong length");
  Key32 k;
  std::copy(plain->begin(), plain->end(), k.begin());
  return k;
}

}  // namespace quillon::crypto
