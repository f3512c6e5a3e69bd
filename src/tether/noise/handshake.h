// The Noise HandshakeState for the two patterns tether speaks, over the
// suite 25519_ChaChaPoly_BLAKE2s:
//
//   IK (direct sessions)        K (relay sealing, one-way)
//     <- s                        -> s
//     ...                         <- s
//     -> e, es, s, ss             ...
//     <- e, ee, se                -> e, es, ss
//
// A side is made with its role, its static key pair, the prologue and, where
// the pattern needs it in advance, the other side's static public key. It
// then writes and reads the handshake messages in turn; once finished, the
// handshake hash and the transport ciphers (Split) are available. Any error
// ends the handshake: every later call fails with "handshake failed". The
// ephemeral key is random, except through the test seam, which the published
// test vectors use. One thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tether/noise/cipher_state.h"
#include "tether/noise/symmetric_state.h"

namespace quillon::tether::noise {

inline constexpr std::string_view kProtocolIK = "Noise_IK_25519_ChaChaPoly_BLAKE2s";
inline constexpr std::string_view kProtocolK = "Noise_K_25519_ChaChaPoly_BLAKE2s";

enum class Pattern : uint8_t { IK, K };

struct Protocol {
  Pattern pattern = Pattern::IK;
  std::string name;
};

// The parameters of one of the two protocol names; any other name is refused
// with "unsupported protocol <name>".
core::Result<Protocol> protocol_from_name(std::string_view name);

enum class Role : uint8_t { Initiator, Responder };

struct HandshakeConfig {
  Protocol protocol;
  Role role = Role::Initiator;
  Bytes prologue;
  KeyPair local_static;
  // IK: the responder's key, required of the initiator. K: the other side's
  // key, required of both.
  std::optional<Key> remote_static;
  // Whether the handshake hash is read once the handshake is finished. A
  // one-way sealing never reads it; without it the last message's payload
  // ciphertext (up to 64 KiB) is not hashed, which would be most of that
  // message's cost. The messages are the same either way.
  bool keep_handshake_hash = true;
};

// The two ciphers of a finished handshake, from this side's point of view.
struct Transport {
  CipherState send;
  CipherState receive;
};

class HandshakeState {
 public:
  static core::Result<HandshakeState> create(HandshakeConfig config);
  ~HandshakeState();
  HandshakeState(HandshakeState&&) = default;
  HandshakeState& operator=(HandshakeState&&) = default;

  // The next handshake message of this side with its payload.
  core::Result<Bytes> write_message(ByteView payload);
  // Reads the other side's next message and answers its payload.
  core::Result<Bytes> read_message(ByteView message);

  bool finished() const;
  // Whether it is this side's turn to write.
  bool my_turn() const;
  // The handshake hash of a finished handshake; an error before that, and
  // when the configuration did not keep it.
  core::Result<Hash> handshake_hash() const;
  // The other side's static key (IK responder: known after the first message).
  const std::optional<Key>& remote_static() const { return rs_; }
  // The transport ciphers; "handshake not finished" before that.
  core::Result<Transport> split() const;

  // Test seam: the ephemeral key the next written message uses, in place of
  // a random one.
  void use_ephemeral_for_testing(const KeyPair& e) { fixed_e_ = e; }

 private:
  HandshakeState(HandshakeConfig config);
  core::Status write_tokens(size_t index, Bytes& out);
  core::Status read_tokens(size_t index, ByteView message, size_t& at);
  core::Status mix_dh(const KeyPair& ours, const std::optional<Key>& pub, bool both_static = false);
  // Whether the payload of the message at hand goes into the handshake hash.
  bool mix_payload() const;

  Protocol protocol_;
  Role role_;
  SymmetricState symmetric_;
  KeyPair s_;
  std::optional<KeyPair> e_;
  std::optional<KeyPair> fixed_e_;
  std::optional<Key> rs_;
  std::optional<Key> re_;
  size_t message_ = 0;  // index of the next handshake message
  bool keep_hash_ = true;
  bool failed_ = false;
};

}  // namespace quillon::tether::noise
