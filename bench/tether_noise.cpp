// Tether's Noise on OpenSSL: a whole IK handshake (both sides, two messages,
// the split) as a direct session opens it, and a K seal plus open of a
// 65487-byte relay envelope (the largest payload a Noise message carries
// after the handshake's 48 bytes), sealed and opened as the relay does.
// Targets on this machine, median: IK under 2 ms, K under 0.5 ms (each
// benchmark's label says whether its median met it).
//
//   build/bench/bench_tether_noise --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_target.h"
#include "tether/noise/handshake.h"

namespace quillon::tether::noise {
namespace {

constexpr size_t kEnvelope = 65487;

// Times each iteration of `body`; the median goes beside its target.
template <typename Body>
void timed(benchmark::State& state, double limit_us, Body body) {
  std::vector<double> us;
  us.reserve(1 << 16);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  bench::Targets{}.below(state, "median_us", bench::quantile(us, 0.5), limit_us, "us");
}

void BM_IkHandshake(benchmark::State& state) {
  const auto protocol = *protocol_from_name(kProtocolIK);
  const KeyPair initiator = *dh_generate(), responder = *dh_generate();
  const Bytes prologue = {'z', 't'};
  const Bytes hello(64, 1);
  timed(state, 2000, [&] {
    auto i = HandshakeState::create({protocol, Role::Initiator, prologue, initiator, responder.public_key});
    auto r = HandshakeState::create({protocol, Role::Responder, prologue, responder, std::nullopt});
    auto m1 = i->write_message(hello);
    auto p1 = r->read_message(*m1);
    auto m2 = r->write_message(hello);
    auto p2 = i->read_message(*m2);
    auto ti = i->split();
    auto tr = r->split();
    if (!p1.ok() || !p2.ok() || !ti.ok() || !tr.ok()) state.SkipWithError("handshake failed");
    benchmark::DoNotOptimize(ti);
  });
}
BENCHMARK(BM_IkHandshake)->Unit(benchmark::kMicrosecond);

void BM_KSealOpen(benchmark::State& state) {
  const auto protocol = *protocol_from_name(kProtocolK);
  const KeyPair sender = *dh_generate(), receiver = *dh_generate();
  const Bytes envelope(kEnvelope, 0x5a);
  timed(state, 500, [&] {
    // As the relay seals and opens: the handshake hash is not kept.
    auto seal = HandshakeState::create({protocol, Role::Initiator, {}, sender, receiver.public_key, false});
    auto sealed = seal->write_message(envelope);
    auto open = HandshakeState::create({protocol, Role::Responder, {}, receiver, sender.public_key, false});
    auto opened = open->read_message(*sealed);
    if (!opened.ok() || opened->size() != kEnvelope) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEnvelope));
}
BENCHMARK(BM_KSealOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillon::tether::noise

BENCHMARK_MAIN();
