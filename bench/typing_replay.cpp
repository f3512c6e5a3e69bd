// Typing on while expansions land, on the built program: a text of 2,000
// words with 300 triggers among them, typed key by key into a simulated
// editor at 100, 200 and 400 words a minute (five keys a word) and as a
// burst. Reports the mangled expansions (an expansion whose text, with the
// words around it, is not in the field as expected; target 0 at every speed)
// and how long the held keys wait, read from the program's "replayed ...
// held input(s)" lines: in all (the expansion's deliberate waits included)
// and after the expansion's last step, from the moment what the delivery
// posted has reached the application (targets: p99 under 10 ms at 200 words
// a minute, under 5 ms in the burst, where the held keys come as one batch).
// TYPING_REPLAY_WORDS sets a shorter text for a quick run; TYPING_REPLAY_LOG
// names a file that keeps the program's session log of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_target.h"
#include "local_backend/local_backend.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace quillon;

constexpr int kWords = 2000;
constexpr int kTriggers = 300;
constexpr int kLineWords = 50;  // words typed into one fresh field
constexpr int kKeysPerWord = 5;

const char* const kVocabulary[] = {"alpha", "beta", "gamma", "delta", "river", "stone", "light", "quiet",
                                   "apple", "north", "tiger", "plain", "cloud", "ember", "frost", "sugar"};
struct Snip {
  const char* trigger;
  const char* content;
};
// Pasted (several words) and typed (one word) expansions.
constexpr Snip kSnippets[] = {{"zq1", "expansion number 1 done"}, {"zq2", "two"}, {"zq3", "Best regards, Dana"},
                              {"zq4", "four"}};

int words_wanted() {
  if (const char* w = std::getenv("TYPING_REPLAY_WORDS")) return std::max(10, std::atoi(w));
  return kWords;
}

// One line: the words typed and, per trigger, the fragment the field must
// hold (the word before, the expansion, the word after; the delimiter is
// consumed by the expansion).
struct Line {
  std::vector<std::string> words;
  std::vector<std::string> fragments;
};

std::vector<Line> make_text(int words) {
  std::vector<Line> lines;
  int triggers = words * kTriggers / kWords;
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<bool> is_trigger(words, false);
  // Never the first word of a line, never two in a row.
  for (int placed = 0; placed < triggers;) {
    int i = static_cast<int>(next() % words);
    if (i % kLineWords == 0 || is_trigger[i] || (i > 0 && is_trigger[i - 1]) ||
        (i + 1 < words && is_trigger[i + 1]) || (i + 1) % kLineWords == 0)
      continue;
    is_trigger[i] = true;
    ++placed;
  }
  for (int i = 0; i < words; ++i) {
    if (i % kLineWords == 0) lines.emplace_back();
    auto& line = lines.back();
    if (is_trigger[i]) {
      line.words.push_back(kSnippets[next() % std::size(kSnippets)].trigger);
    } else {
      line.words.push_back(kVocabulary[next() % std::size(kVocabulary)]);
    }
  }
  for (auto& line : lines) {
    for (size_t w = 0; w < line.words.size(); ++w) {
      for (const auto& s : kSnippets) {
        if (line.words[w] != s.trigger) continue;
        std::string f = (w > 0 ? line.words[w - 1] + " " : std::string()) + s.content;
        if (w + 1 < line.words.size()) f += line.words[w + 1];
        line.fragments.push_back(f);
      }
    }
  }
  return lines;
}

std::string typed_text(const Line& line) {
  std::string t;
  for (size_t w = 0; w < line.words.size(); ++w) t += (w ? " " : "") + line.words[w];
  return t + " ";
}

// The figures of one list of the replay lines: group 1 "waited", group 2
// "after the delivery".
std::vector<double> held_waits(const std::string& log, int group) {
  std::vector<double> out;
  static const std::regex line(R"(replayed \d+ held input\(s\); waited ([0-9, ]+) ms; after the delivery ([0-9., ]+) ms)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    std::string list = (*it)[group];
    for (size_t p = 0; p < list.size();) {
      size_t e = list.find(',', p);
      out.push_back(std::stod(list.substr(p, e == std::string::npos ? std::string::npos : e - p)));
      p = e == std::string::npos ? list.size() : e + 1;
    }
  }
  return out;
}

struct Fixture {
  testing::TempDir root, backend_dir;
  std::unique_ptr<local_backend::LocalBackend> backend;
  std::unique_ptr<testing::Program> p;

  std::string start() {
    auto b = local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
    if (!b.ok() || !(*b)->store().add_user("bench@example.com", "pw").ok()) return "local backend did not start";
    backend = std::move(*b);
    std::filesystem::create_directories(root.path() / "quillex");
    testing::write_file(root.path() / "quillex" / "backend.json",
                        json{{"url", backend->url()}, {"anonKey", "anon-bench"}}.dump());
    p = std::make_unique<testing::Program>(root.path());
    if (!p->wait_ready()) return "program did not become ready";
    auto e = testing::endpoint_of(p->main_window_url());
    testing::call(e, "auth_login", R"({"email":"bench@example.com","password":"pw"})");
    for (const auto& s : kSnippets) {
      testing::call(e, "create_snippet",
                    json{{"snippet", {{"name", s.trigger}, {"abbreviation", s.trigger}, {"content", s.content},
                                      {"tags", json::array()}}}}
                        .dump());
    }
    return {};
  }
  ~Fixture() {
    if (!p) return;
    p->control("/exit", {{"code", 0}});
    p->wait_exit();
  }
};

// wpm 0: a burst (each line in one request).
void BM_TypingReplay(benchmark::State& state) {
  const int wpm = static_cast<int>(state.range(0));
  Fixture f;
  if (auto err = f.start(); !err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  auto lines = make_text(words_wanted());
  const auto every = wpm ? std::chrono::microseconds(60'000'000 / (wpm * kKeysPerWord)) : std::chrono::microseconds(0);
  int mangled = 0, expansions = 0;
  for (auto _ : state) {
    for (const auto& line : lines) {
      f.p->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});
      std::string text = typed_text(line);
      if (wpm == 0) {
        f.p->control("/keys", {{"text", text}});
      } else {
        auto next = Clock::now();
        for (char c : text) {
          std::this_thread::sleep_until(next);
          next += every;
          f.p->control("/keys", {{"text", std::string(1, c)}});
        }
      }
      // The last expansion and its replay settle; the field stops changing.
      std::string field, before;
      auto quiet_since = Clock::now();
      while (Clock::now() - quiet_since < std::chrono::milliseconds(400)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        field = f.p->state()["focused"]["text"];
        if (field != before) quiet_since = Clock::now();
        before = field;
      }
      for (const auto& frag : line.fragments) {
        ++expansions;
        if (field.find(frag) == std::string::npos) ++mangled;
      }
    }
  }
  const std::string log = f.p->session_log_text();
  if (const char* keep = std::getenv("TYPING_REPLAY_LOG")) std::ofstream(keep, std::ios::binary) << log;
  auto waits = held_waits(log, 1), after = held_waits(log, 2);
  state.counters["expansions"] = expansions;
  state.counters["held_keys"] = static_cast<double>(waits.size());
  state.counters["held_p50_ms"] = bench::quantile(waits, 0.5);
  state.counters["held_p99_ms"] = bench::quantile(waits, 0.99);
  state.counters["held_after_delivery_p50_ms"] = bench::quantile(after, 0.5);
  state.counters["held_after_delivery_max_ms"] = after.empty() ? 0 : *std::max_element(after.begin(), after.end());
  bench::Targets t;
  t.below(state, "mangled", mangled, 1, "expansions");
  if (wpm == 200) t.below(state, "held_after_delivery_p99_ms", bench::quantile(after, 0.99), 10, "ms");
  else if (wpm == 0) t.below(state, "held_after_delivery_p99_ms", bench::quantile(after, 0.99), 5, "ms");
  else state.counters["held_after_delivery_p99_ms"] = bench::quantile(after, 0.99);
}
BENCHMARK(BM_TypingReplay)
    ->ArgName("wpm")
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
