// The Option key per key press: the remapping press step through the
// router's step against an active profile of 500 single and sequence
// mappings (Option held, then a label that starts sequences, so the key is
// collected), the press decision alone, and the brutaloid's layer decision.
// Target under 5 us a key.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "brutaloid/brutaloid.h"
#include "core/posix_env.h"
#include "empowered_alt/empowered_alt.h"
#include "keyboard/hook_state.h"
#include "keyboard/route_steps.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/store/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;
using namespace quillon::keyboard;
using namespace quillon::empowered_alt;
using platform::macos::Key;

// 26 single letters and 474 two- and three-letter sequences.
settings::EmpoweredAltProfile big_profile() {
  settings::EmpoweredAltProfile p;
  p.id = "bench";
  p.name = "Bench";
  for (char a = 'A'; a <= 'Z'; ++a) p.mappings[std::string(1, a)] = "x";
  for (char a = 'A'; a <= 'Z' && p.mappings.size() < 400; ++a)
    for (char b = 'A'; b <= 'Z' && p.mappings.size() < 400; b += 2) p.mappings[std::string{a, b}] = "sequence";
  for (char a = 'A'; a <= 'Z' && p.superchargedMappings.size() + p.mappings.size() < 500; ++a)
    for (char b = 'B'; b <= 'Z' && p.superchargedMappings.size() + p.mappings.size() < 500; b += 5)
      p.superchargedMappings[std::string{a, b, 'Q'}] = "PageDown";
  return p;
}

struct ProfileFolder {
  fs::path root;
  ProfileFolder() {
    root = fs::temp_directory_path() / ("quillon-bench-optkey-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    settings::settings_store_reset_for_testing();
    settings::empowered_alt_store_reset_for_testing();
    auto g = settings::empowered_alt_store_lock();
    g->items.push_back(big_profile());
    (void)settings::empowered_alt_profiles_save(std::move(g));
    auto s = settings::settings_current().value();
    s.empoweredAltEnabled = true;
    s.empoweredAltActiveProfileId = "bench";
    (void)settings::settings_commit(s);
  }
  ~ProfileFolder() {
    settings::empowered_alt_store_reset_for_testing();
    settings::settings_store_reset_for_testing();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_RemapPressStep(benchmark::State& state) {
  ProfileFolder f;
  platform::macos::HookEvent alt_event, g_event;
  alt_event.kind = platform::macos::KeyPress{Key::Alt};
  g_event.kind = platform::macos::KeyPress{Key::KeyG};
  HookState st;
  HookFlags flags;
  KeyCtx alt{Key::Alt, alt_event, st, flags};
  KeyCtx g{Key::KeyG, g_event, st, flags};
  for (auto _ : state) {
    (void)empowered_alt_step(alt);  // Option pressed: the sequence starts empty
    if (empowered_alt_step(g) != Verdict::Swallow) state.SkipWithError("the key was not consumed");
  }
  if (empowered_alt_sequence() != "G") state.SkipWithError("the label was not collected");
  empowered_alt_reset();
}
BENCHMARK(BM_RemapPressStep);

void BM_RemapDecideAlone(benchmark::State& state) {
  const auto p = big_profile();
  std::string seq;
  for (auto _ : state) {
    seq.clear();
    auto out = empowered_alt_press_decide(p, seq, "M", false);
    auto more = empowered_alt_press_decide(p, seq, "C", true);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(more);
  }
}
BENCHMARK(BM_RemapDecideAlone);

void BM_LayerDecide(benchmark::State& state) {
  settings::Settings s;
  s.brutaloidEnabled = true;
  s.brutaloidVariant = "full";
  s.madnessModeEnabled = true;
  int i = 0;
  for (auto _ : state) {
    const bool left = i & 1, right = i & 2;
    auto d = brutaloid::brutaloid_layer_decide(s, left, right, i & 4, false, false, ModalLayer::None);
    benchmark::DoNotOptimize(d);
    ++i;
  }
}
BENCHMARK(BM_LayerDecide);

}  // namespace

BENCHMARK_MAIN();
