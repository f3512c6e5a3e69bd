// One direct session with a paired device (`LanConnection`): a TCP socket
// that finished a Noise IK handshake, shared by the connection table, its
// reader thread and any sender. Sending takes the write lock, builds the
// frame in the connection's own buffer (header room, message, tag),
// encrypts it there and writes it while still holding the lock, so frames
// leave in nonce order; the reader decrypts each frame where it was read,
// under the read lock. The two directions never wait for each other.
// Shutting the socket down is the only way to stop the reader. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "tether/files/message.h"
#include "tether/noise/frame.h"
#include "tether/noise/handshake.h"

namespace quillon::tether {

inline constexpr uint32_t kRttUnmeasured = 4294967295u;

class LanConnection {
 public:
  enum class Via { Dialed, Accepted };

  struct Init {
    std::string device_fingerprint;
    std::string peer_key_id;
    uint64_t serial = 0;
    noise::Transport transport;
    std::string peer_address;  // "<ip>:<port>"
    uint8_t caps = 0;
    int fd = -1;  // the write side; closed with the connection
    Via via = Via::Dialed;
  };
  explicit LanConnection(Init init);
  ~LanConnection();
  LanConnection(const LanConnection&) = delete;
  LanConnection& operator=(const LanConnection&) = delete;

  const std::string& device_fingerprint() const { return fingerprint_; }
  const std::string& peer_key_id() const { return peer_key_id_; }
  uint64_t serial() const { return serial_; }
  const std::string& peer_address() const { return peer_address_; }
  uint8_t caps() const { return caps_; }
  Via via() const { return via_; }
  int fd() const { return fd_; }

  // Encodes, encrypts and writes one message: "frame too large", "noise: …"
  // or "io: …".
  core::Status send(const TetherMessage& m);
  // Decrypts one frame the reader read, in place: the plaintext lies at the
  // start of `frame`.
  core::Result<std::string_view> open(std::span<uint8_t> frame);
  // Reads, decrypts and decodes the next message from `in` (the reader's):
  // "io: …", "noise: …" or "malformed frame: …".
  core::Result<TetherMessage> read_message(noise::FrameReader& in);
  // Shuts the socket down in both directions (under the write lock).
  void shutdown();

  // Sends a Text and a Ping with `seq` back to back under the write lock,
  // then waits up to `wait` for the Pong: the milliseconds it took, "write:
  // <cause>" or "not confirmed".
  core::Result<int64_t> send_text_confirmed(const std::string& text, uint64_t seq, std::chrono::milliseconds wait);
  // A Pong for a registered waiter completes it (true); otherwise false.
  bool complete_pong_waiter(uint64_t seq);

  // Ping bookkeeping: the Ping sent with `seq` now; a Pong answering the
  // last Ping gives the round trip in ms (a Pong for an older one, none).
  void ping_sent(uint64_t seq);
  std::optional<uint32_t> pong_received(uint64_t seq);
  core::SteadyTime last_ping() const;
  void received_now();
  core::SteadyTime last_received() const;
  std::optional<uint32_t> rtt_ms() const;
  // Stores a round trip; whether it was the first.
  bool set_rtt(uint32_t ms);

 private:
  struct Waiter {
    bool done = false;
  };

  // send() with the write lock already held.
  core::Status send_locked(const TetherMessage& m);

  const std::string fingerprint_;
  const std::string peer_key_id_;
  const uint64_t serial_;
  const std::string peer_address_;
  const uint8_t caps_;
  const int fd_;
  const Via via_;

  std::mutex write_mu_;
  noise::CipherState send_;  // under write_mu_
  std::string out_;          // the frame being sent, under write_mu_
  std::mutex read_mu_;
  noise::CipherState receive_;

  mutable std::mutex timing_mu_;
  uint64_t ping_seq_ = 0;
  std::optional<core::SteadyTime> ping_sent_at_;
  core::SteadyTime last_ping_;
  core::SteadyTime last_received_;

  std::mutex waiters_mu_;
  std::condition_variable waiters_cv_;
  std::map<uint64_t, std::shared_ptr<Waiter>> waiters_;

  std::atomic<uint32_t> rtt_{kRttUnmeasured};
};

}  // namespace quillon::tether
