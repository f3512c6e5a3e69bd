#include "tether/lan/connection.h"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

#include "crypto/bytes.h"
#include "tether/noise/frame.h"

namespace quillon::tether {

namespace {

constexpr auto kFirstPingGap = std::chrono::seconds(5);

int64_t ms_between(core::SteadyTime a, core::SteadyTime b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

}  // namespace

LanConnection::LanConnection(Init init)
    : fingerprint_(std::move(init.device_fingerprint)),
      peer_key_id_(std::move(init.peer_key_id)),
      serial_(init.serial),
      peer_address_(std::move(init.peer_address)),
      caps_(init.caps),
      fd_(init.fd),
      via_(init.via),
      send_(std::move(init.transport.send)),
      receive_(std::move(init.transport.receive)) {
  const auto now = core::clock().now();
  last_received_ = now;
  last_ping_ = now - kFirstPingGap;
}

LanConnection::~LanConnection() {
  if (fd_ >= 0) ::close(fd_);
}

core::Status LanConnection::send(const TetherMessage& m) {
  std::lock_guard w(write_mu_);
  return send_locked(m);
}

core::Status LanConnection::send_locked(const TetherMessage& m) {
  out_.assign(2, '\0');
  if (auto st = tether_message_encode_append(m, out_); !st) return st;
  const size_t plain = out_.size() - 2;
  out_.resize(out_.size() + noise::kTagLen);
  auto sealed = send_.encrypt_in_place({}, reinterpret_cast<uint8_t*>(out_.data()) + 2, plain);
  if (!sealed) {
    crypto::secure_zero(out_.data(), out_.size());
    return core::err("noise: " + sealed.error());
  }
  out_.resize(2 + *sealed);
  return noise::frame_write_in_place(fd_, out_);
}

core::Result<std::string_view> LanConnection::open(std::span<uint8_t> frame) {
  core::Result<size_t> plain = core::err("");
  {
    std::lock_guard r(read_mu_);
    plain = receive_.decrypt_in_place({}, frame.data(), frame.size());
  }
  if (!plain) return core::err("noise: " + plain.error());
  return std::string_view(reinterpret_cast<const char*>(frame.data()), *plain);
}

core::Result<TetherMessage> LanConnection::read_message(noise::FrameReader& in) {
  auto frame = in.next();
  if (!frame) return core::err(frame.error());
  auto plain = open(*frame);
  if (!plain) return core::err(plain.error());
  return tether_message_decode(*plain);
}

void LanConnection::shutdown() {
  std::lock_guard w(write_mu_);
  ::shutdown(fd_, SHUT_RDWR);
}

core::Result<int64_t> LanConnection::send_text_confirmed(const std::string& text, uint64_t seq,
                                                         std::chrono::milliseconds wait) {
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard g(waiters_mu_);
    waiters_[seq] = waiter;
  }
  auto drop_waiter = [&] {
    std::lock_guard g(waiters_mu_);
    waiters_.erase(seq);
  };
  const auto start = core::clock().now();
  core::Status sent;
  {
    // One hold of the write lock: no other frame goes between the Text and
    // the Ping that confirms it.
    std::lock_guard w(write_mu_);
    sent = send_locked(TextMsg{text});
    if (sent) sent = send_locked(PingMsg{seq});
  }
  if (!sent) {
    drop_waiter();
    shutdown();
    return core::err("write: " + sent.error());
  }
  std::unique_lock lk(waiters_mu_);
  const bool answered = core::clock().wait_for(lk, waiters_cv_, wait, [&] { return waiter->done; });
  lk.unlock();
  if (!answered) {
    drop_waiter();
    return core::err("not confirmed");
  }
  return ms_between(start, core::clock().now());
}

bool LanConnection::complete_pong_waiter(uint64_t seq) {
  std::lock_guard g(waiters_mu_);
  auto it = waiters_.find(seq);
  if (it == waiters_.end()) return false;
  it->second->done = true;
  waiters_.erase(it);
  waiters_cv_.notify_all();
  return true;
}

void LanConnection::ping_sent(uint64_t seq) {
  std::lock_guard g(timing_mu_);
  const auto now = core::clock().now();
  last_ping_ = now;
  ping_seq_ = seq;
  ping_sent_at_ = now;
}

std::optional<uint32_t> LanConnection::pong_received(uint64_t seq) {
  std::lock_guard g(timing_mu_);
  auto sent = std::exchange(ping_sent_at_, std::nullopt);
  if (!sent || ping_seq_ != seq) return std::nullopt;
  const int64_t ms = ms_between(*sent, core::clock().now());
  return static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, kRttUnmeasured - 1));
}

core::SteadyTime LanConnection::last_ping() const {
  std::lock_guard g(timing_mu_);
  return last_ping_;
}

void LanConnection::received_now() {
  std::lock_guard g(timing_mu_);
  last_received_ = core::clock().now();
}

core::SteadyTime LanConnection::last_received() const {
  std::lock_guard g(timing_mu_);
  return last_received_;
}

std::optional<uint32_t> LanConnection::rtt_ms() const {
  uint32_t v = rtt_.load();
  if (v == kRttUnmeasured) return std::nullopt;
  return v;
}

bool LanConnection::set_rtt(uint32_t ms) { return rtt_.exchange(ms) == kRttUnmeasured; }

}  // namespace quillon::tether
