// Read and write of the whole settings record: settings.json text to the
// record and back, the declaration-order writer and the value form. The
// record carries every key plus a realistic load of nested records (chords,
// window rules, layers, text commands).
#include <benchmark/benchmark.h>

#include <string>

#include "settings/settings_read.h"
#include "settings/settings_write.h"

using namespace quillon::settings;

namespace {

Settings full_record() {
  Settings s = settings_default();
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(i);
    Chord c;
    c.id = "chord-" + n;
    c.keys = {"j", "k"};
    c.action.kind = ChordAction::Kind::Combo;
    c.action.modifiers = {"ctrl", "shift"};
    c.action.key = "c";
    c.label = "Chord " + n;
    c.createdAt = c.updatedAt = "2026-01-01T00:00:00+00:00";
    s.chords.push_back(c);
    s.windowRules.push_back(WindowRule{"rule-" + n, WindowMatcher{"Title " + n, "Class", "app.exe", "both"},
                                       WindowPolicy{"only", SnippetSelection{{"s1", "s2"}, {"f1"}, {"t"}}},
                                       true, false});
    s.textCommands.push_back(TextCommand{"tc-" + n, "Command " + n, "/c" + n, "parsers", {"prettifier"}, {}, false});
    s.keyboardInverterCustomMap["k" + n] = "v" + n;
  }
  for (int i = 0; i < 4; ++i) {
    KeyboardLayer l;
    l.id = "layer-" + std::to_string(i);
    l.name = "Layer";
    l.triggerKey = "Space";
    for (char c = 'a'; c <= 'z'; ++c) l.mappings[std::string(1, c)] = std::string("Key") + c;
    s.keyboardLayers.push_back(l);
  }
  s.mediaStoragePath = "/home/user/media";
  s.totalTimeSavedSeconds = 12345.678;
  return s;
}

void BM_ReadSettingsFile(benchmark::State& state) {
  const std::string text = settings_to_file_text(full_record());
  for (auto _ : state) {
    auto r = settings_from_json_bytes(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_WriteSettingsFile(benchmark::State& state) {
  const Settings s = full_record();
  for (auto _ : state) {
    std::string text = settings_to_file_text(s);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_SerializeCompact(benchmark::State& state) {
  const Settings s = full_record();
  for (auto _ : state) {
    std::string out;
    settings_serialize_compact(s, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SerializeCompact)->Unit(benchmark::kMicrosecond);

void BM_ValueRoundTrip(benchmark::State& state) {
  const Settings s = full_record();
  for (auto _ : state) {
    auto r = settings_from_json_value(settings_to_json_value(s));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ValueRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
