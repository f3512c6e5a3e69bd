#include "tether/relay/envelope.h"

#include <algorithm>

#include "core/utf8.h"
#include "crypto/aead.h"
#include "tether/noise/handshake.h"

namespace quillon::tether {

namespace {

constexpr std::string_view kPrologueLabel = "zorva-tether-relay-v1";

core::Result<noise::HandshakeState> k_handshake(const noise::KeyPair& own, const noise::Key& remote,
                                                noise::Bytes prologue, noise::Role role) {
  auto protocol = noise::protocol_from_name(noise::kProtocolK);
  if (!protocol) return core::err(protocol.error());
  noise::HandshakeConfig config;
  config.protocol = *protocol;
  config.role = role;
  config.prologue = std::move(prologue);
  config.local_static = own;
  config.remote_static = remote;
  // The relay reads only the envelope, never the handshake hash.
  config.keep_handshake_hash = false;
  return noise::HandshakeState::create(std::move(config));
}

}  // namespace

noise::Bytes tether_relay_prologue(std::string_view sender_id, std::string_view recipient_id) {
  // Written into a buffer of its final size (GCC 12 warns on reserved inserts).
  noise::Bytes out(kPrologueLabel.size() + 2 + sender_id.size() + recipient_id.size(), 0);
  auto at = std::copy(kPrologueLabel.begin(), kPrologueLabel.end(), out.begin());
  at = std::copy(sender_id.begin(), sender_id.end(), at + 1);
  std::copy(recipient_id.begin(), recipient_id.end(), at + 1);
  return out;
}

noise::Bytes relay_envelope_build(uint64_t sent_ms, const MessageId& id, std::string_view text) {
  noise::Bytes out(kEnvelopeHeaderLen + text.size());
  out[0] = kEnvelopeVersion;
  for (int i = 0; i < 8; ++i) out[1 + i] = static_cast<uint8_t>(sent_ms >> (56 - 8 * i));
  std::copy(id.begin(), id.end(), out.begin() + 9);
  std::copy(text.begin(), text.end(), out.begin() + kEnvelopeHeaderLen);
  return out;
}

std::optional<OpenedMessage> relay_envelope_parse(noise::ByteView plain) {
  if (plain.size() < kEnvelopeHeaderLen || plain[0] != kEnvelopeVersion) return std::nullopt;
  OpenedMessage m;
  for (int i = 0; i < 8; ++i) m.sent_ms = (m.sent_ms << 8) | plain[1 + i];
  std::copy(plain.begin() + 9, plain.begin() + kEnvelopeHeaderLen, m.id.begin());
  m.text.assign(reinterpret_cast<const char*>(plain.data()) + kEnvelopeHeaderLen, plain.size() - kEnvelopeHeaderLen);
  if (!core::utf8_valid(m.text)) return std::nullopt;
  return m;
}

core::Result<noise::Bytes> tether_relay_seal(const noise::KeyPair& own, const noise::Key& recipient_pubkey,
                                             std::string_view own_id, std::string_view recipient_id,
                                             std::string_view text, uint64_t sent_ms) {
  MessageId id{};
  auto random = crypto::random_bytes(id.size());
  std::copy(random.begin(), random.end(), id.begin());
  auto envelope = relay_envelope_build(sent_ms, id, text);
  auto hs = k_handshake(own, recipient_pubkey, tether_relay_prologue(own_id, recipient_id), noise::Role::Initiator);
  if (!hs) return core::err(hs.error());
  auto sealed = hs->write_message(envelope);
  if (!sealed) return core::err(sealed.error());
  if (sealed->size() > noise::kMaxMessageLen) return core::err("message too long");
  return std::move(*sealed);
}

std::optional<OpenedMessage> tether_relay_open_sealed(const noise::KeyPair& own, const noise::Key& sender_pubkey,
                                                      std::string_view sender_id, std::string_view own_id,
                                                      noise::ByteView sealed) {
  if (sealed.size() >= kSealedLimit) return std::nullopt;
  auto hs = k_handshake(own, sender_pubkey, tether_relay_prologue(sender_id, own_id), noise::Role::Responder);
  if (!hs) return std::nullopt;
  auto plain = hs->read_message(sealed);
  if (!plain) return std::nullopt;
  return relay_envelope_parse(*plain);
}

bool relay_fresh(uint64_t sent_ms, uint64_t now_ms) {
  const uint64_t diff = sent_ms > now_ms ? sent_ms - now_ms : now_ms - sent_ms;
  return diff <= kRelayFreshnessMs;
}

bool RelaySeenIds::remember(const MessageId& id) {
  std::lock_guard g(mu_);
  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return false;
  if (ids_.size() >= kSeenIdsCapacity) ids_.pop_front();
  ids_.push_back(id);
  return true;
}

void RelaySeenIds::clear() {
  std::lock_guard g(mu_);
  ids_.clear();
}

size_t RelaySeenIds::size() const {
  std::lock_guard g(mu_);
  return ids_.size();
}

}  // namespace quillon::tether
