// Tether's file transfer on 127.0.0.1, in one run:
//   L  the loopback link: plain TCP, the bytes in 2-byte-header frames of
//      65535 bytes, no crypto;
//   N  the Noise transport alone: the same bytes as encrypted Chunk messages
//      over one session (two direct-session connections, a reader decrypting
//      and decoding each frame);
//   T  a file push between two instances of the built program (paired on one
//      local backend, connected by their direct session), from the Offer to
//      Result 0 as the sender logs it, with the source and the receive folder
//      on tmpfs so the disk does not set the figure.
// Targets: N >= 0.4 x L, T >= 0.2 x L.
//
// The two instances need a network of their own, where loopback carries
// their discovery: the bench runs itself again in a fresh network namespace
// (tests/tether/in_netns; root or user namespaces). Where none can be made
// it says so and measures T in one process instead: the file pusher and the
// file receiver joined by two direct-session connections.
//
// Three rounds of L, N and T in turn; the best of each stands.
//
//   build/bench/bench_tether_transfer [benchmark flags] [MiB, default 1024] [tmpfs folder, default /dev/shm] [rounds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_target.h"
#include "core/env.h"
#include "local_backend/local_backend.h"
#include "tether/files/file_receiver.h"
#include "tether/lan/connection.h"
#include "tether/noise/frame.h"
#include "tether/noise/handshake.h"
#include "tether/push/push_files.h"
#include "tether_devices.h"

namespace quillon::tether {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPushLimit = std::chrono::minutes(10);
constexpr auto kLogPoll = std::chrono::milliseconds(50);

uint64_t g_total = uint64_t{1024} << 20;
int g_rounds = 3;
std::filesystem::path g_tmpfs = "/dev/shm";
bool g_in_namespace = false;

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
  noise::FrameReader in(r);
  while (got < total) {
    auto f = in.next();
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
  const auto began = Clock::now();
  std::thread writer([&] {
    TetherMessage m = ChunkMsg{1, std::string(kFileChunkBytes, 'N')};
    for (uint64_t sent = 0; sent < total; sent += kFileChunkBytes) (void)s.a->send(m);
  });
  uint64_t got = 0;
  noise::FrameReader in(s.b_read);
  while (got < total) {
    auto m = s.b->read_message(in);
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

// The source file of `total` bytes of a pattern that does not compress.
bool write_source(const std::filesystem::path& source, uint64_t total) {
  auto f = core::env().open_writable(source, core::OpenMode::Truncate, 0600);
  if (!f) return false;
  std::string block(1 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
  for (uint64_t n = 0; n < total; n += block.size())
    if (!(*f)->append(block.substr(0, std::min<uint64_t>(block.size(), total - n)))) return false;
  return static_cast<bool>((*f)->close());
}

bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> bx(1 << 20), by(1 << 20);
  while (x && y) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
  }
  return x.eof() && y.eof();
}

// T in one process: the pusher and the receiver over two connections, the
// readers on both sides handing messages on as the program's do.
double push_in_process(uint64_t total, const std::filesystem::path& source, const std::filesystem::path& inbox,
                       std::string& failure) {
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
      .temp_dir = [&] { return g_tmpfs / "tether-bench-out"; },
      .feedback = [&](std::string_view style, const std::string& text) { outcome = std::string(style) + " " + text; },
      .begin = [](TransferDir) {},
      .progress = [](TransferDir, uint64_t, uint64_t) {},
      .finish = [](TransferDir, bool) {},
  });
  std::thread b_reader([&] {
    const SessionPeer from{s.b->device_fingerprint(), 1, [&](const TetherMessage& m) { return s.b->send(m); }};
    noise::FrameReader in(s.b_read);
    while (true) {
      auto m = s.b->read_message(in);
      if (!m) return;
      if (auto* o = std::get_if<OfferMsg>(&*m)) receiver.offer(from, *o);
      else if (auto* c = std::get_if<ChunkMsg>(&*m)) receiver.chunk(from, std::move(*c));
      else if (auto* d = std::get_if<DoneMsg>(&*m)) receiver.done(from, *d);
    }
  });
  std::thread a_reader([&] {
    noise::FrameReader in(s.a_read);
    while (true) {
      auto m = s.a->read_message(in);
      if (!m) return;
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
  std::filesystem::remove_all(g_tmpfs / "tether-bench-out");
  if (outcome.rfind("ok ", 0) != 0) {
    failure = "the push failed: " + outcome;
    return 0;
  }
  return mb_per_s(total, took);
}

// T between two instances: A pushes the source (selected in the Finder) to
// B; the figure is A's own "confirmed <n> bytes in <ms> ms" log line, which
// spans the Offer to Result 0.
class Instances {
 public:
  // The backend, both instances signed in, paired and holding their direct
  // session, B receiving into `inbox`; "" or what failed.
  std::string start(uint64_t total, const std::filesystem::path& inbox) {
    auto backend = local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    if (!backend.ok() || !(*backend)->store().add_user("bench@example.com", "pw").ok())
      return "the local backend did not start";
    backend_ = std::move(*backend);
    if (!a_.start(backend_->url(), "Studio Mac", "bench@example.com", true) ||
        !b_.start(backend_->url(), "Travel Mac", "bench@example.com", true))
      return "the programs did not start";
    std::string fp_a, fp_b;
    if (!bench::pair_devices(a_, b_, fp_a, fp_b)) return "the devices did not see each other or did not pair";
    auto lan_connected = [](bench::Device& d) {
      return bench::until([&] {
        auto s = d.cmd("tether_status");
        return s["lan"].size() == 1 && s["lan"][0]["connected"] == true;
      });
    };
    if (!lan_connected(a_) || !lan_connected(b_)) return "the direct session did not connect";
    const uint64_t limit_mb = std::max<uint64_t>(2048, (total >> 20) + 1);
    a_.update([&](bench::json& s) { s["tetherMaxFileMb"] = limit_mb; });
    b_.update([&](bench::json& s) {
      s["tetherMaxFileMb"] = limit_mb;
      s["tetherFileFolder"] = inbox.string();
    });
    a_.p->control("/apps", {{"bundleId", "com.apple.finder"}, {"name", "Finder"}, {"focusedRole", "AXList"}});
    return "";
  }
  ~Instances() {
    a_.exit();
    b_.exit();
  }

  // One push of `source`; the received copy is checked, then removed.
  double push(uint64_t total, const std::filesystem::path& source, const std::filesystem::path& inbox,
              std::string& failure) {
    a_.p->control("/finder", {{"selection", {source.string()}}});
    a_.push_shortcut();
    // Polled at a slow pace: the poll must not take the CPU from the transfer.
    const std::string confirmed = " confirmed " + std::to_string(total) + " bytes in ";
    std::string log;
    const auto end = Clock::now() + kPushLimit;
    size_t at = std::string::npos, failed = std::string::npos;
    while (Clock::now() < end && at == std::string::npos && failed == std::string::npos) {
      std::this_thread::sleep_for(kLogPoll);
      log = a_.p->session_log_text();
      at = log.find(confirmed, seen_);
      failed = log.find("file send to ", seen_);
    }
    if (at == std::string::npos) {
      failure = failed == std::string::npos ? "the push did not finish"
                                            : log.substr(failed, log.find('\n', failed) - failed);
      return 0;
    }
    seen_ = at + confirmed.size();
    const auto received = inbox / source.filename();
    const bool same = same_bytes(source, received);
    std::filesystem::remove(received);
    if (!same) {
      failure = "the received file differs from the source";
      return 0;
    }
    const double ms = std::strtod(log.c_str() + seen_, nullptr);
    return static_cast<double>(total) / 1e6 / (ms / 1000.0);
  }

 private:
  testing::TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  bench::Device a_, b_;
  size_t seen_ = 0;  // the session log of A up to here is read
};

void BM_Transfer(benchmark::State& state) {
  const auto source = g_tmpfs / "tether-bench-source.bin";
  const auto inbox = g_tmpfs / "tether-bench-in";
  for (auto _ : state) {
    std::filesystem::remove_all(inbox);
    std::filesystem::create_directories(inbox);
    if (!write_source(source, g_total)) {
      state.SkipWithError("the source file could not be written");
      break;
    }
    std::string failure;
    std::optional<Instances> instances;
    if (g_in_namespace) failure = instances.emplace().start(g_total, inbox);
    // Rounds of L, N and T in turn, so that each figure meets the same
    // machine; the best of each stands.
    double l = 0, n = 0, t = 0;
    for (int round = 0; round < g_rounds && failure.empty(); ++round) {
      l = std::max(l, link_speed(g_total));
      n = std::max(n, noise_speed(g_total));
      t = std::max(t, instances ? instances->push(g_total, source, inbox, failure)
                                : push_in_process(g_total, source, inbox, failure));
      std::filesystem::remove_all(inbox);
      std::filesystem::create_directories(inbox);
    }
    instances.reset();
    std::filesystem::remove(source);
    std::filesystem::remove_all(inbox);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    std::printf("%llu MiB on 127.0.0.1, T %s, the best of %d rounds\n", static_cast<unsigned long long>(g_total >> 20),
                g_in_namespace ? "between two instances" : "in one process", g_rounds);
    std::printf("L (plain TCP frames)   %8.0f MB/s\n", l);
    std::printf("N (Noise Chunk stream) %8.0f MB/s  N/L = %.2f (target >= 0.40)\n", n, n / l);
    std::printf("T (file push)          %8.0f MB/s  T/L = %.2f (target >= 0.20)\n", t, t / l);
    state.counters["L_MBps"] = l;
    state.counters["N_MBps"] = n;
    state.counters["T_MBps"] = t;
    bench::Targets targets;
    targets.above(state, "N/L", n / l, 0.4, "xL");
    targets.above(state, "T/L", t / l, 0.2, "xL");
  }
}
BENCHMARK(BM_Transfer)->Iterations(1)->Unit(benchmark::kSecond);

// Runs this bench again in a fresh network namespace; false (with the
// script's reason printed) where none can be made.
bool run_in_namespace(int argc, char** argv, int& status) {
  std::vector<char*> args{const_cast<char*>(QUILLON_IN_NETNS)};
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  args.push_back(self.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(args[0], args.data());
    std::_Exit(127);
  }
  int ws = 0;
  if (pid < 0 || ::waitpid(pid, &ws, 0) != pid) return false;
  status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1;
  return status != 77 && status != 127;
}

}  // namespace
}  // namespace quillon::tether

int main(int argc, char** argv) {
  using namespace quillon::tether;
  g_in_namespace = std::getenv("QUILLON_NETNS") != nullptr;
  if (!g_in_namespace) {
    int status = 0;
    if (run_in_namespace(argc, argv, status)) return status;
    std::printf("No network namespace for two instances: T is measured in one process (the pusher and the "
                "receiver over two direct-session connections).\n");
  }
  benchmark::Initialize(&argc, argv);
  if (argc > 1) g_total = std::strtoull(argv[1], nullptr, 10) << 20;
  if (argc > 2) g_tmpfs = argv[2];
  if (argc > 3) g_rounds = std::max(1, std::atoi(argv[3]));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
