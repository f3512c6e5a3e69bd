// Tether's file transfer on 127.0.0.1, in one run:
//   L  the loopback link: plain TCP, the bytes in 2-byte-header frames of
//      65535 bytes, no crypto;
//   N  the Noise transport alone: the same bytes as encrypted Chunk messages
//      over one session (two direct-session connections, a reader decrypting
//      and decoding each frame);
//   T  a file push: the file pusher and the file receiver joined by those two
//      connections (readers on both sides, Results back), from the Offer to
//      Result 0, with the source and the receive folder on tmpfs so the disk
//      does not set the figure. In one process: the program's discovery and
//      windows are not part of the path measured.
// Prints L, N, T in MB/s and N/L, T/L. Targets: N >= 0.4 x L, T >= 0.2 x L.
//
//   build/bench/bench_tether_transfer [MiB, default 1024] [tmpfs folder, default /dev/shm]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/env.h"
#include "crypto/bytes.h"
#include "tether/files/file_receiver.h"
#include "tether/lan/connection.h"
#include "tether/noise/frame.h"
#include "tether/noise/handshake.h"
#include "tether/push/push_files.h"

namespace quillon::tether {
namespace {

using Clock = std::chrono::steady_clock;

double mb_per_s(uint64_t bytes, Clock::duration d) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

// A connected TCP pair on 127.0.0.1.
std::pair<int, int> tcp_pair() {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return {client, server};
}

// Two transports of one IK handshake: the initiator's and the responder's.
std::pair<noise::Transport, noise::Transport> transports() {
  const auto protocol = *noise::protocol_from_name(noise::kProtocolIK);
  const noise::KeyPair i_keys = *noise::dh_generate(), r_keys = *noise::dh_generate();
  auto i = noise::HandshakeState::create({protocol, noise::Role::Initiator, {}, i_keys, r_keys.public_key});
  auto r = noise::HandshakeState::create({protocol, noise::Role::Responder, {}, r_keys, std::nullopt});
  const noise::Bytes caps{0x01};
  auto m1 = i->write_message(caps);
  (void)r->read_message(*m1);
  auto m2 = r->write_message(caps);
  (void)i->read_message(*m2);
  return {std::move(*i->split()), std::move(*r->split())};
}

double link_speed(uint64_t total) {
  auto [w, r] = tcp_pair();
  const std::string payload(noise::kMaxFramePayload, 'L');
  const auto began = Clock::now();
  std::thread writer([&, fd = w] {
    for (uint64_t sent = 0; sent < total; sent += payload.size()) (void)noise::frame_write(fd, payload);
  });
  uint64_t got = 0;
  while (got < total) {
    auto f = noise::frame_read(r);
    if (!f) break;
    got += f->size();
  }
  writer.join();
  const auto took = Clock::now() - began;
  ::close(w);
  ::close(r);
  return mb_per_s(got, took);
}

struct Session {
  std::shared_ptr<LanConnection> a, b;  // a dialed b
  int a_read = -1, b_read = -1;
};

Session session() {
  auto [fa, fb] = tcp_pair();
  auto [ta, tb] = transports();
  Session s;
  s.a_read = ::dup(fa);
  s.b_read = ::dup(fb);
  s.a = std::make_shared<LanConnection>(
      LanConnection::Init{"bbbbbb-peer", "kb", 1, std::move(ta), "127.0.0.1:1", 1, fa, LanConnection::Via::Dialed});
  s.b = std::make_shared<LanConnection>(
      LanConnection::Init{"aaaaaa-self", "ka", 1, std::move(tb), "127.0.0.1:2", 1, fb, LanConnection::Via::Accepted});
  return s;
}

double noise_speed(uint64_t total) {
  Session s = session();
  const std::string data(kFileChunkBytes, 'N');
  const auto began = Clock::now();
  std::thread writer([&] {
    for (uint64_t sent = 0; sent < total; sent += data.size()) (void)s.a->send(ChunkMsg{1, data});
  });
  uint64_t got = 0;
  while (got < total) {
    auto f = noise::frame_read(s.b_read);
    if (!f) break;
    auto plain = s.b->open(*f);
    if (!plain) break;
    auto m = tether_message_decode(*plain);
    if (!m) break;
    got += std::get<ChunkMsg>(*m).data.size();
  }
  writer.join();
  const auto took = Clock::now() - began;
  s.a->shutdown();
  ::close(s.a_read);
  ::close(s.b_read);
  return mb_per_s(got, took);
}

double push_speed(uint64_t total, const std::filesystem::path& tmpfs) {
  const auto source = tmpfs / "tether-bench-source.bin";
  const auto inbox = tmpfs / "tether-bench-in";
  std::filesystem::remove_all(inbox);
  {
    auto f = core::env().open_writable(source, core::OpenMode::Truncate, 0600);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    for (uint64_t n = 0; n < total; n += block.size()) (void)(*f)->append(block);
    (void)(*f)->close();
  }
  Session s = session();
  ResultWaiters waiters;
  FileReceiver receiver(ReceiveOps{
      .available = [] { return true; },
      .sender_label = [](const std::string&) { return std::string("bench"); },
      .receive_dir = [&] { return inbox; },
      .max_bytes = [] { return UINT64_MAX; },
      .feedback = [](std::string_view, const std::string&) {},
      .begin = [](TransferDir) {},
      .progress = [](TransferDir, uint64_t, uint64_t) {},
      .finish = [](TransferDir, bool) {},
  });
  std::string outcome;
  FilePusher pusher(FilePushOps{
      .session_caps = [](const std::string&) -> std::optional<uint8_t> { return 1; },
      .send = [&](const std::string&, std::optional<uint64_t>, const TetherMessage& m) -> LinkSend {
        if (auto st = s.a->send(m); !st) return {LinkSend::Kind::Link, 0, st.error()};
        return {LinkSend::Kind::Sent, 1, {}};
      },
      .waiters = &waiters,
      .max_bytes = [] { return UINT64_MAX; },
      .temp_dir = [&] { return tmpfs / "tether-bench-out"; },
      .feedback = [&](std::string_view style, const std::string& text) { outcome = std::string(style) + " " + text; },
      .begin = [](TransferDir) {},
      .progress = [](TransferDir, uint64_t, uint64_t) {},
      .finish = [](TransferDir, bool) {},
  });
  // B's reader hands the file messages to the receiver; A's reader the Result.
  std::thread b_reader([&] {
    const SessionPeer from{s.b->device_fingerprint(), 1, [&](const TetherMessage& m) { return s.b->send(m); }};
    while (true) {
      auto f = noise::frame_read(s.b_read);
      if (!f) return;
      auto plain = s.b->open(*f);
      if (!plain) return;
      auto m = tether_message_decode(*plain);
      if (!m) return;
      if (auto* o = std::get_if<OfferMsg>(&*m)) receiver.offer(from, *o);
      else if (auto* c = std::get_if<ChunkMsg>(&*m)) receiver.chunk(from, *c);
      else if (auto* d = std::get_if<DoneMsg>(&*m)) receiver.done(from, *d);
    }
  });
  std::thread a_reader([&] {
    while (true) {
      auto f = noise::frame_read(s.a_read);
      if (!f) return;
      auto plain = s.a->open(*f);
      if (!plain) return;
      auto m = tether_message_decode(*plain);
      if (m)
        if (auto* r = std::get_if<ResultMsg>(&*m)) waiters.deliver(s.a->device_fingerprint(), r->id, r->status);
    }
  });
  const auto began = Clock::now();
  pusher.push(PickTarget{"B", s.a->device_fingerprint(), "bench", "macos"}, {source.string()});
  const auto took = Clock::now() - began;
  s.a->shutdown();
  s.b->shutdown();
  b_reader.join();
  a_reader.join();
  ::close(s.a_read);
  ::close(s.b_read);
  const bool ok = outcome.rfind("ok ", 0) == 0 && std::filesystem::file_size(inbox / source.filename()) == total;
  std::filesystem::remove(source);
  std::filesystem::remove_all(inbox);
  std::filesystem::remove_all(tmpfs / "tether-bench-out");
  if (!ok) {
    std::fprintf(stderr, "the push failed: %s\n", outcome.c_str());
    std::exit(1);
  }
  return mb_per_s(total, took);
}

}  // namespace
}  // namespace quillon::tether

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::filesystem::path tmpfs = argc > 2 ? argv[2] : "/dev/shm";
  const uint64_t total = mib << 20;
  using namespace quillon::tether;
  const double l = link_speed(total);
  const double n = noise_speed(total);
  const double t = push_speed(total, tmpfs);
  std::printf("%llu MiB on 127.0.0.1\n", static_cast<unsigned long long>(mib));
  std::printf("L (plain TCP frames)   %8.0f MB/s\n", l);
  std::printf("N (Noise Chunk stream) %8.0f MB/s  N/L = %.2f (target >= 0.40)\n", n, n / l);
  std::printf("T (file push)          %8.0f MB/s  T/L = %.2f (target >= 0.20)\n", t, t / l);
  return 0;
}
