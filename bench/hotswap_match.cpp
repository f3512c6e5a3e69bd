// The cost of the hotswap step of a SmartComplete run: fold one 300-character
// selection and match it against 1,000 hotswaps (a quarter of them pattern
// triggers with captures, the rest word and phrase triggers in the three
// modes; half their words never occur in the text), building the popup
// entries of the matches. Target: under 2 ms.
// Beside it, the shared-word matcher of the same run over 1,000 and 10,000
// snippets of 100 to 300 characters, on its index (built once per store
// list, measured separately); a query walks the postings of its words, so it
// grows with the number of documents that share them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "didivovuv_hotswaps/hotswap_match.h"
#include "smart_complete/selection_trigger.h"

using namespace quillon;

namespace {

const char* kWords[] = {"paciente", "presenta", "lesión",  "hipodensa", "hígado",  "riñón",   "derecho", "izquierdo",
                        "sin",      "cambios",  "respecto", "estudio",  "previo", "mide",    "kg",      "cm",
                        "control",  "evolutivo", "tórax",   "abdomen",  "normal", "quiste",  "simple",  "pelvis"};

// Trigger words: half of them never occur in the selections.
const char* kOther[] = {"vesícula", "bazo",    "páncreas", "aorta",  "útero",    "ovario", "próstata", "vejiga",
                        "tiroides", "mama",    "axila",    "cuello", "columna", "rodilla", "hombro",  "cadera",
                        "codo",     "muñeca", "tobillo",  "pie",    "mano",     "cráneo", "órbita",  "seno"};

std::string trigger_words(std::mt19937& rng, size_t chars) {
  std::uniform_int_distribution<int> w(0, 2 * std::size(kWords) - 1);
  std::string out;
  while (out.size() < chars) {
    int i = w(rng);
    out += std::string(i < static_cast<int>(std::size(kWords)) ? kWords[i] : kOther[i - std::size(kWords)]) + " ";
  }
  return out;
}

std::string words(std::mt19937& rng, size_t chars) {
  std::uniform_int_distribution<int> w(0, std::size(kWords) - 1);
  std::string out;
  while (out.size() < chars) out += std::string(kWords[w(rng)]) + " ";
  return out;
}

didivovuv_hotswaps::HotswapData make_hotswaps(int n) {
  using namespace didivovuv_hotswaps;
  std::mt19937 rng(11);
  HotswapData d;
  for (int i = 0; i < n; ++i) {
    Hotswap h;
    h.id = std::to_string(i);
    switch (i % 4) {
      case 0:
        h.pattern = true;
        h.trigger = "{{a}} " + trigger_words(rng, 6) + "{{b}}";
        break;
      case 1: h.matchMode = HotswapMatchMode::Exact, h.trigger = trigger_words(rng, 20); break;
      case 2: h.matchMode = HotswapMatchMode::Included, h.trigger = trigger_words(rng, 8); break;
      default: h.matchMode = HotswapMatchMode::And, h.trigger = trigger_words(rng, 14); break;
    }
    h.swaps = {{"uno {{a}}", HotswapScope::Trigger}, {"dos", HotswapScope::Line}};
    d.hotswaps.push_back(std::move(h));
  }
  return d;
}

void BM_HotswapEntries(benchmark::State& state) {
  auto data = make_hotswaps(1000);
  std::mt19937 rng(3);
  std::string text = words(rng, 300);
  size_t entries = 0;
  for (auto _ : state) {
    auto e = didivovuv_hotswaps::hotswap_entries(data, text);
    entries = e.size();
    benchmark::DoNotOptimize(e);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_HotswapEntries)->Unit(benchmark::kMillisecond);

void BM_SharedWords(benchmark::State& state) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> len(100, 300);
  std::vector<smart_complete::SnippetRecord> snippets;
  for (int i = 0; i < state.range(0); ++i) {
    smart_complete::SnippetRecord s;
    s.id = std::to_string(i);
    s.abbreviation = "s" + s.id;
    s.content = words(rng, static_cast<size_t>(len(rng)));
    snippets.push_back(std::move(s));
  }
  std::string text = words(rng, 300);
  auto index = smart_complete::shared_word_index(snippets, {}, 4);
  for (auto _ : state) {
    auto m = smart_complete::shared_word_candidates(text, *index, {4, 3, 5});
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_SharedWords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Building the index, once per published store list.
void BM_SharedWordIndex(benchmark::State& state) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> len(100, 300);
  std::vector<smart_complete::SnippetRecord> snippets;
  for (int i = 0; i < state.range(0); ++i) {
    smart_complete::SnippetRecord s;
    s.id = std::to_string(i);
    s.content = words(rng, static_cast<size_t>(len(rng)));
    snippets.push_back(std::move(s));
  }
  for (auto _ : state) benchmark::DoNotOptimize(smart_complete::shared_word_index(snippets, {}, 4));
}
BENCHMARK(BM_SharedWordIndex)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
