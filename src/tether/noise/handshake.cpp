#include "tether/noise/handshake.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillon::tether::noise {

namespace {

enum class Token : uint8_t { E, S, EE, ES, SE, SS };

struct MessagePattern {
  Role sender;
  std::vector<Token> tokens;
};

const std::vector<MessagePattern>& messages_of(Pattern p) {
  static const std::vector<MessagePattern> ik = {
      {Role::Initiator, {Token::E, Token::ES, Token::S, Token::SS}},
      {Role::Responder, {Token::E, Token::EE, Token::SE}},
  };
  static const std::vector<MessagePattern> k = {
      {Role::Initiator, {Token::E, Token::ES, Token::SS}},
  };
  return p == Pattern::IK ? ik : k;
}

constexpr const char* kFailed = "handshake failed";

}  // namespace

core::Result<Protocol> protocol_from_name(std::string_view name) {
  if (name == kProtocolIK) return Protocol{Pattern::IK, std::string(name)};
  if (name == kProtocolK) return Protocol{Pattern::K, std::string(name)};
  return core::err("unsupported protocol " + std::string(name));
}

HandshakeState::HandshakeState(HandshakeConfig config)
    : protocol_(std::move(config.protocol)),
      role_(config.role),
      symmetric_(protocol_.name),
      s_(config.local_static),
      rs_(config.remote_static),
      keep_hash_(config.keep_handshake_hash) {
  config.local_static.wipe();
  // The prologue, then the pre-messages in order: the initiator's static key
  // (K), then the responder's (IK and K).
  symmetric_.mix_hash(config.prologue);
  const bool initiator = role_ == Role::Initiator;
  const Key& mine = s_.public_key;
  if (protocol_.pattern == Pattern::K) symmetric_.mix_hash(initiator ? mine : *rs_);
  symmetric_.mix_hash(initiator ? *rs_ : mine);
}

HandshakeState::~HandshakeState() {
  s_.wipe();
  if (e_) e_->wipe();
  if (fixed_e_) fixed_e_->wipe();
}

core::Result<HandshakeState> HandshakeState::create(HandshakeConfig config) {
  const bool need_remote = config.protocol.pattern == Pattern::K || config.role == Role::Initiator;
  if (need_remote && !config.remote_static) return core::err("remote static key required");
  return HandshakeState(std::move(config));
}

bool HandshakeState::finished() const { return message_ >= messages_of(protocol_.pattern).size(); }

bool HandshakeState::my_turn() const {
  if (finished() || failed_) return false;
  return messages_of(protocol_.pattern)[message_].sender == role_;
}

core::Status HandshakeState::mix_dh(const KeyPair& ours, const std::optional<Key>& pub, bool both_static) {
  if (!pub) return core::err("missing key for DH");
  auto shared = both_static ? dh_static(ours, *pub) : dh(ours, *pub);
  if (!shared) return core::err(shared.error());
  symmetric_.mix_key(*shared);
  crypto::secure_zero(shared->data(), shared->size());
  return {};
}

core::Status HandshakeState::write_tokens(size_t index, Bytes& out) {
  const bool initiator = role_ == Role::Initiator;
  for (Token t : messages_of(protocol_.pattern)[index].tokens) {
    core::Status st;
    switch (t) {
      case Token::E: {
        if (fixed_e_) {
          e_ = *fixed_e_;
          fixed_e_->wipe();
          fixed_e_.reset();
        } else {
          auto e = dh_generate();
          if (!e) return core::err(e.error());
          e_ = *e;
        }
        out.insert(out.end(), e_->public_key.begin(), e_->public_key.end());
        symmetric_.mix_hash(e_->public_key);
        break;
      }
      case Token::S: {
        if (auto st = symmetric_.encrypt_and_hash(s_.public_key, out); !st) return st;
        break;
      }
      case Token::EE: st = e_ ? mix_dh(*e_, re_) : core::err("no ephemeral key"); break;
      case Token::ES: st = initiator ? (e_ ? mix_dh(*e_, rs_) : core::err("no ephemeral key")) : mix_dh(s_, re_); break;
      case Token::SE: st = initiator ? mix_dh(s_, re_) : (e_ ? mix_dh(*e_, rs_) : core::err("no ephemeral key")); break;
      case Token::SS: st = mix_dh(s_, rs_, /*both_static=*/true); break;
    }
    if (!st) return st;
  }
  return {};
}

core::Status HandshakeState::read_tokens(size_t index, ByteView message, size_t& at) {
  const bool initiator = role_ == Role::Initiator;
  for (Token t : messages_of(protocol_.pattern)[index].tokens) {
    core::Status st;
    switch (t) {
      case Token::E: {
        if (message.size() - at < kDhLen) return core::err("message too short");
        Key re;
        std::copy(message.begin() + static_cast<std::ptrdiff_t>(at),
                  message.begin() + static_cast<std::ptrdiff_t>(at + kDhLen), re.begin());
        at += kDhLen;
        re_ = re;
        symmetric_.mix_hash(re);
        break;
      }
      case Token::S: {
        const size_t len = kDhLen + (symmetric_.has_key() ? kTagLen : 0);
        if (message.size() - at < len) return core::err("message too short");
        auto plain = symmetric_.decrypt_and_hash(message.subspan(at, len));
        if (!plain) return core::err(plain.error());
        at += len;
        Key rs;
        std::copy(plain->begin(), plain->end(), rs.begin());
        rs_ = rs;
        break;
      }
      case Token::EE: st = e_ ? mix_dh(*e_, re_) : core::err("no ephemeral key"); break;
      case Token::ES: st = initiator ? (e_ ? mix_dh(*e_, rs_) : core::err("no ephemeral key")) : mix_dh(s_, re_); break;
      case Token::SE: st = initiator ? mix_dh(s_, re_) : (e_ ? mix_dh(*e_, rs_) : core::err("no ephemeral key")); break;
      case Token::SS: st = mix_dh(s_, rs_, /*both_static=*/true); break;
    }
    if (!st) return st;
  }
  return {};
}

core::Result<Bytes> HandshakeState::write_message(ByteView payload) {
  if (failed_ || !my_turn()) return core::err(kFailed);
  Bytes out;
  // The message in one allocation: at most two keys (one encrypted), the
  // payload and its tag.
  out.reserve(std::min(kMaxMessageLen, 2 * kDhLen + 2 * kTagLen + payload.size()));
  auto fail = [&](const std::string& why) {
    failed_ = true;
    return core::err(std::string(kFailed) + ": " + why);
  };
  if (auto st = write_tokens(message_, out); !st) return fail(st.error());
  const size_t tag = symmetric_.has_key() ? kTagLen : 0;
  if (out.size() + payload.size() + tag > kMaxMessageLen) return fail("message too long");
  if (auto st = symmetric_.encrypt_and_hash(payload, out, mix_payload()); !st) return fail(st.error());
  ++message_;
  return out;
}

core::Result<Bytes> HandshakeState::read_message(ByteView message) {
  if (failed_ || finished() || my_turn()) return core::err(kFailed);
  auto fail = [&](const std::string& why) {
    failed_ = true;
    return core::err(std::string(kFailed) + ": " + why);
  };
  if (message.size() > kMaxMessageLen) return fail("message too long");
  size_t at = 0;
  if (auto st = read_tokens(message_, message, at); !st) return fail(st.error());
  auto payload = symmetric_.decrypt_and_hash(message.subspan(at), mix_payload());
  if (!payload) return fail(payload.error());
  ++message_;
  return payload;
}

bool HandshakeState::mix_payload() const {
  return keep_hash_ || message_ + 1 < messages_of(protocol_.pattern).size();
}

core::Result<Hash> HandshakeState::handshake_hash() const {
  if (!finished() || failed_) return core::err("handshake not finished");
  const Hash* h = symmetric_.handshake_hash();
  if (!h) return core::err("handshake hash not kept");
  return *h;
}

core::Result<Transport> HandshakeState::split() const {
  if (!finished() || failed_) return core::err("handshake not finished");
  auto [c1, c2] = symmetric_.split();
  if (role_ == Role::Initiator) return Transport{std::move(c1), std::move(c2)};
  return Transport{std::move(c2), std::move(c1)};
}

}  // namespace quillon::tether::noise
