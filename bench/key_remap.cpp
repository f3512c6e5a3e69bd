// Key remapping per key press: the general key-layer step with 50 enabled
// layers stored (a key that is no layer's trigger, so the whole list is
// walked and each trigger compared) together with the inverter's mirror
// lookup; target under 5 us a key press. Also each part alone.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/posix_env.h"
#include "keyboard/hook_state.h"
#include "key_layers/key_layers.h"
#include "halfqwerty/mirror_keys.h"
#include "keyboard/route_steps.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/store/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;
using namespace quillon::keyboard;
using platform::macos::Key;

struct LayersFolder {
  fs::path root;
  LayersFolder() {
    root = fs::temp_directory_path() / ("quillon-bench-remap-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    settings::settings_store_reset_for_testing();
    settings::keyboard_layers_store_reset_for_testing();
    auto s = settings::settings_current().value();
    s.keyboardLayersEnabled = true;
    (void)settings::settings_commit(s);
    // 50 layers on F-keys and digits (never Z), each with a few mappings.
    const char* triggers[] = {"F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22",
                              "1",   "2",   "3",   "4",   "5",   "6",   "7",   "8",   "9",   "0"};
    auto g = settings::keyboard_layers_store_lock();
    for (int i = 0; i < 50; ++i) {
      settings::KeyboardLayer l;
      l.id = "bench-" + std::to_string(i);
      l.name = "Layer " + std::to_string(i);
      l.triggerKey = triggers[i % 20];
      if (i % 5 == 0) l.shortcutTriggerKey = "F24";
      l.mappings = {{"H", "left"}, {"J", "down"}, {"K", "up"}, {"L", "right"}, {"A", "hello"}};
      g->items.push_back(std::move(l));
    }
    (void)settings::keyboard_layers_save(std::move(g));
  }
  ~LayersFolder() {
    settings::keyboard_layers_store_reset_for_testing();
    settings::settings_store_reset_for_testing();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

struct Press {
  platform::macos::HookEvent event;
  HookState st;
  HookFlags flags;
  Press() {
    event.kind = platform::macos::KeyPress{Key::KeyZ};
    event.name = "z";
  }
  Verdict layer_step() {
    KeyCtx c{Key::KeyZ, event, st, flags};
    return key_layers::key_layers_step(c);
  }
};

void BM_LayerStepAndMirror(benchmark::State& state) {
  LayersFolder f;
  Press p;
  const settings::KeyMap no_custom;
  for (auto _ : state) {
    Verdict v = p.layer_step();
    if (v != Verdict::Continue) state.SkipWithError("the key did not go on");
    Key m = halfqwerty::inverter_mirror_key(Key::KeyZ, halfqwerty::keyboard_layout_alias("QWERTY"), no_custom);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_LayerStepAndMirror);

void BM_LayerStep(benchmark::State& state) {
  LayersFolder f;
  Press p;
  for (auto _ : state) benchmark::DoNotOptimize(p.layer_step());
}
BENCHMARK(BM_LayerStep);

void BM_MirrorLookup(benchmark::State& state) {
  const settings::KeyMap custom = {{"A", "B"}};
  const Key keys[] = {Key::KeyA, Key::KeyQ, Key::SemiColon, Key::Tab};
  size_t i = 0;
  for (auto _ : state) {
    Key m = halfqwerty::inverter_mirror_key(keys[i++ % 4], halfqwerty::LayoutVariant::Qwerty, custom);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_MirrorLookup);

}  // namespace

BENCHMARK_MAIN();
