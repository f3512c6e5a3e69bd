#include "tether/lan/sessions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/logger.h"
#include "crypto/bytes.h"
#include "tether/identity/key_text.h"
#include "tether/inbox/inbox_service.h"
#include "tether/lan/lan_addr.h"
#include "tether/mod/runtime.h"
#include "tether/mod/status.h"
#include "tether/mod/threads.h"
#include "tether/noise/frame.h"
#include "tether/push/file_service.h"
#include "tether/pairs/registry.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

std::atomic<uint64_t> g_ping_seq{0};
std::atomic<uint64_t> g_serial{0};
std::atomic<int64_t> g_unknown_refresh_at{0};

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

std::string sys_error(int e) { return std::strerror(e); }

std::string addr_text(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

std::string ip_of(const std::string& addr) { return addr.substr(0, addr.rfind(':')); }

void set_timeouts(int fd, std::chrono::seconds receive, std::chrono::seconds send) {
  timeval r{static_cast<time_t>(receive.count()), 0}, s{static_cast<time_t>(send.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

struct Found {
  Peer peer;
  noise::Key key{};
};

// The phone-book peer whose LAN key has this key id (or equals this key).
std::optional<Found> peer_by_key_id(const std::string& key_id) {
  for (auto& p : tether_peers_snapshot())
    if (auto k = tether_key_decode(p.pubkey); k && tether_key_id(*k) == key_id) return Found{std::move(p), *k};
  return std::nullopt;
}

std::optional<Found> peer_by_key(const noise::Key& key) {
  for (auto& p : tether_peers_snapshot())
    if (auto k = tether_key_decode(p.pubkey); k && *k == key) return Found{std::move(p), *k};
  return std::nullopt;
}

core::Result<noise::HandshakeState> handshake(noise::Role role, const SessionKeysPtr& keys,
                                              std::optional<noise::Key> remote) {
  auto protocol = noise::protocol_from_name(noise::kProtocolIK);
  if (!protocol) return core::err(protocol.error());
  noise::HandshakeConfig config;
  config.protocol = *protocol;
  config.role = role;
  const std::string_view prologue(kNoisePrologue);
  config.prologue.assign(prologue.begin(), prologue.end());
  config.local_static = keys->keys;
  config.remote_static = remote;
  return noise::HandshakeState::create(std::move(config));
}

std::string_view as_view(const noise::Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

const noise::Bytes kCapsPayload{0x01};

// --- the reader ---

// Handles one message; an error ends the connection with its text.
core::Status handle(const std::shared_ptr<LanConnection>& c, TetherMessage& m) {
  const std::string s = tether_short_id(c->device_fingerprint());
  if (auto* ping = std::get_if<PingMsg>(&m)) {
    if (auto st = c->send(PongMsg{ping->seq}); !st) return core::err("ack failed: " + st.error());
  } else if (auto* pong = std::get_if<PongMsg>(&m)) {
    if (c->complete_pong_waiter(pong->seq)) return core::ok_status();
    if (auto rtt = c->pong_received(pong->seq)) {
      const bool first = c->set_rtt(*rtt);
      log(app::LogLevel::Debug, s + " rtt " + std::to_string(*rtt) + " ms");
      if (first) tether_emit_status();
    }
  } else if (auto* text = std::get_if<TextMsg>(&m)) {
    tether_inbox_store(c->device_fingerprint(), text->text);
  } else if (auto* result = std::get_if<ResultMsg>(&m)) {
    tether_result_waiters().deliver(c->device_fingerprint(), result->id, result->status);
  } else {
    const SessionPeer from{c->device_fingerprint(), c->serial(), [c](const TetherMessage& out) { return c->send(out); }};
    auto& files = tether_file_receiver();
    if (auto* offer = std::get_if<OfferMsg>(&m)) files.offer(from, *offer);
    else if (auto* chunk = std::get_if<ChunkMsg>(&m)) files.chunk(from, std::move(*chunk));
    else if (auto* done = std::get_if<DoneMsg>(&m)) files.done(from, *done);
    else if (auto* cancel = std::get_if<CancelMsg>(&m)) files.cancel(from, *cancel);
  }
  return core::ok_status();
}

void reader(std::shared_ptr<LanConnection> c, int read_fd) {
  std::string reason;
  noise::FrameReader in(read_fd);
  while (true) {
    auto message = c->read_message(in);
    if (!message) {
      reason = message.error();
      break;
    }
    c->received_now();
    if (auto st = handle(c, *message); !st) {
      reason = st.error();
      break;
    }
  }
  c->shutdown();
  tether_file_receiver().connection_ended(c->device_fingerprint(), c->serial());
  tether_result_waiters().release_device(c->device_fingerprint(), static_cast<uint8_t>(TransferStatus::Disconnected));
  if (lan_connection_remove(c->device_fingerprint(), c->serial())) {
    log(app::LogLevel::Info, "LAN disconnected from " + tether_short_id(c->device_fingerprint()) + " (" + reason + ")");
    tether_emit_status();
  }
  ::close(read_fd);
}

// --- registration ---

void register_connection(uint64_t generation, const std::string& fingerprint, const std::string& peer_key_id,
                         LanConnection::Via via, const std::string& address, int fd, noise::Transport transport,
                         uint8_t caps) {
  auto lan = lan_state_snapshot();
  if (!lan || lan->generation != generation) {
    if (lan) ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return;
  }
  timeval none{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  const int read_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (read_fd < 0) {
    log(app::LogLevel::Warn, "socket clone failed: " + sys_error(errno));
    ::close(fd);
    return;
  }
  auto c = std::make_shared<LanConnection>(LanConnection::Init{fingerprint, peer_key_id, ++g_serial,
                                                               std::move(transport), address, caps, fd, via});
  const bool preferred = tether_connection_preferred(via, lan->own_key_id, peer_key_id);
  std::shared_ptr<LanConnection> replaced;
  const bool entered = lan_connection_enter(
      c,
      [&](const LanConnection& existing) {
        return !preferred || tether_connection_preferred(existing.via(), lan->own_key_id, existing.peer_key_id());
      },
      replaced);
  if (!entered) {
    c->shutdown();
    ::close(read_fd);
    return;
  }
  if (replaced) replaced->shutdown();
  log(app::LogLevel::Info, "LAN connected to " + tether_short_id(fingerprint) + " via " +
                               (via == LanConnection::Via::Dialed ? "dialed" : "accepted") + " (" + address +
                               ", caps=" + std::to_string(caps) + ")");
  tether_lan_send_ping(c);
  tether_emit_status();
  auto st = tether_work_threads().spawn_named("tether-read", [c, read_fd] { reader(c, read_fd); });
  if (!st) {
    log(app::LogLevel::Warn, "reader could not start: " + st.error());
    c->shutdown();
    lan_connection_remove(fingerprint, c->serial());
    ::close(read_fd);
  }
}

// --- dialing ---

core::Result<int> connect_with_timeout(const std::string& ip, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (::inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return core::err("bad address");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return core::err(sys_error(errno));
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (r != 0 && errno != EINPROGRESS) {
    std::string e = sys_error(errno);
    ::close(fd);
    return core::err(e);
  }
  if (r != 0) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kDialTimeout).count()));
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (ready == 0) so_error = ETIMEDOUT;
    else if (ready < 0) so_error = errno;
    else ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
    if (so_error != 0) {
      ::close(fd);
      return core::err(sys_error(so_error));
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

struct DialTarget {
  std::string fingerprint;
  std::string key_id;
  noise::Key key{};
  std::vector<std::pair<std::string, uint16_t>> addresses;
};

void dial(uint64_t generation, SessionKeysPtr keys, DialTarget t) {
  const std::string s = tether_short_id(t.fingerprint);
  bool connected = false, refused = false;
  for (const auto& [ip, port] : t.addresses) {
    if (lan_generation() != generation) break;
    const std::string addr = ip + ":" + std::to_string(port);
    const auto began = core::clock().now();
    auto fd = connect_with_timeout(ip, port);
    if (!fd) {
      log(app::LogLevel::Debug, "dial " + s + " " + addr + " failed: " + fd.error());
      continue;
    }
    set_timeouts(*fd, kSocketTimeout, kSocketTimeout);
    auto result = [&]() -> core::Result<std::pair<noise::Transport, uint8_t>> {
      auto hs = handshake(noise::Role::Initiator, keys, t.key);
      if (!hs) return core::err("noise: " + hs.error());
      auto m1 = hs->write_message(kCapsPayload);
      if (!m1) return core::err("noise: " + m1.error());
      if (auto st = noise::frame_write(*fd, as_view(*m1)); !st) return core::err(st.error());
      auto m2 = noise::frame_read(*fd);
      if (!m2) return core::err(m2.error());
      auto payload = hs->read_message(crypto::as_bytes(*m2));
      if (!payload) return core::err("noise: " + payload.error());
      auto transport = hs->split();
      if (!transport) return core::err("noise: " + transport.error());
      return std::make_pair(std::move(*transport), payload->empty() ? uint8_t{0} : (*payload)[0]);
    }();
    if (!result) {
      log(app::LogLevel::Debug, "handshake with " + s + " at " + addr + " refused: " + result.error());
      ::close(*fd);
      refused = true;
      continue;
    }
    log(app::LogLevel::Debug, "handshake " + s + " in " +
                                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     core::clock().now() - began)
                                                     .count()) +
                                  " ms");
    register_connection(generation, t.fingerprint, t.key_id, LanConnection::Via::Dialed, addr, *fd,
                        std::move(result->first), result->second);
    connected = true;
    break;
  }
  lan_dialing_erase(t.key_id);
  bool awaiting_changed = false;
  {
    auto& table = lan_peer_table();
    std::lock_guard g(table.mu);
    auto it = table.entries.find(t.key_id);
    if (it != table.entries.end()) {
      auto& e = it->second;
      if (connected) e.failures = 0;
      else if (e.failures < UINT32_MAX) ++e.failures;
      const bool awaiting = refused && !connected;
      awaiting_changed = awaiting != e.awaiting_peer;
      e.awaiting_peer = awaiting;
    }
  }
  if (awaiting_changed) tether_emit_status();
}

// --- inbound ---

void inbound(SessionKeysPtr keys, int fd, std::string addr, uint64_t generation) {
  const std::string ip = ip_of(addr);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  set_timeouts(fd, kSocketTimeout, kSocketTimeout);
  auto fail = [&](const std::string& e) {
    log(app::LogLevel::Debug, "inbound " + ip + " handshake failed: " + e);
    ::close(fd);
  };
  auto hs = handshake(noise::Role::Responder, keys, std::nullopt);
  if (!hs) return fail("noise: " + hs.error());
  auto m1 = noise::frame_read(fd);
  if (!m1) return fail(m1.error());
  auto payload = hs->read_message(crypto::as_bytes(*m1));
  if (!payload) return fail("noise: " + payload.error());
  const uint8_t caps = payload->empty() ? 0 : (*payload)[0];
  if (!hs->remote_static()) return fail("noise: no remote static");
  const noise::Key remote = *hs->remote_static();
  auto found = peer_by_key(remote);
  if (!found) {
    log(app::LogLevel::Info, "inbound " + ip + " rejected: key not in the phone book");
    tether_unknown_key_refresh("inbound");
    ::close(fd);
    return;
  }
  const PairTrust trust = tether_pair_state_compute(found->peer);
  if (!pair_trusted(trust)) {
    log(app::LogLevel::Debug, "inbound " + ip + " rejected: device not paired here");
    if (trust == PairTrust::Unproven) tether_unknown_key_refresh("inbound-unproven");
    ::close(fd);
    return;
  }
  auto m2 = hs->write_message(kCapsPayload);
  if (!m2) return fail("noise: " + m2.error());
  if (auto st = noise::frame_write(fd, as_view(*m2)); !st) return fail(st.error());
  auto transport = hs->split();
  if (!transport) return fail("noise: " + transport.error());
  register_connection(generation, found->peer.device_fingerprint, tether_key_id(remote),
                      LanConnection::Via::Accepted, addr, fd, std::move(*transport), caps);
}

}  // namespace

std::chrono::seconds tether_dial_backoff(uint32_t failures) {
  const uint32_t f = std::min<uint32_t>(failures, 4);
  return std::chrono::seconds(std::min<int64_t>(int64_t{5} << f, 60));
}

bool tether_connection_preferred(LanConnection::Via via, const std::string& own_key_id,
                                 const std::string& peer_key_id) {
  const bool smaller = own_key_id < peer_key_id;
  return via == LanConnection::Via::Dialed ? smaller : !smaller;
}

uint64_t tether_next_ping_seq() { return g_ping_seq.fetch_add(1); }

void tether_lan_send_ping(const std::shared_ptr<LanConnection>& c) {
  const uint64_t seq = tether_next_ping_seq();
  c->ping_sent(seq);
  if (auto st = c->send(PingMsg{seq}); !st) {
    log(app::LogLevel::Debug, tether_short_id(c->device_fingerprint()) + " ping failed: " + st.error());
    c->shutdown();
  }
}

std::set<std::string> tether_trusted_key_ids() {
  std::set<std::string> out;
  for (const auto& p : tether_peers_snapshot())
    if (auto k = tether_key_decode(p.pubkey); k && pair_trusted(tether_pair_state_compute(p)))
      out.insert(tether_key_id(*k));
  return out;
}

void tether_unknown_key_refresh(const std::string& key_id) {
  const int64_t now = static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                               core::clock().utc_now().time_since_epoch())
                                               .count());
  int64_t last = g_unknown_refresh_at.load();
  if (now - last <= kUnknownRefreshSeconds) return;
  if (!g_unknown_refresh_at.compare_exchange_strong(last, now)) return;
  log(app::LogLevel::Debug, "unknown key " + tether_short_id(key_id) + " on the LAN — refreshing peers");
  if (auto spawn = tether_parts().spawn) (void)spawn([] { (void)tether_peers_refresh(); });
}

void tether_lan_close_rules() {
  for (const auto& c : lan_connections()) {
    const std::string s = tether_short_id(c->device_fingerprint());
    auto found = peer_by_key_id(c->peer_key_id());
    if (!found || found->peer.device_fingerprint != c->device_fingerprint()) {
      log(app::LogLevel::Info, s + " left the phone book or re-keyed — closing");
      c->shutdown();
    } else if (!pair_trusted(tether_pair_state_compute(found->peer))) {
      log(app::LogLevel::Info, s + " unpaired or changed — closing");
      c->shutdown();
    }
  }
}

void tether_lan_dialer(const LanSnapshot& lan) {
  struct Candidate {
    std::string key_id;
    std::vector<std::pair<std::string, uint16_t>> addresses;
  };
  std::vector<Candidate> candidates;
  const auto now = core::clock().now();
  {
    auto& t = lan_peer_table();
    std::lock_guard g(t.mu);
    for (const auto& [k, e] : t.entries) {
      const bool our_turn = lan.own_key_id < k || now - e.first_seen >= kBothDialAfter;
      const bool rested = !e.last_attempt || now - *e.last_attempt >= tether_dial_backoff(e.failures);
      if (our_turn && rested) candidates.push_back({k, e.addresses});
    }
  }
  for (auto& cand : candidates) {
    auto found = peer_by_key_id(cand.key_id);
    if (!found) {
      bool first = false;
      {
        auto& t = lan_peer_table();
        std::lock_guard g(t.mu);
        if (auto it = t.entries.find(cand.key_id); it != t.entries.end())
          first = !std::exchange(it->second.unknown_reported, true);
      }
      if (first) tether_unknown_key_refresh(cand.key_id);
      continue;
    }
    const PairTrust trust = tether_pair_state_compute(found->peer);
    if (!pair_trusted(trust)) {
      if (trust == PairTrust::Unproven) tether_unknown_key_refresh(cand.key_id);
      continue;
    }
    if (lan_connection(found->peer.device_fingerprint)) continue;
    if (!lan_dialing_insert(cand.key_id)) continue;
    {
      auto& t = lan_peer_table();
      std::lock_guard g(t.mu);
      if (auto it = t.entries.find(cand.key_id); it != t.entries.end()) it->second.last_attempt = now;
    }
    DialTarget target{found->peer.device_fingerprint, cand.key_id, found->key, std::move(cand.addresses)};
    auto st = tether_work_threads().spawn_named(
        "tether-dial", [gen = lan.generation, keys = lan.keys, target]() mutable { dial(gen, keys, std::move(target)); });
    if (!st) lan_dialing_erase(cand.key_id);
  }
}

void tether_lan_dial_pass() {
  tether_lan_close_rules();
  if (auto lan = lan_state_snapshot()) tether_lan_dialer(*lan);
}

void tether_lan_accept_loop(int listener, uint64_t generation, SessionKeysPtr keys) {
  while (lan_generation() == generation) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        core::clock().sleep_for(kAcceptIdle);
      } else {
        log(app::LogLevel::Warn, "accept failed: " + sys_error(errno));
        core::clock().sleep_for(kAcceptErrorPause);
      }
      continue;
    }
    const std::string addr = addr_text(from);
    if (!tether_lan_addr_private(ip_of(addr))) {
      log(app::LogLevel::Warn, "inbound from non-private " + ip_of(addr) + " refused");
      ::close(fd);
      continue;
    }
    auto st = tether_work_threads().spawn_named("tether-inbound",
                                                [keys, fd, addr, generation] { inbound(keys, fd, addr, generation); });
    if (!st) ::close(fd);
  }
  ::close(listener);
}

}  // namespace quillon::tether
