// Relayed text, sealed end to end. The backend only ever sees a base64
// string; inside it is one handshake message of the one-way Noise pattern K
// (Noise_K_25519_ChaChaPoly_BLAKE2s) from the sender's per-run static key to
// the recipient's, whose payload is the envelope:
//
//   offset size  field
//   0      1     version, always 0x01
//   1      8     send time, unix milliseconds, big-endian
//   9      16    message id, random
//   25     n     the text, UTF-8 (n may be 0)
//
// The sealed message is the sender's ephemeral key (32 bytes), the encrypted
// envelope and its 16-byte tag: the envelope's length plus 48, at most 65535
// bytes, so a sender puts at most 65462 bytes of text in. The prologue binds
// both device ids, sender first: "zorva-tether-relay-v1" 0x00 <sender id>
// 0x00 <recipient id>.
//
// RelaySeenIds remembers the ids of the last 256 messages delivered, so a
// repeated broadcast is dropped. Pure functions; RelaySeenIds is safe from
// any thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "tether/noise/primitives.h"

namespace quillon::tether {

inline constexpr uint8_t kEnvelopeVersion = 0x01;
inline constexpr size_t kEnvelopeHeaderLen = 25;
// The longest text a relayed message carries.
inline constexpr size_t kRelayTextMax = 65462;
// A sealed message must be shorter than this to be read at all.
inline constexpr size_t kSealedLimit = 65536;
// A message whose send time is further than this from the receiver's clock
// is stale.
inline constexpr uint64_t kRelayFreshnessMs = 600000;
inline constexpr size_t kSeenIdsCapacity = 256;

using MessageId = std::array<uint8_t, 16>;

struct OpenedMessage {
  std::string text;
  uint64_t sent_ms = 0;
  MessageId id{};
};

noise::Bytes tether_relay_prologue(std::string_view sender_id, std::string_view recipient_id);

// The envelope of a text (the caller has refused texts over kRelayTextMax).
noise::Bytes relay_envelope_build(uint64_t sent_ms, const MessageId& id, std::string_view text);
// An envelope's fields; nothing unless it is longer than 24 bytes, begins
// with 0x01 and carries valid UTF-8.
std::optional<OpenedMessage> relay_envelope_parse(noise::ByteView plain);

// Seals text for the recipient with a fresh message id and the given send
// time. Errors carry the Noise library's text.
core::Result<noise::Bytes> tether_relay_seal(const noise::KeyPair& own, const noise::Key& recipient_pubkey,
                                             std::string_view own_id, std::string_view recipient_id,
                                             std::string_view text, uint64_t sent_ms);
// Opens a sealed message from `sender_id` (whose static key is sender_pubkey)
// to this device; nothing on any failure (too long, wrong key or prologue,
// damaged bytes, a bad envelope).
std::optional<OpenedMessage> tether_relay_open_sealed(const noise::KeyPair& own, const noise::Key& sender_pubkey,
                                                      std::string_view sender_id, std::string_view own_id,
                                                      noise::ByteView sealed);

// Whether a send time is within kRelayFreshnessMs of now, either way.
bool relay_fresh(uint64_t sent_ms, uint64_t now_ms);

// The ids of the last kSeenIdsCapacity messages delivered, oldest first.
class RelaySeenIds {
 public:
  // Remembers the id and answers true, or answers false when it is known
  // already (a replay). A 257th id pushes the oldest out.
  bool remember(const MessageId& id);
  void clear();
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::deque<MessageId> ids_;
};

}  // namespace quillon::tether
