// The Noise SymmetricState: the chaining key `ck`, the handshake hash `h`
// and the CipherState they key. A handshake drives it token by token; Split
// gives the two transport ciphers once the handshake is done. One thread at
// a time.
#pragma once

#include <string_view>
#include <utility>

#include "tether/noise/cipher_state.h"

namespace quillon::tether::noise {

class SymmetricState {
 public:
  // h := the protocol name padded with zeros to 32 bytes, or its hash when
  // longer; ck := h; no cipher key.
  explicit SymmetricState(std::string_view protocol_name);
  ~SymmetricState();
  SymmetricState(const SymmetricState&) = default;
  SymmetricState& operator=(const SymmetricState&) = default;

  void mix_key(ByteView input_key_material);
  void mix_hash(ByteView data);
  core::Result<Bytes> encrypt_and_hash(ByteView plaintext);
  // Appends the ciphertext to `out`.
  core::Status encrypt_and_hash_append(ByteView plaintext, Bytes& out);
  core::Result<Bytes> decrypt_and_hash(ByteView ciphertext);
  // The initiator-to-responder cipher first, then the other direction.
  std::pair<CipherState, CipherState> split() const;

  const Hash& handshake_hash() const {
    mix_pending();
    return h_;
  }
  bool has_key() const { return cipher_.has_key(); }

 private:
  // The ciphertext of the last EncryptAndHash or DecryptAndHash is mixed into
  // h only when h is next needed: after a handshake's last payload (a relay
  // envelope of up to 64 KiB) nothing may ask for it, and hashing it would be
  // most of the message's cost.
  void mix_pending() const;

  Hash ck_{};
  mutable Hash h_{};
  mutable Bytes pending_;
  mutable bool has_pending_ = false;
  CipherState cipher_;
};

}  // namespace quillon::tether::noise
