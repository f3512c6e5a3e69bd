// Keys on the X11 desktop, on a private Xvfb with a GTK window receiving
// them (tests/support/x11_desktop), the person typing by XTest from a client
// of their own:
// - press → verdict: from the person's press leaving their client to the
//   key engine's verdict on a grabbed Space (target p99 < 1 ms), and the
//   engine's own part of it, from the X thread's read of the press;
// - the extra cost of a passed decision key over a letter: the median time
//   from press to the window's buffer for a grabbed Space that passes, less
//   that of a letter nobody holds (target < 0.5 ms);
// - a typing replay at 200 words a minute (60 ms a key) with triggers whose
//   Space the router swallows: keys lost and out of order in the window
//   (target 0 each).
// X11_KEYS_WORDS sets a shorter text for a quick run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_target.h"
#include "platform/host/event.h"
#include "platform/x11/key_engine.h"
#include "support/x11_desktop/x11_desktop.h"
#include "x11/person_keyboard.h"

namespace {

using namespace quillon;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::x11::KeyEngine;
using platform::x11::KeyEvent;

constexpr uint16_t kMacSpace = 49;
constexpr int kVerdictSamples = 300;
constexpr int kPairs = 150;
constexpr int kWords = 120;
constexpr int kTriggerEvery = 3;  // one trigger word in three
constexpr int kMsPerKeyAt200Wpm = 60;

const char* const kVocabulary[] = {"alpha", "beta", "gamma", "delta", "river", "stone", "light", "quiet",
                                   "apple", "north", "tiger", "plain", "cloud", "ember", "frost", "sugar"};

// Swallows a Space right after "xq", passes everything else.
class TriggerRouter : public platform::x11::KeySink {
 public:
  std::atomic<int64_t> read_at{0};  // when the X thread read the last decision key
  TriggerRouter(uint32_t x, uint32_t q) : x_(x), q_(q) {}
  bool key(const KeyEvent& e) override {
    if (e.decides) read_at.store(e.time.time_since_epoch().count());
    if (e.own || e.type != platform::host::kEventKeyDown) return false;
    if (e.keycode != kMacSpace) {
      prev_ = last_;
      last_ = e.x_keycode;
      return false;
    }
    bool trigger = prev_ == x_ && last_ == q_;
    prev_ = last_ = 0;
    return trigger;
  }

 private:
  uint32_t x_, q_, prev_ = 0, last_ = 0;
};

struct Rig {
  std::unique_ptr<testing::X11TestDesktop> desktop;
  std::unique_ptr<testing::OracleWindow> oracle;
  std::unique_ptr<testing::PersonKeyboard> person;
  std::unique_ptr<TriggerRouter> router;
  std::unique_ptr<KeyEngine> engine;
  std::string error;

  Rig() {
    auto d = testing::X11TestDesktop::start();
    if (!d.ok()) {
      error = d.error();
      return;
    }
    desktop = std::move(d.value());
    auto o = desktop->open_oracle();
    if (!o.ok()) {
      error = o.error();
      return;
    }
    oracle = std::move(o.value());
    auto p = testing::PersonKeyboard::open(desktop->display());
    if (!p.ok()) {
      error = p.error();
      return;
    }
    person = std::move(p.value());
    router = std::make_unique<TriggerRouter>(person->keycode('x'), person->keycode('q'));
    KeyEngine::Options options;
    options.display = desktop->display();
    auto e = KeyEngine::start(options, router.get());
    if (!e.ok()) {
      error = e.error();
      return;
    }
    engine = std::move(e.value());
    engine->set_swallowable({kMacSpace});
    if (!engine->wait_grabs_applied(10s)) error = "the grab was not applied";
  }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_PressToVerdict(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    if (!rig.error.empty()) {
      state.SkipWithError(rig.error.c_str());
      return;
    }
    std::vector<double> samples, in_process;
    uint32_t space = rig.person->keycode(' '), x = rig.person->keycode('x'), q = rig.person->keycode('q');
    for (int i = 0; i < kVerdictSamples; ++i) {
      // Every other Space follows a trigger: half swallowed, half passed.
      if (i % 2 == 0) {
        for (uint32_t k : {x, q}) {
          rig.person->key(k, true);
          rig.person->key(k, false);
        }
        rig.person->sync();
      }
      auto t0 = Clock::now();
      rig.person->key(space, true);
      auto end = t0 + 2s;
      while (rig.engine->stats().last_verdict < t0 && Clock::now() < end) std::this_thread::yield();
      auto verdict = rig.engine->stats().last_verdict;
      samples.push_back(ms(verdict - t0));
      in_process.push_back(ms(verdict - Clock::time_point(Clock::duration(rig.router->read_at.load()))));
      rig.person->key(space, false);
      std::this_thread::sleep_for(5ms);
    }
    bench::Targets t;
    t.below(state, "press to verdict p50", bench::quantile(samples, 0.5), 1, "ms");
    t.below(state, "press to verdict p99", bench::quantile(samples, 0.99), 1, "ms");
    // The engine's own part: from the X thread's read of the press.
    state.counters["read to verdict p50 ms"] = bench::quantile(in_process, 0.5);
    state.counters["read to verdict p99 ms"] = bench::quantile(in_process, 0.99);
  }
}
BENCHMARK(BM_PressToVerdict)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PassedDecisionKeyOverLetter(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    if (!rig.error.empty()) {
      state.SkipWithError(rig.error.c_str());
      return;
    }
    uint32_t space = rig.person->keycode(' '), a = rig.person->keycode('a');
    std::vector<Clock::time_point> sent;
    for (int i = 0; i < 2 * kPairs; ++i) {
      uint32_t k = i % 2 ? space : a;
      sent.push_back(Clock::now());
      rig.person->key(k, true);
      rig.person->key(k, false);
      std::this_thread::sleep_for(15ms);
    }
    std::string expected;
    for (int i = 0; i < kPairs; ++i) expected += "a ";
    if (!rig.oracle->wait_for_text(expected, 30s)) {
      state.SkipWithError("the window did not receive every key");
      return;
    }
    auto changes = rig.oracle->changes();
    std::vector<double> letter, decision;
    for (size_t i = 0; i < changes.size() && i < sent.size(); ++i) {
      double d = static_cast<double>(changes[i].monotonic_ns - sent[i].time_since_epoch().count()) / 1e6;
      (i % 2 ? decision : letter).push_back(d);
    }
    double extra = bench::quantile(decision, 0.5) - bench::quantile(letter, 0.5);
    bench::Targets t;
    t.below(state, "passed decision key over a letter", extra, 0.5, "ms");
    state.counters["letter p50 ms"] = bench::quantile(letter, 0.5);
    state.counters["decision key p50 ms"] = bench::quantile(decision, 0.5);
  }
}
BENCHMARK(BM_PassedDecisionKeyOverLetter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypingReplay200Wpm(benchmark::State& state) {
  int words = kWords;
  if (const char* w = std::getenv("X11_KEYS_WORDS")) words = std::max(3, std::atoi(w));
  for (auto _ : state) {
    Rig rig;
    if (!rig.error.empty()) {
      state.SkipWithError(rig.error.c_str());
      return;
    }
    std::string typed, expected;
    for (int i = 0; i < words; ++i) {
      bool trigger = i % kTriggerEvery == kTriggerEvery - 1;
      std::string word = trigger ? "xq" : kVocabulary[i % std::size(kVocabulary)];
      typed += word + " ";
      expected += trigger ? word : word + " ";
    }
    rig.person->play(rig.person->typing(typed, kMsPerKeyAt200Wpm));
    rig.oracle->wait_for_text(expected, 30s);
    std::string got = rig.oracle->text();
    // Lost: characters expected and missing; out of order: the longest
    // common prefix ends before the text does although nothing is missing.
    std::vector<int> count(256, 0);
    for (unsigned char c : expected) ++count[c];
    for (unsigned char c : got) --count[c];
    int lost = 0, extra = 0;
    for (int c : count) {
      if (c > 0) lost += c;
      if (c < 0) extra -= c;
    }
    size_t prefix = 0;
    while (prefix < got.size() && prefix < expected.size() && got[prefix] == expected[prefix]) ++prefix;
    int out_of_order = (lost == 0 && extra == 0 && got != expected) ? static_cast<int>(got.size() - prefix) : 0;
    bench::Targets t;
    t.below(state, "keys lost", lost + extra, 1, "keys");
    t.below(state, "keys out of order", out_of_order, 1, "keys");
    state.counters["keys typed"] = static_cast<double>(typed.size());
    state.counters["deadlines missed"] = static_cast<double>(rig.engine->stats().missed_deadlines);
  }
}
BENCHMARK(BM_TypingReplay200Wpm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
