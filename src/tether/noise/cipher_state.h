// The Noise CipherState: a cipher key (or none) and the 64-bit counter that
// is the nonce of the next message. Without a key, encryption and decryption
// pass the bytes through (the handshake before the first key). The counter
// value 2^64 - 1 is reserved: a state that reaches it refuses to go on
// ("nonce exhausted"). A failed decryption leaves the counter where it was.
// One thread at a time.
#pragma once

#include <optional>

#include "tether/noise/primitives.h"

namespace quillon::tether::noise {

class CipherState {
 public:
  CipherState() = default;
  explicit CipherState(const Key& k) { initialize_key(k); }
  ~CipherState() { clear(); }
  CipherState(const CipherState&) = default;
  CipherState& operator=(const CipherState&) = default;

  void initialize_key(const Key& k) {
    k_ = k;
    n_ = 0;
  }
  bool has_key() const { return k_.has_value(); }
  uint64_t nonce() const { return n_; }

  core::Result<Bytes> encrypt_with_ad(ByteView ad, ByteView plaintext);
  // Appends the ciphertext to `out`.
  core::Status encrypt_with_ad_append(ByteView ad, ByteView plaintext, Bytes& out);
  core::Result<Bytes> decrypt_with_ad(ByteView ad, ByteView ciphertext);
  // The same in place: encrypts the `len` bytes at `data`, writing the tag
  // after them (kTagLen bytes of room, used only with a key), and answers the
  // message's length; decrypts the `len` bytes at `data` and answers the
  // plaintext's length.
  core::Result<size_t> encrypt_in_place(ByteView ad, uint8_t* data, size_t len);
  core::Result<size_t> decrypt_in_place(ByteView ad, uint8_t* data, size_t len);

  void clear();

 private:
  std::optional<Key> k_;
  uint64_t n_ = 0;
};

}  // namespace quillon::tether::noise
