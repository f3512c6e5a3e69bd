// The typing stage's per-key costs: the chords engine's decision for a key
// with 200 chords stored (a key that starts nothing, after a rest, so the
// whole candidate list is built and scanned; target under 5 us a key), and
// rendering the note of one typed character (target under 100 us).
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/clock.h"
#include "chords/chords_engine.h"
#include "core/posix_env.h"
#include "typing_feedback/sound_recipes.h"
#include "settings/list_stores/chords_store.h"
#include "settings/store/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;
using namespace quillon::keyboard;
using namespace quillon::chords;
using namespace quillon::typing_feedback;

struct ChordsFolder {
  fs::path root;
  std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
  ChordsFolder() {
    root = fs::temp_directory_path() / ("quillon-bench-typing-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    settings::settings_store_reset_for_testing();
    settings::chords_store_reset_for_testing();
    auto s = settings::settings_current().value();
    s.chordsEnabled = true;
    (void)settings::settings_commit(s);
    // 200 two- and three-key chords over a..y and 0..9 ("z" is in none).
    const std::string keys = "abcdefghijklmnopqrstuvwxy0123456789";
    for (int i = 0; i < 200; ++i) {
      settings::Chord c;
      c.id = "bench-" + std::to_string(i);
      c.keys = {std::string(1, keys[i % keys.size()]), std::string(1, keys[(i * 7 + 3) % keys.size()])};
      if (i % 3 == 0) c.keys.push_back(std::string(1, keys[(i * 11 + 5) % keys.size()]));
      c.action.kind = settings::ChordAction::Kind::Text;
      c.action.content = "chord " + std::to_string(i);
      (void)settings::chords_upsert(std::move(c));
    }
    core::set_clock(clock);
    chords_engine_reset_for_testing();
  }
  ~ChordsFolder() {
    core::set_clock(nullptr);
    settings::chords_store_reset_for_testing();
    settings::settings_store_reset_for_testing();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_ChordsOnKey(benchmark::State& state) {
  ChordsFolder f;
  const platform::macos::Key keys[] = {platform::macos::Key::KeyZ};
  for (auto _ : state) {
    f.clock->advance(std::chrono::seconds(1));  // a rest: no run, the prior-idle rule holds
    auto verdict = chords_on_key(U'z', keys, false, nullptr);
    if (verdict != ChordVerdict::Active) state.SkipWithError("the engine was not engaged");
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_ChordsOnKey);

void BM_KeyNoteRender(benchmark::State& state) {
  const double f = *typing_feedback::note_frequency(U'a');
  for (auto _ : state) {
    auto samples = typing_feedback::render_key_note(f, 0.05f);
    benchmark::DoNotOptimize(samples.data());
  }
}
BENCHMARK(BM_KeyNoteRender);

}  // namespace

BENCHMARK_MAIN();
