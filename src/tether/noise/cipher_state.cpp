#include "tether/noise/cipher_state.h"

#include <limits>

namespace quillon::tether::noise {

namespace {
constexpr uint64_t kReservedNonce = std::numeric_limits<uint64_t>::max();
}  // namespace

core::Result<Bytes> CipherState::encrypt_with_ad(ByteView ad, ByteView plaintext) {
  if (!k_) return Bytes(plaintext.begin(), plaintext.end());
  if (n_ == kReservedNonce) return core::err("nonce exhausted");
  auto out = aead_encrypt(*k_, n_, ad, plaintext);
  if (out) ++n_;
  return out;
}

core::Status CipherState::encrypt_with_ad_append(ByteView ad, ByteView plaintext, Bytes& out) {
  if (!k_) {
    out.insert(out.end(), plaintext.begin(), plaintext.end());
    return {};
  }
  if (n_ == kReservedNonce) return core::err("nonce exhausted");
  auto st = aead_encrypt_append(*k_, n_, ad, plaintext, out);
  if (st) ++n_;
  return st;
}

core::Result<Bytes> CipherState::decrypt_with_ad(ByteView ad, ByteView ciphertext) {
  if (!k_) return Bytes(ciphertext.begin(), ciphertext.end());
  if (n_ == kReservedNonce) return core::err("nonce exhausted");
  auto out = aead_decrypt(*k_, n_, ad, ciphertext);
  if (out) ++n_;
  return out;
}

core::Result<size_t> CipherState::encrypt_in_place(ByteView ad, uint8_t* data, size_t len) {
  if (!k_) return len;
  if (n_ == kReservedNonce) return core::err("nonce exhausted");
  if (auto st = aead_seal_in_place(*k_, n_, ad, data, len); !st) return core::err(st.error());
  ++n_;
  return len + kTagLen;
}

core::Result<size_t> CipherState::decrypt_in_place(ByteView ad, uint8_t* data, size_t len) {
  if (!k_) return len;
  if (n_ == kReservedNonce) return core::err("nonce exhausted");
  auto body = aead_open_in_place(*k_, n_, ad, data, len);
  if (body) ++n_;
  return body;
}

void CipherState::clear() {
  if (k_) crypto::secure_zero(k_->data(), k_->size());
  k_.reset();
  n_ = 0;
}

}  // namespace quillon::tether::noise
