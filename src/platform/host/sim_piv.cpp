#include "platform/host/sim_piv.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/core.h>

#include "core/clock.h"
#include "platform/host/sim_yubikey.h"

namespace quillon::platform::host {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kChunk = 64;  // reply bytes per APDU before 61xx chaining
constexpr uint8_t kAid[5] = {0xA0, 0x00, 0x00, 0x03, 0x08};

Bytes sw(uint16_t status, Bytes data = {}) {
  data.push_back(static_cast<uint8_t>(status >> 8));
  data.push_back(static_cast<uint8_t>(status & 0xFF));
  return data;
}

// ---- P-256 -----------------------------------------------------------------

struct SlotKey {
  Bytes private_scalar;  // 32 bytes
  Bytes point;           // 65 bytes
  uint8_t pin_policy = 0;
  uint8_t touch_policy = 0;
};

struct EcFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
  void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
template <class T>
using Ec = std::unique_ptr<T, EcFree>;

SlotKey generate_p256(uint8_t pin_policy, uint8_t touch_policy) {
  Ec<EC_GROUP> g(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Ec<BN_CTX> ctx(BN_CTX_new());
  Ec<BIGNUM> k(BN_new());
  Ec<EC_POINT> pub(EC_POINT_new(g.get()));
  do BN_priv_rand_range(k.get(), EC_GROUP_get0_order(g.get()));
  while (BN_is_zero(k.get()));
  EC_POINT_mul(g.get(), pub.get(), k.get(), nullptr, nullptr, ctx.get());
  SlotKey out;
  out.private_scalar.resize(32);
  BN_bn2binpad(k.get(), out.private_scalar.data(), 32);
  out.point.resize(65);
  EC_POINT_point2oct(g.get(), pub.get(), POINT_CONVERSION_UNCOMPRESSED, out.point.data(), 65, ctx.get());
  out.pin_policy = pin_policy;
  out.touch_policy = touch_policy;
  return out;
}

// The x-coordinate of k * peer, or nothing for a point not on the curve.
std::optional<Bytes> ecdh(const Bytes& private_scalar, const uint8_t* peer, size_t len) {
  Ec<EC_GROUP> g(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Ec<BN_CTX> ctx(BN_CTX_new());
  Ec<EC_POINT> p(EC_POINT_new(g.get()));
  if (EC_POINT_oct2point(g.get(), p.get(), peer, len, ctx.get()) != 1 ||
      EC_POINT_is_on_curve(g.get(), p.get(), ctx.get()) != 1)
    return std::nullopt;
  Ec<BIGNUM> k(BN_bin2bn(private_scalar.data(), static_cast<int>(private_scalar.size()), nullptr));
  Ec<EC_POINT> shared(EC_POINT_new(g.get()));
  Ec<BIGNUM> x(BN_new());
  if (EC_POINT_mul(g.get(), shared.get(), nullptr, p.get(), k.get(), ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(g.get(), shared.get(), x.get(), nullptr, ctx.get()) != 1)
    return std::nullopt;
  Bytes out(32);
  BN_bn2binpad(x.get(), out.data(), 32);
  return out;
}

// ---- management-key cipher (one block, ECB) ---------------------------------

const EVP_CIPHER* cipher_of(uint8_t algorithm) {
  switch (algorithm) {
    case 0x03: return EVP_des_ede3_ecb();
    case 0x08: return EVP_aes_128_ecb();
    case 0x0A: return EVP_aes_192_ecb();
    case 0x0C: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}
size_t block_of(uint8_t algorithm) { return algorithm == 0x03 ? 8 : 16; }
size_t key_len_of(uint8_t algorithm) {
  switch (algorithm) {
    case 0x08: return 16;
    case 0x0C: return 32;
    default: return 24;
  }
}

Bytes block_crypt(uint8_t algorithm, const Bytes& key, const Bytes& in, bool encrypt) {
  Bytes out(in.size() + 32);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, m = 0;
  EVP_CipherInit_ex(c.get(), cipher_of(algorithm), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(c.get(), 0);
  EVP_CipherUpdate(c.get(), out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(c.get(), out.data() + n, &m);
  out.resize(static_cast<size_t>(n + m));
  return out;
}

Bytes random_bytes(size_t n) {
  Bytes out(n);
  RAND_bytes(out.data(), static_cast<int>(n));
  return out;
}

// ---- cards and connections ----------------------------------------------------

struct Card {
  SimPivSpec spec;
  Bytes management_key = Bytes(std::begin(kPivFactoryManagementKey), std::end(kPivFactoryManagementKey));
  std::map<uint8_t, SlotKey> slots;
  uint64_t touches = 0;
};

struct Conn {
  uint32_t serial = 0;
  bool selected = false;
  bool authenticated = false;
  Bytes witness;  // the plain witness handed out, while an authentication runs
  Bytes pending;  // reply bytes still to fetch with GET RESPONSE
};

struct State {
  std::mutex mu;
  std::condition_variable touched;
  std::map<uint32_t, Card> cards;
  std::map<PcscHandle, Conn> conns;
  PcscHandle next_handle = 1;
  PcscContext next_context = 1;
};
State& state() {
  static State s;
  return s;
}

Card& card_of(uint32_t serial) { return state().cards[serial]; }

// The readers: one per plugged key with the smart-card interface.
std::vector<std::pair<std::string, uint32_t>> readers() {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (const auto& k : sim_yubikeys()) {
    if (std::find(k.interfaces.begin(), k.interfaces.end(), "ccid") == k.interfaces.end()) continue;
    out.emplace_back(fmt::format("Yubico YubiKey OTP+FIDO+CCID {:02} 00", out.size()), k.serial);
  }
  return out;
}

bool plugged(uint32_t serial) {
  for (const auto& [name, s] : readers())
    if (s == serial) return true;
  return false;
}

std::optional<SimTouch> touch_of(uint32_t serial) {
  for (const auto& k : sim_yubikeys())
    if (k.serial == serial) return k.touch;
  return std::nullopt;
}

// A reply, cut into chunks when long.
Bytes reply(Conn& c, Bytes data) {
  if (data.size() <= kChunk) return sw(0x9000, std::move(data));
  c.pending.assign(data.begin() + kChunk, data.end());
  data.resize(kChunk);
  return sw(static_cast<uint16_t>(0x6100 | std::min<size_t>(c.pending.size(), 0xFF)), std::move(data));
}

Bytes tlv(uint8_t tag, const Bytes& value) {
  Bytes out{tag};
  if (value.size() >= 0x80) out.push_back(0x81);
  out.push_back(static_cast<uint8_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

Bytes metadata(const Card& card, uint8_t slot) {
  Bytes out;
  auto add = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  if (slot == 0x9B) {
    const Bytes factory(std::begin(kPivFactoryManagementKey), std::end(kPivFactoryManagementKey));
    bool is_default = card.management_key.size() == 24 && card.management_key == factory;
    add(tlv(0x01, {card.spec.management_algorithm}));
    add(tlv(0x02, {0x00, 0x01}));
    add(tlv(0x05, {static_cast<uint8_t>(is_default ? 1 : 0)}));
    return out;
  }
  const SlotKey& k = card.slots.at(slot);
  add(tlv(0x01, {0x11}));
  add(tlv(0x02, {k.pin_policy, k.touch_policy}));
  add(tlv(0x03, {0x01}));
  add(tlv(0x04, tlv(0x86, k.point)));
  return out;
}

// Waits (the state lock held by `lk`) for the key's touch; false when none came.
bool await_touch(std::unique_lock<std::mutex>& lk, uint32_t serial) {
  auto touch = touch_of(serial);
  if (!touch) return false;
  Card& card = card_of(serial);
  const auto limit = card.spec.touch_timeout;
  if (touch->mode == SimTouch::Mode::Given) return true;
  const uint64_t before = card.touches;
  if (touch->mode == SimTouch::Mode::Delayed) {
    auto delay = std::chrono::milliseconds(touch->delay_ms);
    if (delay > limit) {
      core::clock().wait_for(lk, state().touched, limit, [&] { return card_of(serial).touches != before; });
      return card_of(serial).touches != before;
    }
    core::clock().wait_for(lk, state().touched, delay, [&] { return card_of(serial).touches != before; });
    return true;
  }
  return core::clock().wait_for(lk, state().touched, limit, [&] { return card_of(serial).touches != before; });
}

Bytes run_apdu(std::unique_lock<std::mutex>& lk, PcscHandle handle, const Bytes& apdu) {
  if (apdu.size() < 4) return sw(0x6700);
  const uint8_t ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
  Bytes data;
  if (apdu.size() > 5) {
    size_t lc = apdu[4];
    if (apdu.size() < 5 + lc) return sw(0x6700);
    data.assign(apdu.begin() + 5, apdu.begin() + 5 + static_cast<long>(lc));
  }
  Conn& c = state().conns.at(handle);
  const uint32_t serial = c.serial;
  if (ins == 0xC0) {
    if (c.pending.empty()) return sw(0x6F00);
    Bytes rest = std::move(c.pending);
    c.pending.clear();
    return reply(c, std::move(rest));
  }
  c.pending.clear();
  if (ins == 0xA4) {
    if (p1 != 0x04 || data.size() < sizeof kAid || !std::equal(std::begin(kAid), std::end(kAid), data.begin()))
      return sw(0x6A82);
    c.selected = true;
    c.authenticated = false;
    return sw(0x9000);
  }
  if (!c.selected) return sw(0x6D00);
  Card& card = card_of(serial);
  switch (ins) {
    case 0xF8:
      return sw(0x9000, {static_cast<uint8_t>(serial >> 24), static_cast<uint8_t>(serial >> 16),
                         static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial)});
    case 0xF7:
      if (!card.spec.metadata) return sw(0x6D00);
      if (p2 != 0x9B && !card.slots.contains(p2)) return sw(0x6A82);
      return reply(c, metadata(card, p2));
    case 0x87: {
      if (p2 == 0x9B) {
        const uint8_t algo = card.spec.management_algorithm;
        if (p1 != algo) return sw(0x6A86);
        const size_t n = block_of(algo);
        // 7C 02 80 00: a witness is asked for.
        if (data == Bytes{0x7C, 0x02, 0x80, 0x00}) {
          c.witness = random_bytes(n);
          c.authenticated = false;
          Bytes inner = tlv(0x80, block_crypt(algo, card.management_key, c.witness, true));
          return reply(c, tlv(0x7C, inner));
        }
        // 7C L 80 n <witness> 81 n <challenge>
        if (c.witness.empty() || data.size() != 2 + 2 + n + 2 + n || data[0] != 0x7C || data[2] != 0x80 ||
            data[3] != n || data[4 + n] != 0x81 || data[5 + n] != n)
          return sw(0x6A80);
        Bytes answer(data.begin() + 4, data.begin() + 4 + static_cast<long>(n));
        Bytes challenge(data.begin() + 6 + static_cast<long>(n), data.end());
        const bool ok = answer == c.witness;
        c.witness.clear();
        if (!ok) return sw(0x6982);
        c.authenticated = true;
        return reply(c, tlv(0x7C, tlv(0x82, block_crypt(algo, card.management_key, challenge, true))));
      }
      if (p1 != 0x11) return sw(0x6A86);
      auto slot = card.slots.find(p2);
      if (slot == card.slots.end()) return sw(0x6A82);
      // 7C 45 82 00 85 41 <point>
      if (data.size() != 71 || data[0] != 0x7C || data[2] != 0x82 || data[4] != 0x85 || data[5] != 0x41)
        return sw(0x6A80);
      if (slot->second.touch_policy == 0x02 || slot->second.touch_policy == 0x03) {
        if (!await_touch(lk, serial)) return sw(0x6982);
        slot = card_of(serial).slots.find(p2);  // the lock was let go while waiting
        if (slot == card_of(serial).slots.end() || !state().conns.contains(handle)) return sw(0x6F00);
      }
      auto secret = ecdh(slot->second.private_scalar, data.data() + 6, 65);
      if (!secret) return sw(0x6A80);
      return reply(state().conns.at(handle), tlv(0x7C, tlv(0x82, *secret)));
    }
    case 0x47: {
      if (!c.authenticated) return sw(0x6982);
      if (p2 < 0x82 || p2 > 0x95) return sw(0x6A86);
      // AC <len> 80 01 <alg> [AA 01 <pin>] [AB 01 <touch>]
      if (data.size() < 5 || data[0] != 0xAC || data[1] != data.size() - 2) return sw(0x6A80);
      uint8_t alg = 0, pin = 0x01, touch = 0x01;
      for (size_t i = 2; i < data.size(); i += 3) {
        if (i + 2 >= data.size() || data[i + 1] != 1) return sw(0x6A80);
        if (data[i] == 0x80) alg = data[i + 2];
        if (data[i] == 0xAA) pin = data[i + 2];
        if (data[i] == 0xAB) touch = data[i + 2];
      }
      if (alg != 0x11) return sw(0x6A80);
      SlotKey key = generate_p256(pin, touch);
      Bytes point = key.point;
      card.slots[p2] = std::move(key);
      Bytes inner = tlv(0x86, point);
      Bytes out{0x7F, 0x49, static_cast<uint8_t>(inner.size())};
      out.insert(out.end(), inner.begin(), inner.end());
      return reply(c, std::move(out));
    }
    default:
      return sw(0x6D00);
  }
}

class SimPcsc final : public PcscApi {
 public:
  PcscCode establish_context(uint32_t, PcscContext& out) override {
    std::lock_guard lock(state().mu);
    out = state().next_context++;
    return kScardSuccess;
  }
  PcscCode release_context(PcscContext) override { return kScardSuccess; }
  PcscCode list_readers(PcscContext, char* buffer, uint32_t& length) override {
    auto list = readers();
    if (list.empty()) return kScardNoReadersAvailable;
    std::string multi;
    for (const auto& [name, serial] : list) multi += name + '\0';
    multi += '\0';
    if (buffer) {
      if (length < multi.size()) return 0x80100008;  // insufficient buffer
      std::copy(multi.begin(), multi.end(), buffer);
    }
    length = static_cast<uint32_t>(multi.size());
    return kScardSuccess;
  }
  PcscCode connect(PcscContext, const std::string& reader, uint32_t, uint32_t, PcscHandle& out,
                   uint32_t& protocol) override {
    for (const auto& [name, serial] : readers()) {
      if (name != reader) continue;
      std::lock_guard lock(state().mu);
      if (card_of(serial).spec.busy) return kScardSharingViolation;
      out = state().next_handle++;
      Conn conn;
      conn.serial = serial;
      state().conns[out] = std::move(conn);
      protocol = kScardProtocolT1;
      return kScardSuccess;
    }
    return 0x80100009;  // unknown reader
  }
  PcscCode disconnect(PcscHandle card, uint32_t) override {
    std::lock_guard lock(state().mu);
    return state().conns.erase(card) ? kScardSuccess : 0x80100003;  // invalid handle
  }
  PcscCode begin_transaction(PcscHandle card) override { return live(card); }
  PcscCode end_transaction(PcscHandle card, uint32_t) override { return live(card); }
  PcscCode transmit(PcscHandle card, uint32_t, std::span<const uint8_t> send, std::vector<uint8_t>& received) override {
    if (PcscCode rc = live(card); rc != kScardSuccess) {
      received.clear();
      return rc;
    }
    std::unique_lock lock(state().mu);
    if (!state().conns.contains(card)) return 0x80100003;
    received = run_apdu(lock, card, Bytes(send.begin(), send.end()));
    return kScardSuccess;
  }

 private:
  // A connection to a key that was pulled out answers "card removed".
  static PcscCode live(PcscHandle card) {
    uint32_t serial = 0;
    {
      std::lock_guard lock(state().mu);
      auto it = state().conns.find(card);
      if (it == state().conns.end()) return 0x80100003;
      serial = it->second.serial;
    }
    return plugged(serial) ? kScardSuccess : kScardRemovedCard;
  }
};

}  // namespace

void sim_piv_configure(uint32_t serial, const SimPivSpec& spec) {
  std::lock_guard lock(state().mu);
  Card& card = card_of(serial);
  const Bytes factory(std::begin(kPivFactoryManagementKey), std::end(kPivFactoryManagementKey));
  card.spec = spec;
  if (spec.management_default && spec.management_algorithm != 0x08 && spec.management_algorithm != 0x0C)
    card.management_key = factory;
  else
    card.management_key = random_bytes(key_len_of(spec.management_algorithm));
}

SimPivSpec sim_piv_spec(uint32_t serial) {
  std::lock_guard lock(state().mu);
  return card_of(serial).spec;
}

std::vector<uint8_t> sim_piv_fill_slot(uint32_t serial, uint8_t slot) {
  std::lock_guard lock(state().mu);
  SlotKey key = generate_p256(0x01, 0x02);
  Bytes point = key.point;
  card_of(serial).slots[slot] = std::move(key);
  return point;
}

std::vector<SimPivSlot> sim_piv_slots(uint32_t serial) {
  std::lock_guard lock(state().mu);
  std::vector<SimPivSlot> out;
  for (const auto& [slot, k] : card_of(serial).slots) out.push_back({slot, k.pin_policy, k.touch_policy, k.point});
  return out;
}

void sim_piv_touch(uint32_t serial) {
  {
    std::lock_guard lock(state().mu);
    ++card_of(serial).touches;
  }
  state().touched.notify_all();
}

void sim_piv_reset() {
  std::lock_guard lock(state().mu);
  state().cards.clear();
  state().conns.clear();
}

PcscApi& sim_pcsc_bus() {
  static SimPcsc bus;
  return bus;
}

}  // namespace quillon::platform::host
