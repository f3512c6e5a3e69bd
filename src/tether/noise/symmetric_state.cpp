#include "tether/noise/symmetric_state.h"

#include <algorithm>

namespace quillon::tether::noise {

namespace {

Key key_of(const Hash& h) {
  Key k;
  std::copy(h.begin(), h.end(), k.begin());
  return k;
}

}  // namespace

SymmetricState::SymmetricState(std::string_view protocol_name) {
  if (protocol_name.size() <= kHashLen) {
    std::copy(protocol_name.begin(), protocol_name.end(), h_.begin());
  } else {
    h_ = hash(crypto::as_bytes(protocol_name));
  }
  ck_ = h_;
}

SymmetricState::~SymmetricState() { crypto::secure_zero(ck_.data(), ck_.size()); }

void SymmetricState::mix_key(ByteView input_key_material) {
  Hash temp_k{};
  hkdf(ck_, input_key_material, ck_, temp_k);
  cipher_.initialize_key(key_of(temp_k));
  crypto::secure_zero(temp_k.data(), temp_k.size());
}

void SymmetricState::mix_hash(ByteView data) { h_ = hash(h_, data); }

core::Status SymmetricState::encrypt_and_hash(ByteView plaintext, Bytes& out, bool mix) {
  const size_t at = out.size();
  auto st = cipher_.encrypt_with_ad_append(h_, plaintext, out);
  if (!st) return st;
  if (mix)
    mix_hash(ByteView(out).subspan(at));
  else
    h_complete_ = false;
  return {};
}

core::Result<Bytes> SymmetricState::decrypt_and_hash(ByteView ciphertext, bool mix) {
  auto plaintext = cipher_.decrypt_with_ad(h_, ciphertext);
  if (!plaintext) return plaintext;
  if (mix)
    mix_hash(ciphertext);
  else
    h_complete_ = false;
  return plaintext;
}

std::pair<CipherState, CipherState> SymmetricState::split() const {
  Hash k1{}, k2{};
  hkdf(ck_, {}, k1, k2);
  std::pair<CipherState, CipherState> out{CipherState(key_of(k1)), CipherState(key_of(k2))};
  crypto::secure_zero(k1.data(), k1.size());
  crypto::secure_zero(k2.data(), k2.size());
  return out;
}

}  // namespace quillon::tether::noise
