#include "tether/noise/primitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillon::tether::noise {

namespace {

constexpr size_t kBlockLen = 64;  // BLAKE2s block, the HMAC pad length

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// The algorithms, fetched once for the process.
const EVP_MD* blake2s() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr);
  return md;
}
const EVP_CIPHER* chachapoly() {
  static const EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return c;
}

void nonce_of(uint64_t n, uint8_t out[12]) {
  std::fill(out, out + 4, 0);
  for (int i = 0; i < 8; ++i) out[4 + i] = static_cast<uint8_t>(n >> (8 * i));
}

// Hashes the parts in order into `out`; false when the digest is unavailable.
// One context per thread, reset for each hash.
bool digest(std::initializer_list<ByteView> parts, uint8_t* out) {
  thread_local std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || !blake2s() || EVP_DigestInit_ex(ctx.get(), blake2s(), nullptr) != 1) return false;
  for (auto p : parts)
    if (!p.empty() && EVP_DigestUpdate(ctx.get(), p.data(), p.size()) != 1) return false;
  unsigned int len = 0;
  return EVP_DigestFinal_ex(ctx.get(), out, &len) == 1 && len == kHashLen;
}

// The X25519 key importer, made once per thread: importing through it skips
// the algorithm lookup that each EVP_PKEY_new_raw_* call repeats.
EVP_PKEY_CTX* x25519_importer() {
  thread_local const PkeyCtx ctx = [] {
    PkeyCtx c(EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr));
    if (c && EVP_PKEY_fromdata_init(c.get()) != 1) c.reset();
    return c;
  }();
  return ctx.get();
}

// A library key of a public key, or of a private key together with its
// public key (taken as given; the caller has computed it).
Pkey import_x25519(const Key& public_key, const Key* private_key = nullptr) {
  EVP_PKEY_CTX* importer = x25519_importer();
  if (!importer) return nullptr;
  OSSL_PARAM params[3];
  size_t n = 0;
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(public_key.data()),
                                                  public_key.size());
  if (private_key)
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY,
                                                    const_cast<uint8_t*>(private_key->data()), private_key->size());
  params[n] = OSSL_PARAM_construct_end();
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(importer, &key, private_key ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) != 1)
    return nullptr;
  return Pkey(key);
}

// A context ready for an agreement of `key` with a peer still to be set.
PkeyCtx derive_context(EVP_PKEY* key) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (ctx && EVP_PKEY_derive_init(ctx.get()) != 1) ctx.reset();
  return ctx;
}

// The curve's base point (u = 9) as a peer key, made once for the process.
constexpr Key kBasePoint{9};
EVP_PKEY* base_point() {
  static const Pkey key = import_x25519(kBasePoint);
  return key.get();
}

// X25519 of the private key in `ctx` and `public_key` into `out`.
bool agree(EVP_PKEY_CTX* ctx, const Key& public_key, Key& out) {
  Pkey theirs = import_x25519(public_key);
  size_t len = out.size();
  return theirs && EVP_PKEY_derive_set_peer_ex(ctx, theirs.get(), 0) == 1 &&
         EVP_PKEY_derive(ctx, out.data(), &len) == 1 && len == kDhLen;
}

}  // namespace

struct PrivateKeyHandle {
  Pkey key;
  // A context set up for agreements with `key`, made at the first agreement;
  // each agreement works on a copy of it.
  mutable std::mutex derive_mutex;
  mutable PkeyCtx derive;
  // Static-static agreements with the peers met so far, newest last.
  mutable std::mutex agreements_mutex;
  mutable std::vector<std::pair<Key, Key>> agreements;
  ~PrivateKeyHandle() {
    for (auto& [peer, shared] : agreements) crypto::secure_zero(shared.data(), shared.size());
  }

  PkeyCtx agreement_context() const {
    std::lock_guard lock(derive_mutex);
    if (!derive) derive = derive_context(key.get());
    return PkeyCtx(derive ? EVP_PKEY_CTX_dup(derive.get()) : nullptr);
  }
};

core::Result<KeyPair> dh_from_private(const Key& private_key) {
  // The public key is the X25519 of the private key and the base point,
  // computed here with a key whose public half is a stand-in: importing the
  // private key alone makes the library derive the public key on the Edwards
  // curve, which takes half as long again as this agreement.
  KeyPair kp;
  kp.private_key = private_key;
  Pkey draft = import_x25519(kBasePoint, &private_key);
  PkeyCtx ctx = draft ? derive_context(draft.get()) : nullptr;
  if (!ctx) {
    kp.wipe();
    return core::err("X25519 key not accepted");
  }
  size_t len = kp.public_key.size();
  if (!base_point() || EVP_PKEY_derive_set_peer_ex(ctx.get(), base_point(), 0) != 1 ||
      EVP_PKEY_derive(ctx.get(), kp.public_key.data(), &len) != 1 || len != kDhLen) {
    kp.wipe();
    return core::err("unexpected X25519 key length");
  }
  auto handle = std::make_shared<PrivateKeyHandle>();
  handle->key = import_x25519(kp.public_key, &private_key);
  if (!handle->key) {
    kp.wipe();
    return core::err("X25519 key not accepted");
  }
  kp.handle = std::move(handle);
  return kp;
}

core::Result<KeyPair> dh_generate() {
  Key priv{};
  if (RAND_bytes(priv.data(), static_cast<int>(priv.size())) != 1) return core::err("no random bytes");
  auto kp = dh_from_private(priv);
  crypto::secure_zero(priv.data(), priv.size());
  return kp;
}

core::Result<Key> dh(const KeyPair& ours, const Key& public_key) {
  std::shared_ptr<const PrivateKeyHandle> handle = ours.handle;
  if (!handle) {
    auto made = dh_from_private(ours.private_key);
    if (!made) return core::err(made.error());
    handle = made->handle;
  }
  PkeyCtx ctx = handle->agreement_context();
  Key out{};
  if (!ctx || !agree(ctx.get(), public_key, out)) {
    crypto::secure_zero(out.data(), out.size());
    return core::err("X25519 agreement failed");
  }
  return out;
}

core::Result<Key> dh_static(const KeyPair& ours, const Key& public_key) {
  // A device talks to a handful of peers; beyond that the oldest is dropped.
  constexpr size_t kKept = 16;
  const PrivateKeyHandle* handle = ours.handle.get();
  if (!handle) return dh(ours, public_key);
  {
    std::lock_guard lock(handle->agreements_mutex);
    for (const auto& [peer, shared] : handle->agreements)
      if (peer == public_key) return shared;
  }
  auto shared = dh(ours, public_key);
  if (!shared) return shared;
  std::lock_guard lock(handle->agreements_mutex);
  if (handle->agreements.size() >= kKept) {
    crypto::secure_zero(handle->agreements.front().second.data(), kDhLen);
    handle->agreements.erase(handle->agreements.begin());
  }
  handle->agreements.emplace_back(public_key, *shared);
  return shared;
}

namespace {

// One cipher context per thread, set up again with the key and nonce of each
// message: the context is made once instead of once per message.
EVP_CIPHER_CTX* cipher_context() {
  thread_local const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  return ctx.get();
}

}  // namespace

core::Status aead_seal_in_place(const Key& k, uint64_t n, ByteView ad, uint8_t* data, size_t len) {
  if (len > static_cast<size_t>(INT32_MAX)) return core::err("encrypt failed");
  EVP_CIPHER_CTX* ctx = cipher_context();
  uint8_t nonce[12];
  nonce_of(n, nonce);
  int out_len = 0, fin = 0;
  const bool ok =
      ctx && chachapoly() && EVP_EncryptInit_ex(ctx, chachapoly(), nullptr, k.data(), nonce) == 1 &&
      (ad.empty() || EVP_EncryptUpdate(ctx, nullptr, &out_len, ad.data(), static_cast<int>(ad.size())) == 1) &&
      (len == 0 || EVP_EncryptUpdate(ctx, data, &out_len, data, static_cast<int>(len)) == 1) &&
      EVP_EncryptFinal_ex(ctx, data + len, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagLen), data + len) == 1;
  if (!ok) return core::err("encrypt failed");
  return {};
}

core::Result<size_t> aead_open_in_place(const Key& k, uint64_t n, ByteView ad, uint8_t* data, size_t len) {
  if (len < kTagLen || len > static_cast<size_t>(INT32_MAX)) return core::err("decrypt failed");
  const size_t body = len - kTagLen;
  EVP_CIPHER_CTX* ctx = cipher_context();
  uint8_t nonce[12];
  nonce_of(n, nonce);
  uint8_t tag[kTagLen];
  std::copy(data + body, data + len, tag);
  int out_len = 0, fin = 0;
  const bool ok =
      ctx && chachapoly() && EVP_DecryptInit_ex(ctx, chachapoly(), nullptr, k.data(), nonce) == 1 &&
      (ad.empty() || EVP_DecryptUpdate(ctx, nullptr, &out_len, ad.data(), static_cast<int>(ad.size())) == 1) &&
      (body == 0 || EVP_DecryptUpdate(ctx, data, &out_len, data, static_cast<int>(body)) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagLen), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx, data + body, &fin) == 1;
  if (!ok) {
    // What was deciphered is not authentic: nothing of it stays.
    crypto::secure_zero(data, len);
    return core::err("decrypt failed");
  }
  return body;
}

core::Status aead_encrypt_append(const Key& k, uint64_t n, ByteView ad, ByteView plaintext, Bytes& out) {
  const size_t at = out.size();
  out.resize(at + plaintext.size() + kTagLen);
  std::copy(plaintext.begin(), plaintext.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  if (auto st = aead_seal_in_place(k, n, ad, out.data() + at, plaintext.size()); !st) {
    out.resize(at);
    return st;
  }
  return {};
}

core::Result<Bytes> aead_encrypt(const Key& k, uint64_t n, ByteView ad, ByteView plaintext) {
  Bytes out;
  out.reserve(plaintext.size() + kTagLen);
  if (auto st = aead_encrypt_append(k, n, ad, plaintext, out); !st) return core::err(st.error());
  return out;
}

core::Result<Bytes> aead_decrypt(const Key& k, uint64_t n, ByteView ad, ByteView ciphertext) {
  Bytes out(ciphertext.begin(), ciphertext.end());
  auto body = aead_open_in_place(k, n, ad, out.data(), out.size());
  if (!body) return core::err(body.error());
  out.resize(*body);
  return out;
}

Hash hash(ByteView a, ByteView b) {
  Hash out{};
  (void)digest({a, b}, out.data());
  return out;
}

Hash hmac(ByteView key, ByteView data) {
  uint8_t block[kBlockLen] = {};
  if (key.size() > kBlockLen) {
    Hash k = hash(key);
    std::copy(k.begin(), k.end(), block);
  } else {
    std::copy(key.begin(), key.end(), block);
  }
  uint8_t ipad[kBlockLen], opad[kBlockLen];
  for (size_t i = 0; i < kBlockLen; ++i) {
    ipad[i] = block[i] ^ 0x36;
    opad[i] = block[i] ^ 0x5c;
  }
  Hash inner{}, out{};
  (void)digest({ByteView(ipad, kBlockLen), data}, inner.data());
  (void)digest({ByteView(opad, kBlockLen), ByteView(inner)}, out.data());
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(ipad, sizeof ipad);
  OPENSSL_cleanse(opad, sizeof opad);
  OPENSSL_cleanse(inner.data(), inner.size());
  return out;
}

void hkdf(const Hash& chaining_key, ByteView input, Hash& out1, Hash& out2) {
  Hash temp = hmac(chaining_key, input);
  const uint8_t one = 1;
  out1 = hmac(temp, ByteView(&one, 1));
  uint8_t buf[kHashLen + 1];
  std::copy(out1.begin(), out1.end(), buf);
  buf[kHashLen] = 2;
  out2 = hmac(temp, ByteView(buf, sizeof buf));
  OPENSSL_cleanse(temp.data(), temp.size());
  OPENSSL_cleanse(buf, sizeof buf);
}

void hkdf(const Hash& chaining_key, ByteView input, Hash& out1, Hash& out2, Hash& out3) {
  Hash temp = hmac(chaining_key, input);
  const uint8_t one = 1;
  out1 = hmac(temp, ByteView(&one, 1));
  uint8_t buf[kHashLen + 1];
  std::copy(out1.begin(), out1.end(), buf);
  buf[kHashLen] = 2;
  out2 = hmac(temp, ByteView(buf, sizeof buf));
  std::copy(out2.begin(), out2.end(), buf);
  buf[kHashLen] = 3;
  out3 = hmac(temp, ByteView(buf, sizeof buf));
  OPENSSL_cleanse(temp.data(), temp.size());
  OPENSSL_cleanse(buf, sizeof buf);
}

}  // namespace quillon::tether::noise
