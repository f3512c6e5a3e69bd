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
  // EncryptAndHash, appending the ciphertext to `out`. With `mix` false the
  // ciphertext is not mixed into h, which is then no longer available: a
  // handshake's last payload (a relay envelope of up to 64 KiB) is not hashed
  // when nothing reads the handshake hash, since hashing it would be most of
  // the message's cost.
  core::Status encrypt_and_hash(ByteView plaintext, Bytes& out, bool mix = true);
  core::Result<Bytes> decrypt_and_hash(ByteView ciphertext, bool mix = true);
  // The initiator-to-responder cipher first, then the other direction.
  std::pair<CipherState, CipherState> split() const;

  // h, or nothing once a ciphertext has been left out of it.
  const Hash* handshake_hash() const { return h_complete_ ? &h_ : nullptr; }
  bool has_key() const { return cipher_.has_key(); }

 private:
  Hash ck_{};
  Hash h_{};
  bool h_complete_ = true;
  CipherState cipher_;
};

}  // namespace quillon::tether::noise
